// The element compiler: one TYPE or MODEL section of PIXELS.DEF becomes an
// element list in the next cache entry, and its property elements go into
// the per-slot tables.
#include "deflang/compiler.h"

#include "deflang/definition_check.h"
#include "deflang/reader.h"
#include "platform/platform.h"
#include "platform/system.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Code = position. The numbers are those read after the keyword; TEXT and
// ASSOCIATEDFILE read their text after them.
const Keyword keyword_table[24] = {
    {"ENDPIXEL", 0},       // 0
    {"DETAIL", 0},         // 1
    {"DOCK", 5},           // 2
    {"COLLISION", 6},      // 3
    {"SPIRAL", 6},         // 4
    {"DOT", 3},            // 5
    {"LINE", 6},           // 6
    {"RECTANGLE", 6},      // 7
    {"BOX", 6},            // 8
    {"GRID", 7},           // 9
    {"DOTTEDELLIPSE", 7},  // 10
    {"WAVE", 7},           // 11
    {"COLUMN", 7},         // 12
    {"ASTERISK", 5},       // 13
    {"SPHERE", 6},         // 14
    {"TEXT", 7},           // 15
    {"ASSOCIATEDFILE", 0}, // 16
    {"FORBIDDEN", 6},      // 17
    {"ELLIPSE", 7},        // 18
    {"DONUT", 7},          // 19
    {"GRIDSPHERE", 6},     // 20
    {"TOTALMASS", 1},      // 21
    {"COLLISIONHIGH", 6},  // 22
    {"SOLIDBOX", 6},       // 23
};

DefinitionTables defs;

// The largest GRID count accepted: a lattice of 1000 by 1000 cells, 2002
// lines at the finest level. The sample universe's largest count is 10; a
// line across the whole window costs well under a microsecond, so such a
// grid takes about a millisecond of the 27.5 ms a frame has, while a count
// near the limit of an int would draw for an hour. Every other element's
// work is bounded by its walk in whole degrees (a DONUT at one degree, the
// finest, draws about 130 000 lines).
constexpr double kMaxGridCount = 1000;

