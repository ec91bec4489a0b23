// The close cache: the compiled definitions of everything near the viewer.
#pragma once

#include <cstdint>

// Compiles the slot unless an entry already holds it.
void ensure_compiled(int16_t slot);
// Empties the cache and compiles every definition that is close now.
void rebuild_close_cache();
// Index of the cache entry holding slot, or -1.
int find_cache_entry(int16_t slot);
