// Fast paths that must give exactly what the plain rules give: the glow line,
// alone and paired with others in a batch, against a point-by-point
// rasteriser written from the rules, and the clock's tick count against
// 128-bit arithmetic.
#include "render/layer_state.h"
#include "platform/platform.h"
#include "render/glow.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The points the rules' 16.16 stepping visits, in order.
std::vector<std::pair<int, int>> reference_points(int x1, int y1, int x2, int y2) {
    std::vector<std::pair<int, int>> points;
    if (x1 == x2) {
        for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y) {
            points.emplace_back(x1, y);
        }
        return points;
    }
    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int n = std::max(x2 - x1, std::abs(y2 - y1)) + 1;
    const int step_x = (x2 - x1) * 65536 / n;
    const int step_y = (y2 - y1) * 65536 / n;
    int fx = x1 * 65536;
    int fy = y1 * 65536;
    do {
        points.emplace_back(fx >> 16, fy >> 16);
        fx += step_x;
        fy += step_y;
    } while (fx < x2 * 65536);
    return points;
}

// The line in 16.16 fixed point, point by point.
void reference_line(uint8_t* image, int x1, int y1, int x2, int y2) {
    for (const auto& p : reference_points(x1, y1, x2, y2)) {
        reference_kernel(image, p.first, p.second);
    }
}

// Images with many bytes just below and above the centre threshold of 32 and
// near the wrap at 256, where the order of additions shows.
void fill_sensitive(uint8_t* image, std::mt19937& random) {
    for (int i = 0; i < kImageBytes; ++i) {
        const uint32_t r = random();
        image[i] = static_cast<uint8_t>(r % 4 == 0   ? 250 + (r >> 8) % 6
                                        : r % 4 == 1 ? 26 + (r >> 8) % 10
                                                     : (r >> 8) % 24);
    }
}

int random_in(std::mt19937& random, int lo, int hi) {
    return lo + static_cast<int>(random() % static_cast<uint32_t>(hi - lo + 1));
}

// Lines inside columns 1..318 and rows 1..198 that meet the line before them
// in every way that matters for their order: through one shared point (as
// the spokes of a burst), along it one pixel off, the same line again, the
// same line backwards, crossing it anywhere, or far from it.
struct Segment {
    int x1, y1, x2, y2;
};
Segment meeting_segment(std::mt19937& random, const Segment& before) {
    Segment s{random_in(random, 1, 318), random_in(random, 1, 198), random_in(random, 1, 318),
              random_in(random, 1, 198)};
    switch (random() % 7) {
    case 0: { // through a point of the line before
        const auto points = reference_points(before.x1, before.y1, before.x2, before.y2);
        const auto p = points[random() % points.size()];
        s.x1 = std::clamp(2 * p.first - s.x2, 1, 318);
        s.y1 = std::clamp(2 * p.second - s.y2, 1, 198);
        break;
    }
    case 1: // alongside, one pixel off
        s = {before.x1, std::clamp(before.y1 + 1, 1, 198), before.x2,
             std::clamp(before.y2 + 1, 1, 198)};
        break;
    case 2:
        s = before;
        break;
    case 3:
        s = {before.x2, before.y2, before.x1, before.y1};
        break;
    case 4: // vertical
        s.x2 = s.x1;
        break;
    default:
        break;
    }
    return s;
}

} // namespace

TEST(PerfEquivalence, LineStepsVisitTheRulesPoints) {
    for (int dx = 0; dx <= 317; ++dx) {
        for (int dy = -197; dy <= 197; ++dy) {
            const int x1 = 1, y1 = dy < 0 ? 198 : 1;
            const auto points = reference_points(x1, y1, x1 + dx, y1 + dy);
            const LineSteps s = line_steps(x1, y1, x1 + dx, y1 + dy);
            ASSERT_EQ(s.count, static_cast<int>(points.size())) << dx << "," << dy;
            for (int i : {0, s.count / 2, s.count - 1}) {
                ASSERT_EQ((s.fx + i * s.sx) >> 16, points[i].first) << dx << "," << dy;
                ASSERT_EQ((s.fy + i * s.sy) >> 16, points[i].second) << dx << "," << dy;
            }
        }
    }
}

