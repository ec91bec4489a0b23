// The definition handler: the program's default and the recording one.
#include "deflang/definition_problems.h"

#include "deflang/elements.h"
#include "deflang/reader.h"
#include "platform/system.h"

#include <algorithm>

DefinitionProblemsState definition_problems;

namespace {

void nothing_begins(int16_t) {}

void nothing_read(const ElementReading&) {}

[[noreturn]] void end_the_program(const DefinitionDiagnostic& d) {
    switch (d.problem) {
    case DefinitionProblem::kUnknownKeyword:
        close_definition_file();
        fatal_error(FatalScreen::kLeaveGraphics, 1,
                    "Unknown primitive.\nElement %d of shape nr. %d.\n", d.element, d.slot);
    case DefinitionProblem::kMissingParameter:
        close_definition_file();
        fatal_error(FatalScreen::kTextMode, 1, "Parameter not found.\nElement %d of pixel type %d.",
                    d.element, d.slot);
    case DefinitionProblem::kTooLong:
        close_definition_file();
        fatal_error(FatalScreen::kLeaveGraphics, 1, "Definition too long.\nShape nr. %d.\n",
                    d.slot);
    case DefinitionProblem::kGridTooFine:
    default:
        close_definition_file();
        fatal_error(FatalScreen::kLeaveGraphics, 1,
                    "Grid too fine: a GRID may have at most %d cells a side.\n"
                    "Element %d of shape nr. %d.\n",
                    static_cast<int>(keyword_table[kGrid].count_limit), d.element, d.slot);
    }
}

[[noreturn]] void too_many_close(int16_t) {
    fatal_error(FatalScreen::kLeaveGraphics, 255,
                "Too many close zandovir!!!\nBuffers couldn't take it.");
}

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

bool recording_definitions() {
    return definition_problems.handler.problem == record_problem;
}

void report_definition_problem(const DefinitionDiagnostic& diagnostic) {
    definition_problems.handler.problem(diagnostic);
}

void abandon_definition(const DefinitionDiagnostic& diagnostic) {
    report_definition_problem(diagnostic);
    throw DefinitionAbandoned{diagnostic};
}

void reset_definition_problems() {
    definition_problems.handler = fatal_definition_handler();
    definition_problems.reading = ElementReading{};
    definition_problems.reading.start = -1;
    definition_problems.record = DefinitionRecord{};
    definition_problems.read_on = false;
}
