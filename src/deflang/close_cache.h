// The close cache: the compiled definitions of everything near the viewer,
// looked up by slot.
#pragma once

#include <cstdint>

// Compiles the slot unless an entry already holds it.
void ensure_compiled(int16_t slot);
// Index of the cache entry holding slot, or -1.
int find_cache_entry(int16_t slot);
