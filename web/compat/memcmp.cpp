// Emscripten's C library compares memory a byte at a time; the program
// compares whole 64,000-byte images at every frame (is the picture new?),
// which took a tenth of a light frame's time in the page. These, linked
// before the library's, compare 32 bytes a step (compare_memory.h).
#include "compare_memory.h"

extern "C" int memcmp(const void* left, const void* right, size_t n) {
    return compat::compare_memory(left, right, n);
}

// The compiler turns memcmp(...) == 0 into bcmp.
extern "C" int bcmp(const void* left, const void* right, size_t n) {
    return compat::compare_memory(left, right, n);
}
