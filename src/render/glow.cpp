// The additive glow rasteriser and the clipped 3D line.
#include "render/glow.h"

#include "driver/platform.h"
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

void glow_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    uint8_t* image = frame.draw_target;
    const bool inner = inside_inner_area(x1, y1, x2, y2);

    if (x1 == x2) {
        if (y1 > y2) {
            const int32_t swap = y1;
            y1 = y2;
            y2 = swap;
        }
        if (inner) {
            uint8_t* centre = image + row_offsets[y1] + x1;
            for (int32_t y = y1; y <= y2; ++y, centre += kScreenWidth) {
                RECORD_KERNEL(kKernelGlow, x1, y, 0);
                apply_inner_kernel(centre);
            }
            return;
        }
        for (int32_t y = y1; y <= y2; ++y) {
            apply_kernel(image, x1, y);
        }
        return;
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
    // first point is plotted twice and column x2 itself is never reached.
    const int32_t step_x = dx * 65536 / n;
    const int32_t step_y = dy * 65536 / n;
    const int32_t end_x = x2 * 65536;
    int32_t fx = x1 * 65536;
    int32_t fy = y1 * 65536;
    if (inner) {
        do {
            // The integer part is the upper 16 bits (an arithmetic shift).
            RECORD_KERNEL(kKernelGlow, fx >> 16, fy >> 16, 0);
            apply_inner_kernel(image + row_offsets[fy >> 16] + (fx >> 16));
            fx += step_x;
            fy += step_y;
        } while (fx < end_x);
        return;
    }
    do {
        apply_kernel(image, fx >> 16, fy >> 16);
        fx += step_x;
        fy += step_y;
    } while (fx < end_x);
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

void draw_line_3d(double x1, double y1, double z1, double x2, double y2, double z2) {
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

    const CameraBasis basis = camera_basis();
    CameraPoint a = camera_apply(basis, x1, y1, z1);
    CameraPoint b = camera_apply(basis, x2, y2, z2);
    const double near = view.near_distance;
    if (a.depth < near && b.depth < near) {
        return;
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
        return;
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
        return;
    }
    // Segments wholly outside the window are left outside by the clip.
    if (sx1 < -kClipX || sx1 > kClipX || sx2 < -kClipX || sx2 > kClipX || sy1 < -kClipY ||
        sy1 > kClipY || sy2 < -kClipY || sy2 > kClipY) {
        return;
    }
    glow_line(static_cast<int32_t>(sx2) + kCentreX, static_cast<int32_t>(sy2) + kCentreY,
              static_cast<int32_t>(sx1) + kCentreX, static_cast<int32_t>(sy1) + kCentreY);
}