// The first code whose keyword equals the parameter text, or 24.
static uint8_t keyword_code(const char* text) {
    for (uint8_t c = 0; c < 24; ++c) {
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

static void store_number(int q, int i, double value) {
    switch (i) {
    case 1:
        defs.element_p1[q] = value;
        break;
    case 2:
        defs.element_p2[q] = value;
        break;
    case 3:
        defs.element_p3[q] = value;
        break;
    case 4:
        defs.element_p4[q] = static_cast<float>(value);
        break;
    case 5:
        defs.element_p5[q] = static_cast<float>(value);
        break;
    case 6:
        defs.element_p6[q] = static_cast<float>(value);
        break;
    default:
        defs.element_p7[q] = static_cast<float>(value);
        break;
    }
}

bool cache_has_room(int16_t slot) {
    if (defs.cache_count < kCacheEntries) {
        return true;
    }
    if (definition_check.active) {
        // Checking how crowded a place is: note the slot, compile nothing.
        definition_check.refused.push_back(slot);
        return false;
    }
    fatal_error(FatalScreen::kLeaveGraphics, 255,
                "Too many close zandovir!!!\nBuffers couldn't take it.");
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

void compile_definition(int16_t slot) {
    std::memset(defs.associated_name[slot], 0, sizeof defs.associated_name[slot]);
    if (!cache_has_room(slot)) {
        return;
    }
    const int e = defs.cache_count;
    defs.cache_length[e] = 0;
    defs.cache_slot[e] = slot;
    defs.total_mass[slot] = 10000.0f;

    if (!open_definition_file()) {
        return;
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
    if (definition_check.active) {
        definition_check.elements.clear();
    }

    while (defs.cache_length[e] < kEntryElements) {
        reader.end_of_element = false;
        const int q = e * kEntryElements + defs.cache_length[e];
        read_parameter(',', slot);
        const uint8_t c = keyword_code(reader.parameter_buffer);
        if (definition_check.active) {
            definition_check.element_start = definition_check.parameter_start;
            definition_check.element_keyword = c;
            definition_check.numbers_read = 0;
            definition_check.numbers.clear();
            definition_check.number_starts.clear();
            if (c == kUnknownKeyword) {
                abandon_definition(DefinitionDiagnostic{
                    DefinitionProblem::kUnknownKeyword, slot, defs.cache_length[e] + 1, c, 0,
                    reader.parameter_buffer, definition_check.parameter_start,
                    definition_check.parameter_start});
            }
        }
        if (c == kUnknownKeyword) {
            close_definition_file();
            fatal_error(FatalScreen::kLeaveGraphics, 1,
                        "Unknown primitive.\nElement %d of shape nr. %d.\n",
                        defs.cache_length[e] + 1, slot);
        }
        if (c == kEndPixel) {
            break;
        }
        if (c == kAssociatedFile) {
            // Read up to the ';' so that the name may hold commas.
            read_parameter(';', slot);
            copy_to_text_cell(defs.element_text[q], reader.parameter_buffer);
            // Eight characters at most; a shorter name is zero-filled.
            std::strncpy(defs.associated_name[slot], defs.element_text[q], 8);
            defs.associated_name[slot][8] = 0;
            if (definition_check.active) {
                definition_check.elements.push_back(CheckedElement{c,
                                                                   defs.cache_length[e] + 1,
                                                                   -1,
                                                                   definition_check.element_start,
                                                                   reader.parameter_buffer,
                                                                   definition_check.parameter_start,
                                                                   {},
                                                                   {}});
            }
            continue;
        }
        for (int i = 1; i <= keyword_table[c].numbers; ++i) {
            if (definition_check.active) {
                definition_check.numbers_read = i - 1;
            }
            read_parameter(',', slot);
            if (definition_check.active) {
                definition_check.numbers.push_back(reader.parameter_buffer);
                definition_check.number_starts.push_back(definition_check.parameter_start);
            }
            store_number(q, i, parameter_value(reader.parameter_buffer));
        }
        // The text of a TEXT element, or whatever surplus stands before the
        // ';' of any other element (dropped without a word).
        const bool rest_read = !reader.end_of_element;
        if (rest_read) {
            read_parameter(';', slot);
        }
        if (definition_check.active) {
            const bool property = c == kDock || c == kTotalMass;
            definition_check.elements.push_back(CheckedElement{
                c, defs.cache_length[e] + 1, property ? -1 : q, definition_check.element_start,
                rest_read ? reader.parameter_buffer : "",
                rest_read ? definition_check.parameter_start : -1, definition_check.numbers,
                definition_check.number_starts});
        }
        switch (c) {
        case kGrid:
            if (std::trunc(defs.element_p6[q]) > kMaxGridCount) {
                if (definition_check.active) {
                    abandon_definition(DefinitionDiagnostic{
                        DefinitionProblem::kGridTooFine, slot, defs.cache_length[e] + 1, c,
                        keyword_table[c].numbers, "", definition_check.element_start,
                        definition_check.element_start});
                }
                close_definition_file();
                fatal_error(FatalScreen::kLeaveGraphics, 1,
                            "Grid too fine: a GRID may have at most %d cells a side.\n"
                            "Element %d of shape nr. %d.\n",
                            static_cast<int>(kMaxGridCount), defs.cache_length[e] + 1, slot);
            }
            defs.element_code[q] = c;
            defs.cache_length[e] += 1;
            break;
        case kText:
            copy_to_text_cell(defs.element_text[q], reader.parameter_buffer);
            defs.element_code[q] = c;
            defs.cache_length[e] += 1;
            break;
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
        default:
            defs.element_code[q] = c;
            defs.cache_length[e] += 1;
            break;
        }
    }
    if (definition_check.active && defs.cache_length[e] == kEntryElements) {
        abandon_definition(DefinitionDiagnostic{
            DefinitionProblem::kTooLong, slot, kEntryElements, definition_check.element_keyword, 0,
            "", definition_check.element_start, definition_check.element_start});
    }
    close_definition_file();
    if (defs.cache_length[e] == kEntryElements) {
        fatal_error(FatalScreen::kLeaveGraphics, 1, "Definition too long.\nShape nr. %d.\n", slot);
    }
    defs.cache_count += 1;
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
