// A definition problem in check's words: what the message says, where in
// the file it points, and the keyword a misspelt one was probably meant to
// be. check writes its errors with these; the program's own stop on a
// definition problem adds the same line under its message.
#pragma once

#include "deflang/definition_problems.h"

#include <string>
#include <vector>

// "TYPE n" or "MODEL n" for a slot, "the file's header" for -1: the
// program's slot s names TYPE s below 250 and MODEL s - 250 from there.
std::string definition_section_name(int slot);

// The problem's message as check writes it, without the file's place:
// `unknown keyword "CUBE": element 5 of TYPE 0`. For an unknown keyword,
// unknown_keyword_report says more.
std::string definition_problem_message(const DefinitionDiagnostic& diagnostic);

// The file offsets of the section headers the program finds in `bytes`,
// as start-up counts them: TYPE 0, 1, ... and MODEL 0, 1, ..., each up to
// the first missing number (at most 250 types and 400 models), where the
// first "TYPE n;" with CR LF stands.
std::vector<long> found_section_headers(const std::string& bytes);

// The elements of a section as the reader reads them, byte by byte (bytes
// 33 to 127 only, letters in upper case, each keyword from behind a ';' to
// a ',' or ';'): ends_section is true at the ';' of an ENDPIXEL.
struct EndpixelScan {
    std::string keyword;
    bool in_numbers = false;
    bool ends_section(unsigned char c);
};

// Whether the section whose header is at `begun` has an ENDPIXEL before
// `next` (the next header found, -1: the end of the file) in `bytes`.
bool section_has_endpixel(const std::string& bytes, long begun, long next);

// check's report of an unknown keyword of a section whose header is at
// `begun` (-1: not in the file, line `begun_line`), the next header found
// at `next` (-1: none, line `next_line`), and `has_endpixel` whether an
// ENDPIXEL stands between them: an ENDPIXEL missing (the section runs to
// the end of the file, into the next header, or into text that is no
// keyword), a comment run into a keyword, or a keyword misspelt.
struct UnknownKeywordReport {
    long offset; // where it points
    std::string message;
    bool endpixel_missing; // the section has no end
};
UnknownKeywordReport unknown_keyword_report(const DefinitionDiagnostic& diagnostic, long begun,
                                            long next, bool has_endpixel, int begun_line,
                                            int next_line);

// check's words for a stored element whose step or count the interpreter
// refuses (number `step` of `keyword`, 1-based): "zero step: number 6 of
// SPIRAL must be above 0, ...: element 2 of TYPE 0".
std::string zero_step_message(const char* keyword, int step, int element, int slot);

// The file offset the message points at: the offending text for an unknown
// keyword or a missing number, the element's keyword for the others.
long definition_problem_offset(const DefinitionDiagnostic& diagnostic);

// The keyword `word` is most likely a misspelling of (a letter left out,
// added, changed or two swapped, one or two such slips as the word grows
// long), or nullptr when none is that near or two are equally near.
const char* nearest_keyword(const std::string& word);

// " (did you mean ELLIPSE?)" for a near miss of a keyword, else empty.
std::string keyword_suggestion(const std::string& word);

// `text` on one line of plain ASCII: bytes that are not printable (line
// ends and tabs among them) written as \xNN.
std::string printable_text(const std::string& text);
