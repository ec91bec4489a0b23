// The element compiler: one TYPE or MODEL section of PIXELS.DEF becomes an
// element list in the next cache entry, and its property elements go into
// the per-slot tables.
#include "deflang/compiler.h"

#include "deflang/definition_problems.h"
#include "deflang/reader.h"
#include "platform/platform.h"
#include "platform/system.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

DefinitionTables defs;

// The first code whose keyword equals the parameter text, or 24.
static uint8_t keyword_code(const char* text) {
    for (uint8_t c = 0; c < kKeywordCount; ++c) {
        if (std::strcmp(keyword_table[c].name, text) == 0) {
            return c;
        }
    }
    return kUnknownKeyword;
}

// A text cell holds 39 characters and its terminating zero; longer texts are
// cut.
static void copy_to_text_cell(char* cell, const char* text) {
    std::strncpy(cell, text, 39);
    cell[39] = 0;
}

void copy_element(int to, int from) {
    defs.element_code[to] = defs.element_code[from];
    for (int k = 1; k <= kElementNumbers; ++k) {
        set_element_number(to, k, element_number(from, k));
    }
    std::memcpy(defs.element_text[to], defs.element_text[from], sizeof defs.element_text[to]);
}

bool stored_step_refused(int q) {
    const Keyword* row = keyword_row(defs.element_code[q]);
    return row != nullptr && row->step > 0 && step_refused(*row, element_number(q, row->step));
}

bool stored_plane_chosen(int q) {
    const Keyword* row = keyword_row(defs.element_code[q]);
    return row == nullptr || row->plane == 0 ||
           chosen_plane(*row, element_number(q, row->plane)) >= 0;
}

bool cache_has_room(int16_t slot) {
    if (defs.cache_count < kCacheEntries) {
        return true;
    }
    definition_problems.handler.cache_full(slot);
    return false;
}

void copy_slot_properties(DefinitionTables& to, const DefinitionTables& from, int16_t slot) {
    to.dock_x[slot] = from.dock_x[slot];
    to.dock_y[slot] = from.dock_y[slot];
    to.dock_z[slot] = from.dock_z[slot];
    to.dock_span_x[slot] = from.dock_span_x[slot];
    to.dock_span_z[slot] = from.dock_span_z[slot];
    to.total_mass[slot] = from.total_mass[slot];
    std::memcpy(to.associated_name[slot], from.associated_name[slot],
                sizeof to.associated_name[slot]);
    if (slot > 249) {
        const int model = slot - kFirstModelSlot;
        to.model_lift[model] = from.model_lift[model];
        to.model_box_y[model] = from.model_box_y[model];
    }
}

// A problem of the element being read: reported, and the definition left.
[[noreturn]] static void element_problem(DefinitionProblem problem, int16_t slot, int numbers_read,
                                         long offset, const char* text) {
    const ElementReading& r = definition_problems.reading;
    abandon_definition(DefinitionDiagnostic{problem, slot, r.element, r.keyword, numbers_read, text,
                                            offset, r.start});
}

// What a property element sets (its numbers are at position q, which the
// next element takes).
static void set_property(uint8_t code, int16_t slot, int q) {
    switch (code) {
    case kDock:
        defs.dock_x[slot] = static_cast<float>(defs.element_p1[q]);
        defs.dock_y[slot] = static_cast<float>(defs.element_p2[q]);
        defs.dock_z[slot] = static_cast<float>(defs.element_p3[q]);
        defs.dock_span_x[slot] = defs.element_p4[q];
        defs.dock_span_z[slot] = defs.element_p5[q];
        if (slot > 249) {
            const int model = slot - kFirstModelSlot;
            defs.model_box_y[model] = static_cast<double>(defs.element_p4[q]);
            defs.model_lift[model] = std::fabs(static_cast<double>(defs.element_p5[q])) + 0.001;
        }
        break;
    case kTotalMass:
        defs.total_mass[slot] = static_cast<float>(defs.element_p1[q]);
        break;
    case kAssociatedFile:
        // Eight characters at most; a shorter name is zero-filled.
        std::strncpy(defs.associated_name[slot], defs.element_text[q], 8);
        defs.associated_name[slot][8] = 0;
        break;
    default:
        break;
    }
}

// Reads one element into position q: its keyword, then what its row says
// follows it. Gives its row, or nullptr at ENDPIXEL. `dropped` elements
// before it were read over (check's reading; 0 in the program) and count
// in its number.
static const Keyword* read_element(int16_t slot, int e, int q, int dropped) {
    ElementReading& r = definition_problems.reading;
    reader.end_of_element = false;
    read_parameter(',', slot);
    r.keyword = keyword_code(reader.parameter_buffer);
    r.element = defs.cache_length[e] + 1 + dropped;
    r.start = reader.parameter_start;
    r.numbers_read = 0;
    r.rest_read = false;
    r.rest_start = -1;
    if (r.keyword == kUnknownKeyword) {
        element_problem(DefinitionProblem::kUnknownKeyword, slot, 0, reader.parameter_start,
                        reader.parameter_buffer);
    }
    const Keyword& row = keyword_table[r.keyword];
    if (row.role == ElementRole::kEnd) {
        return nullptr;
    }
    for (int i = 1; i <= row.numbers; ++i) {
        r.numbers_read = i - 1;
        read_parameter(',', slot);
        std::memcpy(r.numbers[i - 1], reader.parameter_buffer, sizeof r.numbers[i - 1]);
        r.number_starts[i - 1] = reader.parameter_start;
        set_element_number(q, i, parameter_value(reader.parameter_buffer));
    }
    r.numbers_read = row.numbers;
    // A name is read up to the ';' (it may hold commas); after the numbers,
    // the text of a TEXT element, or whatever surplus stands before the ';'
    // of any other element (dropped without a word).
    if (row.text == ElementText::kName || !reader.end_of_element) {
        read_parameter(';', slot);
        r.rest_read = true;
        std::memcpy(r.rest, reader.parameter_buffer, sizeof r.rest);
        r.rest_start = reader.parameter_start;
    }
    // A TEXT without a text keeps the last parameter read.
    if (row.text != ElementText::kSurplus) {
        copy_to_text_cell(defs.element_text[q], reader.parameter_buffer);
    }
    r.position = row.role == ElementRole::kProperty ? -1 : q;
    return &row;
}

