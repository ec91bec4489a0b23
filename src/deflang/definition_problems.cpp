// The definition handler: the program's default and the recording one.
#include "deflang/definition_problems.h"

#include "deflang/compiler.h"
#include "deflang/definition_messages.h"
#include "deflang/elements.h"
#include "deflang/reader.h"
#include "platform/system.h"

#include <algorithm>
#include <cstdio>
#include <string>

// Routes each problem found in a definition through one table of function pointers, which either
// ends the program or keeps a record. The ending handler works out the problem's line and column
// from the open definition file, closes the file and stops with both messages; the recording
// handler appends to the shared record and returns, so that abandon_definition can throw. Handler,
// element being read and record all live in this one global, whose pointers start out null:
// reset_definition_problems or set_definition_handler must run before anything is reported.
DefinitionProblemsState definition_problems;

namespace {

void nothing_begins(int16_t) {}

void nothing_read(const ElementReading&) {}

// The line and column (1-based, the column in bytes) of `offset` in the
// open definition file.
void line_and_column(long offset, int* line, int* column) {
    *line = 1;
    *column = 1;
    // Moves the file's read position. With no open file, a failed seek or a negative offset, the
    // answer stays 1:1.
    FILE* file = reader.definition_file;
    if (file == nullptr || std::fseek(file, 0, SEEK_SET) != 0) {
        return;
    }
    for (long at = 0; at < offset; ++at) {
        const int c = std::fgetc(file);
        if (c == EOF) {
            return;
        }
        if (c == '\n') {
            *line += 1;
            *column = 1;
        } else {
            *column += 1;
        }
    }
}

// "PIXELS.DEF:line:column: error: message (quorvelt check lists every
// problem)", the line under the program's message.
std::string located_line(int line, int column, const std::string& message) {
    const std::string file = reader.path.empty() ? "PIXELS.DEF" : reader.path;
    return file + ":" + std::to_string(line) + ":" + std::to_string(column) +
           ": error: " + printable_text(message) + " (quorvelt check lists every problem)\n";
}

// The open definition file's bytes.
std::string file_bytes() {
    std::string bytes;
    FILE* file = reader.definition_file;
    if (file == nullptr || std::fseek(file, 0, SEEK_SET) != 0) {
        return bytes;
    }
    // The result stays an int until it is compared with EOF, so a byte of 0xFF is kept as data and
    // does not end the loop.
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        bytes += static_cast<char>(c);
    }
    return bytes;
}

// The problem as check writes it, on one line, with the file's place.
std::string check_line(const DefinitionDiagnostic& d) {
    long offset = definition_problem_offset(d);
    std::string message = definition_problem_message(d);
    if (d.problem == DefinitionProblem::kUnknownKeyword) {
        // Where the section and the next one begin, as start-up finds them.
        const std::string bytes = file_bytes();
        // A header counts only with its semicolon and CR LF. Slot -1 has no such header, so begun
        // becomes -1 and the first header of the file is taken as the next one.
        const size_t header = bytes.find(definition_section_name(d.slot) + ";\r\n");
        const long begun = header == std::string::npos ? -1 : static_cast<long>(header);
        long next = -1;
        // Headers come in order of number, not of place, so the nearest one behind begun is
        // searched for. With headers at 500, 100 and 900 and begun at 100, next becomes 500.
        for (const long at : found_section_headers(bytes)) {
            if (at > begun && (next < 0 || at < next)) {
                next = at;
            }
        }
        int begun_line = 1;
        int next_line = 0;
        int column = 1;
        line_and_column(begun, &begun_line, &column);
        if (next >= 0) {
            line_and_column(next, &next_line, &column);
        }
        const UnknownKeywordReport r = unknown_keyword_report(
            d, begun, next, section_has_endpixel(bytes, begun, next), begun_line, next_line);
        offset = r.offset;
        message = r.message;
    }
    int line = 1;
    int column = 1;
    line_and_column(offset, &line, &column);
    return located_line(line, column, message);
}

