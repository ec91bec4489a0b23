// The additive glow rasteriser and the clipped 3D line.
#pragma once

#include <cstdint>
#include <cstring>

// Adds a 16-bit little-endian word to the two bytes at p: a carry out of the
// first byte goes into the second, a carry out of the second is lost. On a
// little-endian machine that is one 16-bit addition in memory. The glow
// kernel adds the left and middle bytes of each of its rows this way.
inline void add_word(uint8_t* p, uint16_t value) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint16_t word;
    std::memcpy(&word, p, sizeof word);
    word = static_cast<uint16_t>(word + value);
    std::memcpy(p, &word, sizeof word);
#else
    const uint16_t sum = static_cast<uint16_t>((p[0] | (p[1] << 8)) + value);
    p[0] = static_cast<uint8_t>(sum & 0xFF);
    p[1] = static_cast<uint8_t>(sum >> 8);
#endif
}

// Adds the 3 x 3 glow kernel along the line. Points should lie in columns
// 0..319 and rows 0..199; a kernel on the border of the image (the cockpit's
// marks reach the last row and column) adds only into the image's bytes.
void glow_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// Applies the 3 x 3 glow kernel once at (column, row) of draw_target when the
// centre byte is below 32.
void glow_kernel(int32_t column, int32_t row);

// Draws a world-space segment: blast displacement, transform, near cut,
// window clip, glow line.
void draw_line_3d(double x1, double y1, double z1, double x2, double y2, double z2);
