// How the reader and the compiler report a problem of a definition: through
// one handler. The program's default ends the program with the problem's
// message (fatal_error), as it always has. Tools that must go on (check,
// sheet, the definition viewer, live definitions) install the recording
// handler, which keeps the problem; the definition being compiled is then
// abandoned and compile_definition gives false. The recording handler also
// keeps every element as it was read, where it stands in the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The problems the compiler and the reader find.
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

// The element being read, as the compiler keeps it while it reads: what
// stood where in the file.
struct ElementReading {
    uint8_t keyword;
    int element;      // the element number the program names (1-based)
    int position;     // its position in the element store, -1 for a property
    long start;       // file offset of its keyword
    int numbers_read; // numbers read so far
    char numbers[7][80];
    long number_starts[7];
    bool rest_read; // something stood between its numbers and its ';'
    char rest[80];  // that (TEXT: the text; ASSOCIATEDFILE: the name)
    long rest_start;
};

// One element as the recording handler keeps it.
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

struct DefinitionHandler {
    // A definition's elements are about to be read.
    void (*begins)(int16_t slot);
    // An element was read whole (before the compiler's own checks of it).
    void (*element_read)(const ElementReading& element);
    // A problem. The program's default does not return.
    void (*problem)(const DefinitionDiagnostic& diagnostic);
    // The close cache is full and `slot` asks for an entry: not a problem of
    // a definition but of how many are close at once. The program's default
    // ends the program ("Too many close zandovir!!!") and does not return;
    // the recording handler notes the slot as refused.
    void (*cache_full)(int16_t slot);
};

// What the recording handler keeps.
struct DefinitionRecord {
    std::vector<CheckedElement> elements;       // of the last definition begun
    std::vector<DefinitionDiagnostic> problems; // every problem, in order
    std::vector<int16_t> refused;               // slots a full close cache refused, once each
};

struct DefinitionProblemsState {
    DefinitionHandler handler;
    ElementReading reading; // the element being read
    DefinitionRecord record;
    // check's reading: after a problem the handler kept, the compiler reads
    // on from the element's ';' (the element is dropped) to find the
    // section's other problems; the definition is still not compiled. Not
    // after a section that runs into the next header or the file's end, nor
    // after too many elements. Off in the program.
    bool read_on;
};
extern DefinitionProblemsState definition_problems;

// The program's default: the problem's message through fatal_error.
DefinitionHandler fatal_definition_handler();
// Keeps elements and problems in definition_problems.record.
DefinitionHandler recording_definition_handler();
void set_definition_handler(const DefinitionHandler& handler);
// Whether the recording handler is installed.
bool recording_definitions();

// Hands `diagnostic` to the handler; returns only when it keeps it.
void report_definition_problem(const DefinitionDiagnostic& diagnostic);

// What the reader and the compiler throw after the handler kept a problem,
// to leave the definition; compile_definition catches it. A tool that reads
// parameters itself (check's header) catches it too.
struct DefinitionAbandoned {
    DefinitionDiagnostic diagnostic;
};
// check's line for the stored element at `position` of `slot` (as the
// interpreter counts it) whose step or count is refused, with the file's
// line and column: "PIXELS.DEF:7:1: error: zero step: ... (quorvelt check
// lists every problem)\n"; empty when the element is not found. Compiles
// the definition again, into the first cache entry, to find where the
// element stands: only for a program about to end.
std::string refused_step_check_line(int16_t slot, int position);

// Reports `diagnostic` and, when the handler returns, abandons.
[[noreturn]] void abandon_definition(const DefinitionDiagnostic& diagnostic);

void reset_definition_problems();
