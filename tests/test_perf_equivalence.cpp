// Fast paths that must give exactly what the plain rules give: the glow line
// inside the image against a point-by-point rasteriser written from the
// rules, and the clock's tick count against 128-bit arithmetic.
#include "driver/platform.h"
#include "driver/program.h"
#include "render/glow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// One row of the kernel, as the rules have it: left and middle byte as one
// little-endian 16-bit addition, the right byte alone; only bytes of the
// image are touched (a row on the image's edge loses its outside part).
void reference_row(uint8_t* image, int row, int column, int side, int middle) {
    if (row < 0 || row >= kScreenHeight) {
        return;
    }
    const int at = row * kScreenWidth + column;
    if (at - 1 >= 0 && at < kImageBytes) {
        const int sum = (image[at - 1] | image[at] << 8) + (side | middle << 8);
        image[at - 1] = static_cast<uint8_t>(sum & 0xFF);
        image[at] = static_cast<uint8_t>((sum >> 8) & 0xFF);
    } else if (at >= 0 && at < kImageBytes) {
        image[at] = static_cast<uint8_t>(image[at] + middle);
    }
    if (at + 1 >= 0 && at + 1 < kImageBytes) {
        image[at + 1] = static_cast<uint8_t>(image[at + 1] + side);
    }
}

void reference_kernel(uint8_t* image, int column, int row) {
    if (row < 0 || row >= kScreenHeight || column < 0 || column >= kScreenWidth ||
        image[row * kScreenWidth + column] >= 32) {
        return;
    }
    reference_row(image, row, column, 2, 4);
    reference_row(image, row + 1, column, 1, 2);
    reference_row(image, row - 1, column, 1, 2);
}

// The line in 16.16 fixed point, point by point.
void reference_line(uint8_t* image, int x1, int y1, int x2, int y2) {
    if (x1 == x2) {
        for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y) {
            reference_kernel(image, x1, y);
        }
        return;
    }
    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int dx = x2 - x1;
    const int dy = y2 - y1;
    const int n = std::max(dx, std::abs(dy)) + 1;
    const int step_x = dx * 65536 / n;
    const int step_y = dy * 65536 / n;
    int fx = x1 * 65536;
    int fy = y1 * 65536;
    do {
        reference_kernel(image, fx >> 16, fy >> 16);
        fx += step_x;
        fy += step_y;
    } while (fx < x2 * 65536);
}

} // namespace

// Lines anywhere on the image (inside, touching the border, short, long,
// vertical) over bytes near the threshold of 32 and near the wrap at 256.
TEST(PerfEquivalence, GlowLinesAddExactlyWhatThePointByPointRulesAdd) {
    reset_program_state();
    std::mt19937 random(7);
    std::vector<uint8_t> expected(kImageBytes);
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (int i = 0; i < kImageBytes; ++i) {
            const uint32_t r = random();
            frame.offscreen_image[i] = static_cast<uint8_t>(
                r % 4 == 0 ? 250 + (r >> 8) % 6 : r % 4 == 1 ? 26 + (r >> 8) % 10 : (r >> 8) % 24);
        }
        std::memcpy(expected.data(), frame.offscreen_image, kImageBytes);
        for (int k = 0; k < 40; ++k) {
            int x1 = static_cast<int>(random() % kScreenWidth);
            int y1 = static_cast<int>(random() % kScreenHeight);
            int x2 = static_cast<int>(random() % kScreenWidth);
            int y2 = static_cast<int>(random() % kScreenHeight);
            switch (random() % 4) {
            case 0: // short
                x2 = std::clamp(x1 + static_cast<int>(random() % 7) - 3, 0, kScreenWidth - 1);
                y2 = std::clamp(y1 + static_cast<int>(random() % 7) - 3, 0, kScreenHeight - 1);
                break;
            case 1: // vertical
                x2 = x1;
                break;
            default:
                break;
            }
            glow_line(x1, y1, x2, y2);
            reference_line(expected.data(), x1, y1, x2, y2);
        }
        ASSERT_EQ(std::memcmp(expected.data(), frame.offscreen_image, kImageBytes), 0);
    }
}

TEST(PerfEquivalence, TickCountAgreesWithWideArithmetic) {
    auto wide = [](uint64_t ns) {
        return static_cast<uint64_t>((static_cast<unsigned __int128>(ns) * 1193182u) /
                                     (static_cast<unsigned __int128>(65536u) * 1000000000u));
    };
    std::vector<uint64_t> values = {0, 1, 54925438, 54925439, 999999999, 1000000000,
                                    86400000000000ull, 1ull << 63, ~0ull, ~0ull - 1};
    // Both sides of many tick boundaries, early and after years of uptime.
    for (uint64_t t : {1ull, 2ull, 18ull, 65535ull, 65536ull, 1000003ull, 2000000000ull}) {
        const uint64_t at = ns_from_ticks(t);
        values.push_back(at - 1);
        values.push_back(at);
        values.push_back(at + 1);
    }
    std::mt19937_64 random(11);
    for (int i = 0; i < 100000; ++i) {
        values.push_back(random() >> (random() % 64));
    }
    for (uint64_t ns : values) {
        ASSERT_EQ(ticks_from_ns(ns), wide(ns)) << ns;
    }
}
