// The additive glow rasteriser and the clipped 3D line.
#include "render/glow.h"
#include "render/glow_settle.h"

#include "platform/platform.h"
#include "render/draw_tally.h"
#include "render/kernel_record.h"
#include "render/view.h"

#include <cmath>
#include <cstring>

// One row of a kernel that reaches past the image: the row's bytes that lie
// in the image get their share, those outside get nothing.
static void add_clipped_row(uint8_t* image, int32_t row, int32_t column, uint8_t side,
                            uint8_t middle) {
    if (row < 0 || row >= kScreenHeight) {
        return;
    }
    const int32_t at = row_offsets[row] + column;
    if (at - 1 >= 0 && at < kImageBytes) {
        add_word(image + at - 1, static_cast<uint16_t>(side | middle << 8));
    } else if (at >= 0 && at < kImageBytes) {
        image[at] = static_cast<uint8_t>(image[at] + middle);
    }
    if (at + 1 >= 0 && at + 1 < kImageBytes) {
        image[at + 1] = static_cast<uint8_t>(image[at + 1] + side);
    }
}

// The glow kernel, +1 +2 +1 / +2 +4 +2 / +1 +2 +1, applied only while the
// centre byte is below 32. In each row the left and middle bytes take one word
// addition (so a left byte that overflows lights its middle neighbour a
// little more), the right byte its own; rows go centre, below, above.
static inline void apply_kernel(uint8_t* image, int32_t column, int32_t row) {
    RECORD_KERNEL(kKernelGlow, column, row, 0);
    if (row < 1 || row > kScreenHeight - 2 || column < 1 || column > kScreenWidth - 2) {
        // A kernel on the border of the image (the cockpit's marks reach the
        // last row): only its bytes inside the image are touched.
        if (row < 0 || row >= kScreenHeight || column < 0 || column >= kScreenWidth ||
            image[row_offsets[row] + column] >= 32) {
            return;
        }
        add_clipped_row(image, row, column, 2, 4);
        add_clipped_row(image, row + 1, column, 1, 2);
        add_clipped_row(image, row - 1, column, 1, 2);
        return;
    }
    uint8_t* centre = image + row_offsets[row] + column;
    if (*centre >= 32) {
        return;
    }
    add_word(centre - 1, 0x0402);
    centre[1] = static_cast<uint8_t>(centre[1] + 2);

    uint8_t* below = image + row_offsets[row + 1] + column;
    add_word(below - 1, 0x0201);
    below[1] = static_cast<uint8_t>(below[1] + 1);

    uint8_t* above = image + row_offsets[row - 1] + column;
    add_word(above - 1, 0x0201);
    above[1] = static_cast<uint8_t>(above[1] + 1);
}

void glow_kernel(int32_t column, int32_t row) {
    settle_glow();
    apply_kernel(frame.draw_target, column, row);
}

// The kernel at a centre whose nine bytes all lie in the image (columns
// 1..318, rows 1..198), with the same additions in the same order.
static inline void apply_inner_kernel(uint8_t* centre) {
    if (*centre >= 32) {
        return;
    }
    add_word(centre - 1, 0x0402);
    centre[1] = static_cast<uint8_t>(centre[1] + 2);
    uint8_t* below = centre + kScreenWidth;
    add_word(below - 1, 0x0201);
    below[1] = static_cast<uint8_t>(below[1] + 1);
    uint8_t* above = centre - kScreenWidth;
    add_word(above - 1, 0x0201);
    above[1] = static_cast<uint8_t>(above[1] + 1);
}

// Every point of a line lies in the box of its two ends, so when that box is
// inside columns 1..318 and rows 1..198 no point needs the border test.
static bool inside_inner_area(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return x1 >= 1 && x1 <= kScreenWidth - 2 && x2 >= 1 && x2 <= kScreenWidth - 2 && y1 >= 1 &&
           y1 <= kScreenHeight - 2 && y2 >= 1 && y2 <= kScreenHeight - 2;
}

