// The compiler's checking mode, for tools that report every problem of a
// definition file instead of stopping at the first. While `active` is set
// the reader and the compiler record where each element and parameter
// begins, and an error that would end the program (fatal_error) is recorded
// here and abandons the definition being compiled by throwing
// DefinitionAbandoned. Without `active` nothing of this is touched.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The errors the compiler and the reader end the program with.
enum class DefinitionProblem : uint8_t {
    kUnknownKeyword,   // "Unknown primitive."
    kMissingParameter, // "Parameter not found."
    kTooLong,          // "Definition too long."
    kGridTooFine,      // "Grid too fine: ..."
};

struct DefinitionDiagnostic {
    DefinitionProblem problem;
    int16_t slot;       // the slot compiled (-1: the file's header)
    int element;        // the element number the program names (1-based)
    uint8_t keyword;    // the element's keyword code (kUnknownKeyword: none yet)
    int numbers_read;   // numbers of the element read before the problem
    std::string text;   // the keyword as read (unknown keyword)
    long offset;        // file offset the problem is at
    long element_start; // file offset of the element's keyword
};

// One element as the compiler read it.
struct CheckedElement {
    uint8_t keyword;
    int element;                      // the element number the program names (1-based)
    int position;                     // its position in the element store, -1 for a property
    long start;                       // file offset of its keyword
    std::string rest;                 // what stood between its numbers and its ';' (TEXT: the text)
    long rest_start;                  // file offset of the first character of `rest`
    std::vector<std::string> numbers; // each number's text as read
    std::vector<long> number_starts;  // and its file offset
};

struct DefinitionCheck {
    bool active;
    std::string path;     // while not empty, the file read in place of PIXELS.DEF
    long parameter_start; // file offset of the last parameter's first character
    long element_start;   // file offset of the current element's keyword
    uint8_t element_keyword;
    int numbers_read;
    std::vector<std::string> numbers; // of the current element
    std::vector<long> number_starts;
    std::vector<CheckedElement> elements; // of the last definition compiled
    std::vector<int16_t> refused;         // slots refused because the close cache was full
};
extern DefinitionCheck definition_check;

// Thrown, in checking mode, where the program would end.
struct DefinitionAbandoned {
    DefinitionDiagnostic diagnostic;
};

// Checking mode only: records nothing itself, throws the diagnostic.
[[noreturn]] void abandon_definition(const DefinitionDiagnostic& diagnostic);

void reset_definition_check();