// The lead is never less than the largest i - j over kernels a_i, b_j that
// share a byte (centres at most two apart both ways), found by trying all
// pairs.
TEST(PerfEquivalence, PairLeadCoversEveryMeetingOfTheTwoLines) {
    std::mt19937 random(23);
    Segment a{20, 30, 250, 170};
    int meeting_pairs = 0;
    for (int round = 0; round < 3000; ++round) {
        const Segment b = meeting_segment(random, a);
        const auto pa = reference_points(a.x1, a.y1, a.x2, a.y2);
        const auto pb = reference_points(b.x1, b.y1, b.x2, b.y2);
        int largest = 0;
        bool meet = false;
        for (int i = 0; i < static_cast<int>(pa.size()); ++i) {
            for (int j = 0; j < static_cast<int>(pb.size()); ++j) {
                if (std::abs(pa[i].first - pb[j].first) <= 2 &&
                    std::abs(pa[i].second - pb[j].second) <= 2) {
                    largest = std::max(largest, i - j);
                    meet = true;
                }
            }
        }
        meeting_pairs += meet;
        const int lead =
            pair_lead(line_steps(a.x1, a.y1, a.x2, a.y2), line_steps(b.x1, b.y1, b.x2, b.y2));
        ASSERT_GE(lead, largest) << a.x1 << "," << a.y1 << "-" << a.x2 << "," << a.y2 << " then "
                                 << b.x1 << "," << b.y1 << "-" << b.x2 << "," << b.y2;
        ASSERT_LE(lead, static_cast<int>(pa.size()));
        a = b;
    }
    EXPECT_GT(meeting_pairs, 1000);
}

// Inside a batch, lines are held back and drawn two at a time; the image
// must be what drawing them one after the other gives, with kernels, lines
// over the border and a change of draw target in between.
TEST(PerfEquivalence, LinesInABatchAddWhatTheyAddOneAfterAnother) {
    reset_render_layer();
    std::mt19937 random(31);
    std::vector<uint8_t> expected(kImageBytes);
    std::vector<uint8_t> expected_screen(kImageBytes);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fill_sensitive(frame.offscreen_image, random);
        fill_sensitive(frame.screen_image, random);
        std::memcpy(expected.data(), frame.offscreen_image, kImageBytes);
        std::memcpy(expected_screen.data(), frame.screen_image, kImageBytes);
        {
            GlowBatch batch;
            Segment s{random_in(random, 1, 318), random_in(random, 1, 198),
                      random_in(random, 1, 318), random_in(random, 1, 198)};
            for (int k = 0; k < 30; ++k) {
                s = meeting_segment(random, s);
                switch (random() % 12) {
                case 0: { // a kernel on the line just drawn
                    glow_kernel(s.x1, s.y1);
                    reference_kernel(expected.data(), s.x1, s.y1);
                    break;
                }
                case 1: // reaching the border: drawn at once
                    glow_line(0, s.y1, s.x2, s.y2);
                    reference_line(expected.data(), 0, s.y1, s.x2, s.y2);
                    break;
                case 2: { // a line into the other image
                    frame.draw_target = frame.screen_image;
                    glow_line(s.x1, s.y1, s.x2, s.y2);
                    reference_line(expected_screen.data(), s.x1, s.y1, s.x2, s.y2);
                    frame.draw_target = frame.offscreen_image;
                    break;
                }
                default:
                    glow_line(s.x1, s.y1, s.x2, s.y2);
                    reference_line(expected.data(), s.x1, s.y1, s.x2, s.y2);
                    break;
                }
            }
        }
        ASSERT_EQ(std::memcmp(expected.data(), frame.offscreen_image, kImageBytes), 0);
        ASSERT_EQ(std::memcmp(expected_screen.data(), frame.screen_image, kImageBytes), 0);
    }
}

// Lines anywhere on the image (inside, touching the border, short, long,
// vertical) over bytes near the threshold of 32 and near the wrap at 256.
TEST(PerfEquivalence, GlowLinesAddExactlyWhatThePointByPointRulesAdd) {
    reset_render_layer();
    std::mt19937 random(7);
    std::vector<uint8_t> expected(kImageBytes);
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fill_sensitive(frame.offscreen_image, random);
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
    std::vector<uint64_t> values = {0,         1,          54925438,          54925439,
                                    999999999, 1000000000, 86400000000000ull, 1ull << 63,
                                    ~0ull,     ~0ull - 1};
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
