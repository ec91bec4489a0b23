// The element compiler and the definition tables.
#pragma once

#include "deflang/elements.h"

#include <cstdint>

constexpr int kCacheEntries = 13;
constexpr int kEntryElements = 120;
constexpr int kElementPositions = kCacheEntries * kEntryElements; // 1560
constexpr int kSlots = 650;
constexpr int kModels = 403;
constexpr int kMaxTypes = 250;
constexpr int kFirstModelSlot = 247; // slot of model m is 247 + m

struct DefinitionTables {
    // The element store: cache entry e owns positions e * 120 .. e * 120 + 119.
    uint8_t cache_count;
    int16_t cache_slot[kCacheEntries];
    uint8_t cache_length[kCacheEntries];
    uint8_t element_code[kElementPositions];
    double element_p1[kElementPositions];
    double element_p2[kElementPositions];
    double element_p3[kElementPositions];
    float element_p4[kElementPositions];
    float element_p5[kElementPositions];
    float element_p6[kElementPositions];
    float element_p7[kElementPositions];
    char element_text[kElementPositions][40];
    // Per-slot properties.
    float dock_x[kSlots];
    float dock_y[kSlots];
    float dock_z[kSlots];
    float dock_span_x[kSlots];
    float dock_span_z[kSlots];
    float total_mass[kSlots];
    char associated_name[kSlots][9];
    // Per-model properties (index = model), sized for all 403 models.
    double model_lift[kModels];
    double model_box_y[kModels];
};
extern DefinitionTables defs;

// Number k (1..7) of the element at position q of the store: numbers 1 to
// 3 are kept as double, 4 to 7 as float.
inline double element_number(int q, int k) {
    switch (k) {
    case 1:
        return defs.element_p1[q];
    case 2:
        return defs.element_p2[q];
    case 3:
        return defs.element_p3[q];
    case 4:
        return defs.element_p4[q];
    case 5:
        return defs.element_p5[q];
    case 6:
        return defs.element_p6[q];
    default:
        return defs.element_p7[q];
    }
}
inline void set_element_number(int q, int k, double value) {
    switch (k) {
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
// The element at position `from` (code, numbers, text) copied to `to`.
void copy_element(int to, int from);

// Whether the program stops when it draws the element at position q: its
// row refuses its step or count.
bool stored_step_refused(int q);
// Whether the element at position q is drawn in one of its row's planes
// (true for an element without a plane number).
bool stored_plane_chosen(int q);

// Compiles the section of `slot` from PIXELS.DEF into cache entry
// cache_count and sets the slot's properties; true when the entry was
// filled. A problem goes to the definition handler
// (deflang/definition_problems.h): the program's default ends the program
// with its message; a recording handler keeps it, and the definition is
// abandoned (false, cache_count as it was).
bool compile_definition(int16_t slot);

// True when entry cache_count may take `slot`. A full cache is a problem
// for the definition handler ("Too many close zandovir"); when the handler
// returns, false.
bool cache_has_room(int16_t slot);

// Copies the per-slot properties of `slot` (dock, total mass, associated
// name and, for a model, its lift and box height) from `from` into `to`.
void copy_slot_properties(DefinitionTables& to, const DefinitionTables& from, int16_t slot);

// Start-up: compiles every pixel type and object model once with the loading
// lines and percentages; only the per-slot properties survive. The counts
// are those of the TYPE and MODEL sections found at start-up (models 0, 1
// and 2 are built in and have no section).
void compile_all_definitions(int type_count, int model_count);

void reset_definition_tables();
