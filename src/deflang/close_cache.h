// The close cache: the compiled definitions of everything near the viewer,
// looked up by slot.
#pragma once

#include <cstdint>
#include <vector>

// Compiles the slot unless an entry already holds it; while definitions are
// held, fills the entry from the definition held for the slot instead.
void ensure_compiled(int16_t slot);
// Index of the cache entry holding slot, or -1.
int find_cache_entry(int16_t slot);

// Definitions held apart from PIXELS.DEF. While they are held, the cache is
// filled from them and the file is not read for it: a file that an edit
// has broken is not compiled while the flight goes on. A slot
// with nothing held gets an entry without elements (drawn as nothing).
struct HeldElement {
    uint8_t code;
    double p[7]; // numbers 1..7 as the element store gives them
    char text[40];
};
struct CloseCacheState {
    bool holding;
    std::vector<std::vector<HeldElement>> held; // by slot
};
extern CloseCacheState close_cache;

// Keeps the element list of cache entry `entry` as the definition of `slot`.
void hold_definition(int16_t slot, int entry);
// From now on (true) the cache is filled from the held definitions; false
// compiles from the file again.
void hold_definitions(bool holding);

void reset_close_cache_state();
