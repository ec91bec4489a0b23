// A definition problem in check's words: what the message says, where in
// the file it points, and the keyword a misspelt one was probably meant to
// be. check writes its errors with these; the program's own stop on a
// definition problem adds the same line under its message.
#pragma once

#include "deflang/definition_problems.h"

#include <string>

// "TYPE n" or "MODEL n" for a slot, "the file's header" for -1: the
// program's slot s names TYPE s below 250 and MODEL s - 250 from there.
std::string definition_section_name(int slot);

// What an unknown keyword says of the file: a keyword misspelt, or an
// ENDPIXEL missing, the section running to the end of the file (nothing but
// bytes the reader skips follows the empty keyword) or into the next header
// (the keyword read is "TYPE n" or "MODEL n").
enum class KeywordMiss { kUnknown, kRunsToTheEnd, kRunsIntoAHeader };
KeywordMiss keyword_miss(const std::string& text, bool only_skipped_bytes_follow);

// The problem's message as check writes it, without the file's place:
// `unknown keyword "CUBE": element 5 of TYPE 0`, or for a missing ENDPIXEL
// `ENDPIXEL missing: TYPE 0 runs to the end of the file`.
std::string definition_problem_message(const DefinitionDiagnostic& diagnostic,
                                       KeywordMiss miss = KeywordMiss::kUnknown);

// Whether the reader skips byte `c` between elements (blanks, line ends and
// bytes above 127).
inline bool skipped_byte(unsigned char c) {
    return c < 33 || c > 127;
}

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
