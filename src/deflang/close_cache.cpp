// The close cache: the first cache_count entries of the element store hold
// the definitions of everything near enough to be drawn in full. What is
// near, and when the cache is rebuilt, is the world's business
// (world/close_definitions.cpp).
#include "deflang/close_cache.h"

#include "deflang/compiler.h"

int find_cache_entry(int16_t slot) {
    for (int e = 0; e < defs.cache_count && e < kCacheEntries; ++e) {
        if (defs.cache_slot[e] == slot) {
            return e;
        }
    }
    return -1;
}

void ensure_compiled(int16_t slot) {
    if (find_cache_entry(slot) < 0) {
        compile_definition(slot);
    }
}
