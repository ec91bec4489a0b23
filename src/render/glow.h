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

// The points of a glow line in 16.16 fixed point: point i, for i in
// 0..count-1, lies at column (fx + i * sx) >> 16 and row (fy + i * sy) >> 16.
// Columns grow along the line (a vertical line goes down).
struct LineSteps {
    int32_t fx, fy, sx, sy, count;
};

// The steps glow_line takes from (x1, y1) to (x2, y2).
LineSteps line_steps(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// How many points of line a to draw before the first of line b, so that the
// rest of the two drawn alternately, a's point first at each step, adds
// exactly what all of a and then all of b add: at least the largest i - j
// over the points a_i and b_j whose kernels share a byte (kernels that share
// none can be applied in either order), 0 when there are none. Lines inside
// columns 1..318 and rows 1..198.
int32_t pair_lead(const LineSteps& a, const LineSteps& b);

// While a batch is open, glow_line may hold a line back and draw it together
// with the next one. A kernel's additions wait for those of the kernel just
// before it on its line (they share bytes), so a line is one chain of
// dependent memory operations; two lines stepped in turn keep two chains
// going. The result is the same as drawing them one after the other (see
// pair_lead). A held line is drawn when the batch ends, before any other
// kernel is applied or a snapshot taken (the rasteriser's own kernels and
// the snapshot see to that), and before a line that cannot be paired with
// it. Only code that changes the image by glow_line and the
// kernels may run inside a batch. Batches nest; the outermost one ends the
// holding.
class GlowBatch {
  public:
    GlowBatch();
    ~GlowBatch();
    GlowBatch(const GlowBatch&) = delete;
    GlowBatch& operator=(const GlowBatch&) = delete;
};

// Adds the 3 x 3 glow kernel along the line. Points should lie in columns
// 0..319 and rows 0..199; a kernel on the border of the image (the cockpit's
// marks reach the last row and column) adds only into the image's bytes.
void glow_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// Applies the 3 x 3 glow kernel once at (column, row) of draw_target when the
// centre byte is below 32.
void glow_kernel(int32_t column, int32_t row);

// Draws a world-space segment: blast displacement, transform, near cut,
// window clip, glow line. While draw_tally.counting is set it counts the
// segment and its glow points instead (render/draw_tally.h).
void draw_line_3d(double x1, double y1, double z1, double x2, double y2, double z2);