// The program's message, begun on a line of its own when a progress line is
// open, and check's line for the same problem under it.
[[noreturn]] void end_the_program(const DefinitionDiagnostic& d) {
    const char* opening = text_line_open() ? "\n" : "";
    // Must come before the file is closed, because the line and column are counted by reading it
    // again.
    const std::string where = check_line(d);
    close_definition_file();
    switch (d.problem) {
    case DefinitionProblem::kUnknownKeyword:
        fatal_error(FatalScreen::kLeaveGraphics, 1,
                    "%sUnknown primitive.\nElement %d of shape nr. %d.\n%s", opening, d.element,
                    d.slot, where.c_str());
    case DefinitionProblem::kMissingParameter:
        fatal_error(FatalScreen::kTextMode, 1,
                    "%sParameter not found.\nElement %d of pixel type %d.\n%s", opening, d.element,
                    d.slot, where.c_str());
    case DefinitionProblem::kTooLong:
        fatal_error(FatalScreen::kLeaveGraphics, 1, "%sDefinition too long.\nShape nr. %d.\n%s",
                    opening, d.slot, where.c_str());
    case DefinitionProblem::kGridTooFine:
    default:
        fatal_error(FatalScreen::kLeaveGraphics, 1,
                    "%sGrid too fine: a GRID may have at most %d cells a side.\n"
                    "Element %d of shape nr. %d.\n%s",
                    opening, static_cast<int>(keyword_table[kGrid].count_limit), d.element, d.slot,
                    where.c_str());
    }
}

[[noreturn]] void too_many_close(int16_t) {
    fatal_error(FatalScreen::kLeaveGraphics, 255,
                "Too many close zandovir!!!\nBuffers couldn't take it.");
}

// Clears the elements only: problems and refused slots add up over several definitions until the
// whole record is replaced.
void begin_record(int16_t) {
    definition_problems.record.elements.clear();
}

void record_element(const ElementReading& r) {
    CheckedElement el{r.keyword,
                      r.element,
                      r.position,
                      r.start,
                      r.rest_read ? r.rest : "",
                      r.rest_read ? r.rest_start : -1,
                      {},
                      {}};
    // Only the first numbers_read places of the fixed arrays belong to this element; they are
    // copied into strings because the reading is reused for the next one.
    for (int i = 0; i < r.numbers_read; ++i) {
        el.numbers.push_back(r.numbers[i]);
        el.number_starts.push_back(r.number_starts[i]);
    }
    definition_problems.record.elements.push_back(std::move(el));
}

void record_problem(const DefinitionDiagnostic& d) {
    definition_problems.record.problems.push_back(d);
}

void record_refused(int16_t slot) {
    // Asked again at every rebuild while it is close: kept once.
    std::vector<int16_t>& refused = definition_problems.record.refused;
    if (std::find(refused.begin(), refused.end(), slot) == refused.end()) {
        refused.push_back(slot);
    }
}

} // namespace

DefinitionHandler fatal_definition_handler() {
    return DefinitionHandler{nothing_begins, nothing_read, end_the_program, too_many_close};
}

DefinitionHandler recording_definition_handler() {
    return DefinitionHandler{begin_record, record_element, record_problem, record_refused};
}

void set_definition_handler(const DefinitionHandler& handler) {
    definition_problems.handler = handler;
}

// Judged by the problem function alone; the handler's other three pointers are not compared.
bool recording_definitions() {
    return definition_problems.handler.problem == record_problem;
}

void report_definition_problem(const DefinitionDiagnostic& diagnostic) {
    definition_problems.handler.problem(diagnostic);
}

// Under the program's handler the report does not return, so the throw is reached only when the
// problem was kept.
void abandon_definition(const DefinitionDiagnostic& diagnostic) {
    report_definition_problem(diagnostic);
    throw DefinitionAbandoned{diagnostic};
}

std::string refused_step_check_line(int16_t slot, int position) {
    // The recording handler stands in during the compile, so that a problem found there comes back
    // as false and does not end the program with a different message. The previous record is lost.
    const DefinitionHandler kept = definition_problems.handler;
    set_definition_handler(recording_definition_handler());
    definition_problems.record = DefinitionRecord{};
    // Empties the close cache, so that a full one cannot refuse the entry this compile needs.
    defs.cache_count = 0;
    const bool compiled = compile_definition(slot);
    set_definition_handler(kept);
    const std::vector<CheckedElement>& elements = definition_problems.record.elements;
    const auto el =
        std::find_if(elements.begin(), elements.end(),
                     [position](const CheckedElement& c) { return c.position == position; });
    const Keyword* row = el != elements.end() ? keyword_row(el->keyword) : nullptr;
    // The file is opened last, so the early return leaves none open; line_and_column needs it open
    // to count.
    if (!compiled || row == nullptr || !open_definition_file()) {
        return "";
    }
    int line = 1;
    int column = 1;
    line_and_column(el->start, &line, &column);
    close_definition_file();
    return located_line(line, column, zero_step_message(row->name, row->step, el->element, slot));
}

void reset_definition_problems() {
    definition_problems.handler = fatal_definition_handler();
    definition_problems.reading = ElementReading{};
    // Offset 0 is a real place, the file's first byte, so -1 marks that no element has been
    // started.
    definition_problems.reading.start = -1;
    definition_problems.record = DefinitionRecord{};
    definition_problems.read_on = false;
}
