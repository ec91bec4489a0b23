// The small pixel kernels besides the glow of glow_line: the dot, the plus,
// the globe's halo and the far point. Each draws a line an open batch holds
// back first, so that kernels and lines add in the order they were asked for.
#include "render/kernels.h"

#include "platform/platform.h"
#include "render/draw_tally.h"
#include "render/glow_settle.h"
#include "render/kernel_record.h"

static uint8_t* target_byte(int col, int row) {
    return frame.draw_target + row * kScreenWidth + col;
}

static void add_byte(int col, int row, int amount) {
    uint8_t* b = target_byte(col, row);
    *b = static_cast<uint8_t>(*b + amount);
}

void halo_kernel(int col, int row) {
    settle_glow();
    RECORD_KERNEL(kKernelHalo, col, row, 0);
    if (*target_byte(col, row) >= 32) {
        return;
    }
    add_byte(col - 1, row - 1, 3);
    add_byte(col, row - 1, 5);
    add_byte(col + 1, row - 1, 3);
    add_byte(col - 1, row, 5);
    add_byte(col, row, 7);
    add_byte(col + 1, row, 5);
    add_byte(col - 1, row + 1, 3);
    add_byte(col, row + 1, 5);
    add_byte(col + 1, row + 1, 3);
}

void far_point_kernel(int col, int row, uint8_t b) {
    settle_glow();
    RECORD_KERNEL(kKernelFar, col, row, b);
    if (*target_byte(col, row) >= 32) {
        return;
    }
    const int half = b / 2;
    const int quarter = b / 4;
    add_byte(col, row - 2, quarter);
    add_byte(col - 1, row - 1, quarter);
    add_byte(col, row - 1, half);
    add_byte(col + 1, row - 1, quarter);
    add_byte(col - 2, row, quarter);
    add_byte(col - 1, row, half);
    add_byte(col, row, b);
    add_byte(col + 1, row, half);
    add_byte(col + 2, row, quarter);
    add_byte(col - 1, row + 1, quarter);
    add_byte(col, row + 1, half);
    add_byte(col + 1, row + 1, quarter);
    add_byte(col, row + 2, quarter);
}

// While a drawing is counted, a dot or plus is one point and is not drawn.
static bool counted_instead() {
    if (!draw_tally.counting) {
        return false;
    }
    ++draw_tally.dots;
    ++draw_tally.points;
    return true;
}

// Each byte of the dot on its own, so a byte that overflows wraps without
// touching its neighbour.
static void add_own_byte(uint8_t* p, int value) {
    *p = static_cast<uint8_t>(*p + value);
}

void dot_kernel(int c, int r) {
    if (counted_instead()) {
        return;
    }
    settle_glow();
    RECORD_KERNEL(kKernelDot, c, r, 0);
    uint8_t* image = frame.draw_target;
    uint8_t* centre = image + row_offsets[r] + c;
    if (*centre >= 32) {
        return;
    }
    uint8_t* above = image + row_offsets[r - 1] + c;
    uint8_t* below = image + row_offsets[r + 1] + c;
    add_own_byte(above - 1, 2);
    add_own_byte(above, 4);
    add_own_byte(above + 1, 2);
    add_own_byte(centre - 1, 4);
    add_own_byte(centre, 8);
    add_own_byte(centre + 1, 4);
    add_own_byte(below - 1, 2);
    add_own_byte(below, 4);
    add_own_byte(below + 1, 2);
}

void plus_kernel(int col, int row) {
    if (counted_instead()) {
        return;
    }
    settle_glow();
    RECORD_KERNEL(kKernelPlus, col, row, 0);
    if (*target_byte(col, row) >= 32) {
        return;
    }
    add_byte(col, row, 8);
    add_byte(col - 1, row, 4);
    add_byte(col + 1, row, 4);
    add_byte(col, row - 1, 4);
    add_byte(col, row + 1, 4);
}
