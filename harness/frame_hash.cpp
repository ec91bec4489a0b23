// The frame hash (frame_image.h): no image library needed, so that every
// build of the harness, the browser's too, has it.
#include "harness/frame_image.h"

#include "platform/platform.h"

#include <cstdio>

namespace harness {

uint64_t fnv1a(const uint8_t* data, size_t length, uint64_t h) {
    for (size_t i = 0; i < length; ++i) {
        h ^= data[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string hex64(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::string image_hash(const uint8_t* image) {
    return hex64(fnv1a(image, kImageBytes, kImageHashStart));
}

} // namespace harness