// Whether check's reading goes on behind the problem (definition_problems.h:
// read_on), the read position put behind the element's ';'.
static bool read_on_after(const DefinitionDiagnostic& d) {
    if (!definition_problems.read_on || d.problem == DefinitionProblem::kTooLong) {
        return false;
    }
    if (d.problem == DefinitionProblem::kUnknownKeyword) {
        // An empty keyword is the file's end; a header's words, the next section.
        const std::string t = d.text;
        const bool header =
            (t.rfind("TYPE", 0) == 0 && t.size() > 4 && t[4] >= '0' && t[4] <= '9') ||
            (t.rfind("MODEL", 0) == 0 && t.size() > 5 && t[5] >= '0' && t[5] <= '9');
        if (t.empty() || header) {
            return false;
        }
    }
    return reader.end_of_element || skip_to_element_end();
}

// The elements of the section at the read position into entry e, up to
// ENDPIXEL; `problems_read_over` counts the problems check's reading went
// on behind.
static void compile_elements(int16_t slot, int e, int* problems_read_over) {
    int dropped = 0; // of those, the elements that would have been numbered
    for (;;) {
        if (defs.cache_length[e] == kEntryElements) {
            element_problem(DefinitionProblem::kTooLong, slot, 0, definition_problems.reading.start,
                            "");
        }
        const int q = e * kEntryElements + defs.cache_length[e];
        const Keyword* row = nullptr;
        try {
            row = read_element(slot, e, q, dropped);
            if (row == nullptr) {
                return;
            }
            definition_problems.handler.element_read(definition_problems.reading);
            if (row->count_limit > 0 &&
                std::trunc(element_number(q, row->step)) > row->count_limit) {
                element_problem(DefinitionProblem::kGridTooFine, slot, row->numbers,
                                definition_problems.reading.start, "");
            }
        } catch (const DefinitionAbandoned& a) {
            if (!read_on_after(a.diagnostic)) {
                throw;
            }
            *problems_read_over += 1;
            const uint8_t k = a.diagnostic.keyword;
            if (k >= kKeywordCount || keyword_table[k].role != ElementRole::kProperty) {
                ++dropped;
            }
            continue;
        }
        if (row->role == ElementRole::kProperty) {
            set_property(definition_problems.reading.keyword, slot, q);
        } else {
            defs.element_code[q] = definition_problems.reading.keyword;
            defs.cache_length[e] += 1;
        }
    }
}

bool compile_definition(int16_t slot) {
    std::memset(defs.associated_name[slot], 0, sizeof defs.associated_name[slot]);
    if (!cache_has_room(slot)) {
        return false;
    }
    const int e = defs.cache_count;
    defs.cache_length[e] = 0;
    defs.cache_slot[e] = slot;
    defs.total_mass[slot] = 10000.0f;

    if (!open_definition_file()) {
        return false;
    }
    if (slot <= 249) {
        std::snprintf(reader.parameter_buffer, sizeof reader.parameter_buffer, "TYPE %d;\r\n",
                      slot);
    } else {
        std::snprintf(reader.parameter_buffer, sizeof reader.parameter_buffer, "MODEL %d;\r\n",
                      slot - 250);
    }
    // A missing section leaves the read position at the end of the file; the
    // first keyword then comes out empty and is reported as unknown.
    char header[sizeof reader.parameter_buffer];
    std::memcpy(header, reader.parameter_buffer, sizeof header);
    find_in_definition_file(header);
    definition_problems.handler.begins(slot);
    int problems_read_over = 0;
    try {
        compile_elements(slot, e, &problems_read_over);
    } catch (const DefinitionAbandoned&) {
        close_definition_file();
        return false;
    }
    close_definition_file();
    if (problems_read_over > 0) {
        return false;
    }
    defs.cache_count += 1;
    return true;
}

void compile_all_definitions(int type_count, int model_count) {
    out_printf("\nLoading pixel types...\n");
    for (int t = 0; t < type_count; ++t) {
        out_printf("Percentage completed: %d \r", t * 100 / type_count);
        defs.cache_count = 0;
        compile_definition(static_cast<int16_t>(t));
    }
    out_printf("\n\nLoading objects...\n");
    for (int slot = kFirstModelSlot; slot < kFirstModelSlot + 3; ++slot) {
        defs.total_mass[slot] = 100.0f;
    }
    for (int m = 3; m < model_count; ++m) {
        out_printf("Percentage completed: %d \r", m * 100 / model_count);
        defs.cache_count = 0;
        compile_definition(static_cast<int16_t>(kFirstModelSlot + m));
    }
    out_printf("\n\n");
}

void reset_definition_tables() {
    std::memset(&defs, 0, sizeof defs);
    // The built-in models 0, 1 and 2 rest slightly raised.
    for (int m = 0; m < 3; ++m) {
        defs.model_lift[m] = 0.01;
    }
}
