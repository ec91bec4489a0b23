// `quorvelt check [FILE] [--json] [--fix] [--words "N pixels M objects"]`:
// reads a definition file with the program's own reader and compiler and
// reports every problem found, as FILE:LINE:COLUMN: error|warning: message
// [code] lines, each with the file's line and a caret under it, and a
// summary line, or as one JSON document. --fix first corrects what has one
// correction only (check_fix.h).
#pragma once

#include "deflang/definition_messages.h"
#include "render/draw_tally.h"

#include <cstdint>
#include <string>
#include <vector>

struct CheckDiagnostic {
    bool error; // false: a warning
    int line;   // 1-based
    int column; // 1-based, in bytes
    std::string message;
    std::string code;   // its stable code ("Q016"), empty for a message without one
    std::string source; // the file's line it points into, without its line end; empty
                        // for a message about the whole file
};

struct CheckReport {
    std::string file;
    std::vector<CheckDiagnostic> diagnostics; // sorted by line and column
    int errors = 0;   // all of them, listed or not
    int warnings = 0;
    int unlisted = 0; // found beyond the first kMostListedDiagnostics, counted only
};

// The most diagnostics a report lists: a file can be made to have one on
// every line, and the report's memory stays bounded as the reading's does.
constexpr size_t kMostListedDiagnostics = 10000;

// Checks `path` (resets the whole program state first, and leaves it
// changed). `words` is the command line whose universe is generated for the
// close-definition scan ("120 pixels 300 objects" in the usual form).
CheckReport check_definition_file(const std::string& path, const std::string& words);

// The same without the reset: the definition tables, the world's counts and
// the reader are left changed, the program's own definition handler back. Empty `words` leave
// out the close-definition scan (and the generation it needs).
CheckReport check_definition_file_in_place(const std::string& path, const std::string& words);

// The same without the close-definition scan, and the program's state left
// as it was: the definition tables, the world's counts, the random
// generator (the check seeds it) and the definition handler are put back. For
// the viewer and live definitions, which check a file in the middle of a
// run.
CheckReport check_definition_file_aside(const std::string& path);

// The report as text lines (the summary last) or as a JSON document (with
// each message's code).
std::string format_check_report(const CheckReport& report);
std::string format_check_report_json(const CheckReport& report);
// The report as the command writes it: each line followed by the code in
// brackets and, under it, the file's line with a caret under the column.
//     PIXELS.DEF:6:1: error: unknown keyword "CUBE": element 2 of TYPE 0 [Q016]
//         6 | CUBE, 0, 0, 0, 5;
//           | ^~~~
std::string format_check_report_with_source(const CheckReport& report);

// The time a frame takes, on an ordinary machine, for the drawing work
// draw_tally counted (segments handed to draw_line_3d, glow points of
// lines, dots); check warns of a definition whose drawing takes a tenth of
// a second or more.
double estimated_drawing_seconds(const DrawTally& work);

// The sections "<word> 0;", "<word> 1;", ... of the definition file that the
// program finds, as start-up counts them (at most `limit`); `offsets`, when
// given, gets the file offset of each header.
int count_definition_sections(const char* word, int limit, std::vector<long>* offsets = nullptr);

// The command: `args` are the words after "check". Writes the report to
// standard output; returns 0 without errors, 1 with, 2 for a usage error.
int check_command(const std::vector<std::string>& args);