LineSteps line_steps(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (x1 == x2) {
        const int32_t top = y1 < y2 ? y1 : y2;
        const int32_t bottom = y1 < y2 ? y2 : y1;
        return {x1 * 65536, top * 65536, 0, 65536, bottom - top + 1};
    }
    if (x2 < x1) {
        int32_t swap = x1;
        x1 = x2;
        x2 = swap;
        swap = y1;
        y1 = y2;
        y2 = swap;
    }
    const int32_t dx = x2 - x1;
    const int32_t dy = y2 - y1;
    const int32_t ady = dy < 0 ? -dy : dy;
    const int32_t n = (dx > ady ? dx : ady) + 1;
    // 16.16 fixed point. The steps are a little shorter than a pixel, so the
    // first point is plotted twice and column x2 itself is never reached:
    // the points go on while the column's fixed-point value is below x2's.
    // n steps reach it when the division was exact, otherwise n + 1 do for
    // any line on the image (a step is at least n / 65536 of a pixel there);
    // the count goes on up for longer ones.
    const int32_t step_x = dx * 65536 / n;
    const int32_t step_y = dy * 65536 / n;
    int32_t count = n;
    while (count * step_x < dx * 65536) {
        ++count;
    }
    return {x1 * 65536, y1 * 65536, step_x, step_y, count};
}

// Applies the kernel at the next `count` points of a line inside the inner
// area, stepping s past them.
static inline void draw_inner_steps(uint8_t* image, LineSteps& s, int32_t count) {
    for (; count > 0; --count) {
        // The integer part is the upper 16 bits (an arithmetic shift).
        RECORD_KERNEL(kKernelGlow, s.fx >> 16, s.fy >> 16, 0);
        apply_inner_kernel(image + row_offsets[s.fy >> 16] + (s.fx >> 16));
        s.fx += s.sx;
        s.fy += s.sy;
    }
}

// Draws two inner lines as if a came first and b after it: a's first `lead`
// points, then one point of each in turn, then what is left of either.
static void draw_inner_pair(uint8_t* image, LineSteps a, LineSteps b, int32_t lead) {
    draw_inner_steps(image, a, lead);
    int32_t both = a.count - lead < b.count ? a.count - lead : b.count;
    const int32_t rest_a = a.count - lead - both;
    const int32_t rest_b = b.count - both;
    for (; both > 0; --both) {
        RECORD_KERNEL(kKernelGlow, a.fx >> 16, a.fy >> 16, 0);
        apply_inner_kernel(image + row_offsets[a.fy >> 16] + (a.fx >> 16));
        a.fx += a.sx;
        a.fy += a.sy;
        RECORD_KERNEL(kKernelGlow, b.fx >> 16, b.fy >> 16, 0);
        apply_inner_kernel(image + row_offsets[b.fy >> 16] + (b.fx >> 16));
        b.fx += b.sx;
        b.fy += b.sy;
    }
    draw_inner_steps(image, a, rest_a);
    draw_inner_steps(image, b, rest_b);
}

