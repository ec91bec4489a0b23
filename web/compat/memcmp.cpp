// Emscripten's C library compares memory a byte at a time; the program
// compares whole 64,000-byte images at every frame (is the picture new?),
// which took a tenth of a light frame's time in the page. This memcmp,
// linked before the library's, compares 32 bytes a step in 64-bit words and
// looks at single bytes only where they differ.
#include <cstddef>
#include <cstdint>

namespace {

inline uint64_t word_at(const unsigned char* p) {
    uint64_t w;
    __builtin_memcpy(&w, p, sizeof w);
    return w;
}

} // namespace

extern "C" int memcmp(const void* left, const void* right, size_t n) {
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

// The compiler turns memcmp(...) == 0 into bcmp.
extern "C" int bcmp(const void* left, const void* right, size_t n) {
    return memcmp(left, right, n);
}
