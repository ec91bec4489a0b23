// Frames as data: their hash, and a frame written as a PNG image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace harness {

constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
// Where image_hash starts instead of the offset basis: every frame hash
// pinned in the tests was taken from this value, so it stays.
constexpr uint64_t kImageHashStart = 1469598103934665603ull;

// 64-bit FNV-1a of `length` bytes, going on from `h`.
uint64_t fnv1a(const uint8_t* data, size_t length, uint64_t h = kFnvOffsetBasis);
// 16 lower-case hex digits.
std::string hex64(uint64_t value);
// The FNV-1a step over the 64000 bytes of a frame from kImageHashStart, as
// 16 hex digits: the frame hash the tests pin.
std::string image_hash(const uint8_t* image);

// Writes a frame (320 x 200 palette indices) as an 8-bit PNG. `palette`
// holds 256 colours of three 6-bit values, widened to 8 bits as the display
// does; nullptr gives the plain glow palette. True when the file was
// written whole.
bool write_png(const std::string& path, const uint8_t* image, const uint8_t* palette);

// Empty when the frame's hash is `expected`. Otherwise writes the frame as
// <dir>/<name>.png and says what differs and where the picture is.
std::string check_image_hash(const uint8_t* image, const std::string& expected,
                             const std::string& name, const std::string& dir,
                             const uint8_t* palette = nullptr);

} // namespace harness