namespace {

// Narrows [first, last] to the indices i whose coordinate (f + i * s) >> 16
// may lie in lo..hi (a few more at each end do no harm: the range bounds
// where kernels can meet). `inverse` is 1 / s. False when none can.
bool narrow_to_axis(int32_t f, int32_t s, double inverse, int32_t lo, int32_t hi, int32_t& first,
                    int32_t& last) {
    if (s == 0) {
        return (f >> 16) >= lo && (f >> 16) <= hi;
    }
    // (f + i*s) >> 16 >= lo  <=>  f + i*s >= lo * 65536, and
    // (f + i*s) >> 16 <= hi  <=>  f + i*s <= hi * 65536 + 65535;
    // dividing by a negative step turns the two bounds round.
    double from = (lo * 65536.0 - f) * inverse;
    double to = (hi * 65536.0 + 65535.0 - f) * inverse;
    if (s < 0) {
        const double swap = from;
        from = to;
        to = swap;
    }
    const int32_t at_least = static_cast<int32_t>(std::floor(from));
    const int32_t at_most = static_cast<int32_t>(std::ceil(to));
    first = at_least > first ? at_least : first;
    last = at_most < last ? at_most : last;
    return first <= last;
}

struct StepInverses {
    double x, y;
};

StepInverses step_inverses(const LineSteps& s) {
    return {s.sx != 0 ? 1.0 / s.sx : 0.0, s.sy != 0 ? 1.0 / s.sy : 0.0};
}

int32_t column_of(const LineSteps& s, int32_t i) {
    return (s.fx + i * s.sx) >> 16;
}

int32_t row_of(const LineSteps& s, int32_t i) {
    return (s.fy + i * s.sy) >> 16;
}

// Narrows [first, last] to the points of s that may lie within two pixels
// (both ways) of the box of points from..to of `other`; false when none can.
bool narrow_to_near(const LineSteps& s, const StepInverses& inverse, const LineSteps& other,
                    int32_t from, int32_t to, int32_t& first, int32_t& last) {
    const int32_t x1 = column_of(other, from);
    const int32_t x2 = column_of(other, to);
    const int32_t y1 = row_of(other, from);
    const int32_t y2 = row_of(other, to);
    first = 0;
    last = s.count - 1;
    return narrow_to_axis(s.fx, s.sx, inverse.x, (x1 < x2 ? x1 : x2) - 2, (x1 < x2 ? x2 : x1) + 2,
                          first, last) &&
           narrow_to_axis(s.fy, s.sy, inverse.y, (y1 < y2 ? y1 : y2) - 2, (y1 < y2 ? y2 : y1) + 2,
                          first, last);
}

// Along one axis, with fa, sa the start and step of a and fb, sb those of b
// (sb not 0): kernels at a_i and b_j that meet have coordinates at most two
// apart, and with the fixed-point values that gives
//   sb > 0:  fb + j*sb > fa + i*sa - 3 * 65536
//   sb < 0:  fb + j*sb < fa + i*sa + 3 * 65536
// so i - j < i - (fa - fb -/+ 3 * 65536 + i*sa) / sb, which is linear in i:
// its larger value at the ends of a's range bounds i - j (one more for
// rounding).
int32_t axis_lag_bound(int32_t fa, int32_t sa, int32_t fb, int32_t sb, double inverse_b,
                       int32_t first, int32_t last) {
    const double offset = sb > 0 ? -3.0 * 65536 : 3.0 * 65536;
    const double at_first =
        first - (static_cast<double>(fa) - fb + offset + 1.0 * first * sa) * inverse_b;
    const double at_last =
        last - (static_cast<double>(fa) - fb + offset + 1.0 * last * sa) * inverse_b;
    return static_cast<int32_t>(std::floor(at_first > at_last ? at_first : at_last)) + 1;
}

} // namespace

int32_t pair_lead(const LineSteps& a, const LineSteps& b) {
    const StepInverses inverse_a = step_inverses(a);
    const StepInverses inverse_b = step_inverses(b);
    // b's points near a's box, then a's points near the box of those: every
    // pair of kernels that meet has i in [a_first, a_last], j in [b_first,
    // b_last].
    int32_t b_first = 0;
    int32_t b_last = 0;
    int32_t a_first = 0;
    int32_t a_last = 0;
    if (!narrow_to_near(b, inverse_b, a, 0, a.count - 1, b_first, b_last) ||
        !narrow_to_near(a, inverse_a, b, b_first, b_last, a_first, a_last)) {
        return 0;
    }
    int32_t lag = a_last - b_first;
    if (b.sx != 0) {
        const int32_t bound = axis_lag_bound(a.fx, a.sx, b.fx, b.sx, inverse_b.x, a_first, a_last);
        lag = bound < lag ? bound : lag;
    }
    if (b.sy != 0) {
        const int32_t bound = axis_lag_bound(a.fy, a.sy, b.fy, b.sy, inverse_b.y, a_first, a_last);
        lag = bound < lag ? bound : lag;
    }
    return lag < 0 ? 0 : lag > a.count ? a.count : lag;
}

