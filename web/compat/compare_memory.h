// memcmp's comparison, 32 bytes a step in 64-bit words, single bytes only
// where they differ (web/compat/memcmp.cpp gives it to the WebAssembly
// programs; tests/test_compare_memory.cpp checks it natively).
#pragma once

#include <cstddef>
#include <cstdint>

namespace compat {

inline uint64_t word_at(const unsigned char* p) {
    uint64_t w;
    __builtin_memcpy(&w, p, sizeof w);
    return w;
}

// Below, at or above zero as the first differing byte of `left` (unsigned)
// is below or above that of `right`, zero when the n bytes are the same.
inline int compare_memory(const void* left, const void* right, size_t n) {
    const unsigned char* a = static_cast<const unsigned char*>(left);
    const unsigned char* b = static_cast<const unsigned char*>(right);
    while (n >= 32) {
        const uint64_t differ = (word_at(a) ^ word_at(b)) | (word_at(a + 8) ^ word_at(b + 8)) |
                                (word_at(a + 16) ^ word_at(b + 16)) |
                                (word_at(a + 24) ^ word_at(b + 24));
        if (differ != 0) {
            break; // the bytes below find where
        }
        a += 32;
        b += 32;
        n -= 32;
    }
    for (; n > 0; ++a, ++b, --n) {
        if (*a != *b) {
            return *a < *b ? -1 : 1;
        }
    }
    return 0;
}

} // namespace compat
