// The element compiler and the definition tables.
#pragma once

#include <cstdint>

constexpr int kCacheEntries = 13;
constexpr int kEntryElements = 120;
constexpr int kElementPositions = kCacheEntries * kEntryElements; // 1560
constexpr int kSlots = 650;
constexpr int kModels = 403;
constexpr int kMaxTypes = 250;
constexpr int kFirstModelSlot = 247; // slot of model m is 247 + m

// Keyword codes; the code is the position in the keyword table.
enum ElementCode : uint8_t {
    kEndPixel = 0,
    kDetail = 1,
    kDock = 2,
    kCollision = 3,
    kSpiral = 4,
    kDot = 5,
    kLine = 6,
    kRectangle = 7,
    kBox = 8,
    kGrid = 9,
    kDottedEllipse = 10,
    kWave = 11,
    kColumn = 12,
    kAsterisk = 13,
    kSphere = 14,
    kText = 15,
    kAssociatedFile = 16,
    kForbidden = 17,
    kEllipse = 18,
    kDonut = 19,
    kGridSphere = 20,
    kTotalMass = 21,
    kCollisionHigh = 22,
    kSolidBox = 23,
    kUnknownKeyword = 24,
};

struct Keyword {
    const char* name;
    int numbers; // parameter count
};
extern const Keyword keyword_table[24];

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

// Compiles the section of `slot` from PIXELS.DEF into cache entry
// cache_count and sets the slot's properties. Ends the program on errors.
void compile_definition(int16_t slot);

// True when entry cache_count may take `slot`. A full cache ends the program
// ("Too many close zandovir"), or in checking mode notes the slot as
// refused and gives false.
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