namespace {

// Shorter lines are drawn at once: pairing them costs more than it saves.
constexpr int32_t kPairMinimum = 16;

struct GlowBatchState {
    int depth = 0;
    bool holding = false;
    uint8_t* image = nullptr;
    LineSteps held{};
};
GlowBatchState batch;

} // namespace

GlowBatch::GlowBatch() {
    ++batch.depth;
}

GlowBatch::~GlowBatch() {
    if (--batch.depth == 0) {
        settle_glow();
    }
}

void settle_glow() {
    if (batch.holding) {
        batch.holding = false;
        draw_inner_steps(batch.image, batch.held, batch.held.count);
    }
}

void glow_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    uint8_t* image = frame.draw_target;
    LineSteps steps = line_steps(x1, y1, x2, y2);
    if (!inside_inner_area(x1, y1, x2, y2)) {
        // A line reaching the border: each point tests its kernel's place.
        settle_glow();
        for (; steps.count > 0; --steps.count) {
            apply_kernel(image, steps.fx >> 16, steps.fy >> 16);
            steps.fx += steps.sx;
            steps.fy += steps.sy;
        }
        return;
    }
    if (batch.depth > 0 && steps.count >= kPairMinimum) {
        if (batch.holding && batch.image == image) {
            batch.holding = false;
            draw_inner_pair(image, batch.held, steps, pair_lead(batch.held, steps));
            return;
        }
        settle_glow();
        batch.holding = true;
        batch.image = image;
        batch.held = steps;
        return;
    }
    settle_glow();
    draw_inner_steps(image, steps, steps.count);
}

// Largest magnitude kept for a screen offset before the window clip. Offsets
// this far out are clipped to the border anyway; bounding them keeps the
// conversion to an integer defined for points seen at grazing depth.
static constexpr double kOffsetLimit = 1.0e15;

// Screen offsets truncated toward zero. The clip steps below work on them as
// exact integers held in 64 bits, so no difference of two offsets can
// overflow; a bounded value far outside stays outside on the same side.
static int64_t bounded_integer(double v) {
    if (v > kOffsetLimit) {
        v = kOffsetLimit;
    } else if (v < -kOffsetLimit) {
        v = -kOffsetLimit;
    }
    // The conversion itself truncates toward zero.
    return static_cast<int64_t>(v);
}

static int64_t screen_offset(double s, double depth) {
    return bounded_integer(s / depth);
}

// One clip step: when `a` lies beyond `limit` on the given side and the
// segment is not parallel to that border, moves the end (a, b) onto the
// border along the segment towards (oa, ob).
static void clip_end(int64_t& a, int64_t& b, int64_t oa, int64_t ob, int64_t limit, bool below) {
    const bool outside = below ? a < limit : a > limit;
    if (!outside) {
        return;
    }
    const int64_t q = a - oa;
    if (q == 0) {
        return;
    }
    const double t = static_cast<double>(limit - oa) / static_cast<double>(q);
    b = bounded_integer(static_cast<double>(b - ob) * t + static_cast<double>(ob));
    a = limit;
}

// The window ends, (x1, y1) and (x2, y2) in image columns and rows, of the
// glow line draw_line_3d draws for a world-space segment; false when it
// draws none.
static inline bool screen_line(double x1, double y1, double z1, double x2, double y2, double z2,
                               int32_t ends[4]) {
    // While a bomb counts down, every segment flies away from the centre of
    // what is being drawn, keeping its length and direction.
    if (view.blast_countdown != 0) {
        const double k = 10.0 / view.blast_countdown - 0.1;
        const double dx = ((x1 + x2) / 2 - view.draw_origin[0]) * k;
        const double dy = ((y1 + y2) / 2 - view.draw_origin[1]) * k;
        const double dz = ((z1 + z2) / 2 - view.draw_origin[2]) * k;
        x1 += dx;
        y1 += dy;
        z1 += dz;
        x2 += dx;
        y2 += dy;
        z2 += dz;
    }

    const CameraBasis basis = view.camera;
    CameraPoint a = camera_apply(basis, x1, y1, z1);
    CameraPoint b = camera_apply(basis, x2, y2, z2);
    const double near = view.near_distance;
    if (a.depth < near && b.depth < near) {
        return false;
    }

    // Cut at the near distance. sx and sy are linear in the point, so they
    // are interpolated before the division by depth.
    if (b.depth < near) {
        const double q = b.depth - a.depth;
        if (q < -kClipEpsilon || q > kClipEpsilon) {
            const double t = (near - a.depth) / q;
            b.sx = a.sx + (b.sx - a.sx) * t;
            b.sy = a.sy + (b.sy - a.sy) * t;
        }
        b.depth = near;
    } else if (a.depth < near) {
        const double q = a.depth - b.depth;
        if (q < -kClipEpsilon || q > kClipEpsilon) {
            const double t = (near - b.depth) / q;
            a.sx = b.sx + (a.sx - b.sx) * t;
            a.sy = b.sy + (a.sy - b.sy) * t;
        }
        a.depth = near;
    }

    // A point given as NaN or infinity has no place on the screen.
    if (!std::isfinite(a.sx) || !std::isfinite(a.sy) || !std::isfinite(b.sx) ||
        !std::isfinite(b.sy) || !std::isfinite(a.depth) || !std::isfinite(b.depth)) {
        return false;
    }

    int64_t sx2 = screen_offset(b.sx, b.depth);
    int64_t sy2 = screen_offset(b.sy, b.depth);
    int64_t sx1 = screen_offset(a.sx, a.depth);
    int64_t sy1 = screen_offset(a.sy, a.depth);

    // Window clip: left, top, right, bottom, the second end before the first
    // at each border.
    clip_end(sx2, sy2, sx1, sy1, -kClipX, true);
    clip_end(sx1, sy1, sx2, sy2, -kClipX, true);
    clip_end(sy2, sx2, sy1, sx1, -kClipY, true);
    clip_end(sy1, sx1, sy2, sx2, -kClipY, true);
    clip_end(sx2, sy2, sx1, sy1, kClipX, false);
    clip_end(sx1, sy1, sx2, sy2, kClipX, false);
    clip_end(sy2, sx2, sy1, sx1, kClipY, false);
    clip_end(sy1, sx1, sy2, sx2, kClipY, false);

    // A segment on a single pixel is not drawn at all.
    if (sx1 == sx2 && sy1 == sy2) {
        return false;
    }
    // Segments wholly outside the window are left outside by the clip.
    if (sx1 < -kClipX || sx1 > kClipX || sx2 < -kClipX || sx2 > kClipX || sy1 < -kClipY ||
        sy1 > kClipY || sy2 < -kClipY || sy2 > kClipY) {
        return false;
    }
    ends[0] = static_cast<int32_t>(sx2) + kCentreX;
    ends[1] = static_cast<int32_t>(sy2) + kCentreY;
    ends[2] = static_cast<int32_t>(sx1) + kCentreX;
    ends[3] = static_cast<int32_t>(sy1) + kCentreY;
    return true;
}

void draw_line_3d(double x1, double y1, double z1, double x2, double y2, double z2) {
    int32_t ends[4];
    if (draw_tally.counting) {
        ++draw_tally.segments;
        if (screen_line(x1, y1, z1, x2, y2, z2, ends)) {
            draw_tally.points += line_steps(ends[0], ends[1], ends[2], ends[3]).count;
        }
        return;
    }
    if (screen_line(x1, y1, z1, x2, y2, z2, ends)) {
        glow_line(ends[0], ends[1], ends[2], ends[3]);
    }
}
