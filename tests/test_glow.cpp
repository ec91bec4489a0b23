// The glow rasteriser (kernel, 16.16 stepping) and the clipped 3D line.
#include "render/draw_tally.h"
#include "render/glow.h"
#include "render/kernels.h"
#include "support/render_frames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

using namespace render_frames;

namespace {

// The frame a list of kernel applications leaves on a zero frame, added byte
// by byte (no byte gets near 256 in these cases, so carries never matter).
std::vector<uint8_t> kernels_at(const std::vector<std::pair<int, int>>& centres) {
    static const int kWeights[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};
    std::vector<uint8_t> image(kImageBytes, 0);
    for (const auto& c : centres) {
        for (int dr = -1; dr <= 1; ++dr) {
            for (int dc = -1; dc <= 1; ++dc) {
                image[(c.second + dr) * kScreenWidth + c.first + dc] += kWeights[dr + 1][dc + 1];
            }
        }
    }
    return image;
}

// The frame that one direct glow_line call leaves on a zero frame.
std::vector<uint8_t> glow_line_frame(int x1, int y1, int x2, int y2) {
    clear_frame();
    glow_line(x1, y1, x2, y2);
    std::vector<uint8_t> image = current_frame();
    clear_frame();
    return image;
}

} // namespace

TEST(GlowLine, KernelApplicationsOfWorkedLines) {
    struct Row {
        const char* name;
        int x1, y1, x2, y2;
        std::vector<std::pair<int, int>> centres;
    };
    // clang-format off
    const std::vector<std::pair<int, int>> horizontal = {
        {10, 50}, {10, 50}, {11, 50}, {12, 50}, {13, 50}, {14, 50},
        {15, 50}, {16, 50}, {17, 50}, {18, 50}, {19, 50}, {19, 50}};
    const Row rows[] = {
        {"horizontal, left to right", 10, 50, 20, 50, horizontal},
        {"horizontal, right to left", 20, 50, 10, 50, horizontal},
        {"steep, downward", 10, 50, 12, 58,
         {{10, 50}, {10, 50}, {10, 51}, {10, 52}, {10, 53},
          {11, 54}, {11, 55}, {11, 56}, {11, 57}, {11, 57}}},
        // The negative step leaves row 58 at once: the first point only once.
        {"steep, upward", 10, 58, 12, 50,
         {{10, 58}, {10, 57}, {10, 56}, {10, 55}, {10, 54},
          {11, 53}, {11, 52}, {11, 51}, {11, 50}, {11, 50}}},
        {"vertical, downward", 10, 50, 10, 53, {{10, 50}, {10, 51}, {10, 52}, {10, 53}}},
        {"vertical, upward", 10, 53, 10, 50, {{10, 50}, {10, 51}, {10, 52}, {10, 53}}},
        {"single point", 40, 40, 40, 40, {{40, 40}}},
        {"one column apart", 40, 40, 41, 40, {{40, 40}, {40, 40}}},
        // Steps of exactly 3/4 pixel: X reaches 103 after four points.
        {"diagonal", 100, 100, 103, 103, {{100, 100}, {100, 100}, {101, 101}, {102, 102}}},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reset_render_layer();
        glow_line(row.x1, row.y1, row.x2, row.y2);
        EXPECT_TRUE(same_frame(current_frame(), kernels_at(row.centres)));
    }
}

TEST(GlowLine, DrawsIntoTheDrawTarget) {
    reset_render_layer();
    frame.draw_target = frame.screen_image;
    glow_line(10, 50, 10, 52);
    EXPECT_TRUE(same_frame(current_frame(), kernels_at({{10, 50}, {10, 51}, {10, 52}})));
    EXPECT_TRUE(
        same_frame(std::vector<uint8_t>(frame.offscreen_image, frame.offscreen_image + kImageBytes),
                   blank_frame()));
}

TEST(GlowKernel, PatternDoublingAndSaturation) {
    reset_render_layer();
    glow_kernel(100, 60);
    EXPECT_TRUE(same_frame(current_frame(), kernels_at({{100, 60}})));
    EXPECT_EQ(at(100, 60), 4);
    EXPECT_EQ(at(99, 60), 2);
    EXPECT_EQ(at(100, 59), 2);
    EXPECT_EQ(at(101, 61), 1);

    glow_kernel(100, 60);
    EXPECT_TRUE(same_frame(current_frame(), kernels_at({{100, 60}, {100, 60}})));
    EXPECT_EQ(at(100, 60), 8);
    EXPECT_EQ(at(101, 60), 4);
    EXPECT_EQ(at(99, 61), 2);

    // The centre test is made on the centre byte before the additions.
    struct Row {
        const char* name;
        uint8_t centre;
        bool applied;
    };
    const Row rows[] = {
        {"centre 31", 31, true}, {"centre 32", 32, false}, {"centre 200", 200, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reset_render_layer();
        set(50, 50, row.centre);
        std::vector<uint8_t> before = current_frame();
        glow_kernel(50, 50);
        if (row.applied) {
            std::vector<uint8_t> expected = kernels_at({{50, 50}});
            expected[50 * kScreenWidth + 50] = static_cast<uint8_t>(row.centre + 4);
            EXPECT_TRUE(same_frame(current_frame(), expected));
        } else {
            EXPECT_TRUE(same_frame(current_frame(), before));
        }
    }
}

TEST(GlowKernel, CarryPassesFromLeftToMiddleOnly) {
    struct Row {
        const char* name;
        int column, row; // the byte preset to 255
        // Expected bytes after one kernel at (50, 50): (column, row, value).
        std::vector<std::tuple<int, int, int>> expect;
    };
    const Row rows[] = {
        // 255 + 2 wraps to 1 and carries one into the centre.
        {"left of the centre row", 49, 50, {{49, 50, 1}, {50, 50, 5}, {51, 50, 2}}},
        // 255 + 1 wraps to 0 and carries one into the middle of the row above.
        {"left of the row above", 49, 49, {{49, 49, 0}, {50, 49, 3}, {51, 49, 1}}},
        {"left of the row below", 49, 51, {{49, 51, 0}, {50, 51, 3}, {51, 51, 1}}},
        // A middle byte's carry is lost: the right byte gets its own +1 only.
        {"middle of the row below", 50, 51, {{49, 51, 1}, {50, 51, 1}, {51, 51, 1}, {52, 51, 0}}},
        // The right byte is added alone and its carry goes nowhere.
        {"right of the centre row", 51, 50, {{50, 50, 4}, {51, 50, 1}, {52, 50, 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reset_render_layer();
        set(row.column, row.row, 255);
        glow_kernel(50, 50);
        for (const auto& e : row.expect) {
            EXPECT_EQ(at(std::get<0>(e), std::get<1>(e)), std::get<2>(e))
                << "at " << std::get<0>(e) << "," << std::get<1>(e);
        }
    }
}

TEST(DrawLine3d, EndsInTheExpectedGlowLine) {
    struct Row {
        const char* name;
        double near_distance;
        double a[3], b[3];
        int x1, y1, x2, y2; // the glow_line call expected
    };
    const Row rows[] = {
        // Both ends far outside, clipped to the two side borders.
        {"clipped at both sides", 1.0, {-1000, 0, 100}, {1000, 0, 100}, 317, 100, 3, 100},
        // Cut at depth 1 (column offset 400), then clipped at the right.
        {"cut at the near distance", 1.0, {2, 0, -10}, {2, 0, 10}, 200, 100, 317, 100},
        // The clip truncates toward zero: -1.18 becomes -1, 1.33 becomes 1.
        {"diagonal across the view", 1.0, {-1000, -10, 100}, {1000, 10, 100}, 317, 101, 3, 99},
        {"inside the window", 1.0, {-10, -20, 100}, {30, 40, 200}, 190, 130, 140, 70},
        {"first end clipped at the top", 1.0, {0, -200, 100}, {10, 0, 100}, 180, 100, 173, 3},
        {"second end clipped at the bottom", 1.0, {0, 0, 100}, {10, 200, 100}, 166, 197, 160, 100},
        // A depth step of at most 0.01 is not interpolated: the end keeps its
        // own sx and is divided by the near distance.
        {"near cut within the epsilon", 10.0, {0, 0, 10}, {5, 0, 9.995}, 260, 100, 160, 100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start_view();
        view.near_distance = row.near_distance;
        const std::vector<uint8_t> expected = glow_line_frame(row.x1, row.y1, row.x2, row.y2);
        draw_line_3d(row.a[0], row.a[1], row.a[2], row.b[0], row.b[1], row.b[2]);
        EXPECT_TRUE(same_frame(current_frame(), expected));
        EXPECT_NE(current_frame(), blank_frame());
    }
}

TEST(DrawLine3d, DrawsNothing) {
    struct Row {
        const char* name;
        double a[3], b[3];
    };
    const Row rows[] = {
        {"both ends behind the near distance", {-5, 0, 0.5}, {5, 3, -20}},
        {"both ends project to one pixel", {0, 0, 100}, {0.1, 0.1, 100}},
        // Parallel to a border outside the window: no clip step moves them,
        // the final range test rejects them.
        {"parallel to the right border, beyond it", {500, -10, 100}, {500, 10, 100}},
        {"parallel to the left border, beyond it", {-500, 10, 100}, {-500, -10, 100}},
        {"parallel to the top border, above it", {-10, -200, 100}, {10, -200, 100}},
        {"parallel to the bottom border, below it", {10, 200, 100}, {-10, 200, 100}},
        {"wholly above the window", {-50, -300, 100}, {50, -400, 100}},
        {"beyond the top-right corner", {300, -200, 100}, {400, -150, 100}},
        {"a coordinate that is not a number", {0, 0, 100}, {NAN, 10, 100}},
        {"an infinite coordinate", {0, 0, 100}, {INFINITY, 10, 100}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start_view();
        draw_line_3d(row.a[0], row.a[1], row.a[2], row.b[0], row.b[1], row.b[2]);
        EXPECT_TRUE(same_frame(current_frame(), blank_frame()));
    }
}

// While the draw tally counts, draw_line_3d draws nothing and counts the
// segment and the kernel applications drawing it would make: on a zero
// frame each application inside the image adds 16 (1 + 2 + 1 / 2 + 4 + 2 /
// 1 + 2 + 1), so the frame drawn for real adds up to 16 times the count.
TEST(DrawLine3d, CountingAddsUpWhatDrawingWould) {
    struct Row {
        const char* name;
        double a[3], b[3];
    };
    const Row rows[] = {
        {"inside the window", {-10, -20, 100}, {30, 40, 200}},
        {"clipped at both sides", {-1000, 0, 100}, {1000, 0, 100}},
        {"cut at the near distance", {2, 0, -10}, {2, 0, 10}},
        {"steep", {0, -200, 100}, {10, 0, 100}},
        {"both ends behind the near distance", {-5, 0, 0.5}, {5, 3, -20}},
        {"both ends project to one pixel", {0, 0, 100}, {0.1, 0.1, 100}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start_view();
        draw_line_3d(row.a[0], row.a[1], row.a[2], row.b[0], row.b[1], row.b[2]);
        long sum = 0;
        for (const uint8_t b : current_frame()) {
            sum += b;
        }
        clear_frame();
        draw_tally.counting = true;
        draw_line_3d(row.a[0], row.a[1], row.a[2], row.b[0], row.b[1], row.b[2]);
        EXPECT_TRUE(same_frame(current_frame(), blank_frame()));
        EXPECT_EQ(draw_tally.segments, 1);
        EXPECT_EQ(draw_tally.dots, 0);
        EXPECT_EQ(sum % 16, 0);
        EXPECT_EQ(draw_tally.points, sum / 16);
    }
    // The plus and dot kernels are one point each.
    start_view();
    draw_tally.counting = true;
    plus_kernel(50, 50);
    dot_kernel(60, 60);
    EXPECT_TRUE(same_frame(current_frame(), blank_frame()));
    EXPECT_EQ(draw_tally.dots, 2);
    EXPECT_EQ(draw_tally.points, 2);
    EXPECT_EQ(draw_tally.segments, 0);
}

TEST(DrawLine3d, FarOffEndsAreClippedWithoutWrapping) {
    // An end at grazing depth has a screen offset far beyond 32 bits; it is
    // still clipped onto the border along the segment.
    start_view();
    const std::vector<uint8_t> expected = glow_line_frame(317, 100, 160, 100);
    draw_line_3d(0, 0, 100, 1.0e12, 0, 1.0);
    EXPECT_TRUE(same_frame(current_frame(), expected));
}

TEST(DrawLine3d, BlastMovesSegmentsAwayFromTheDrawOrigin) {
    struct Row {
        const char* name;
        int8_t countdown;
        double origin[3];
        double shift[3]; // where the same segment lands without a countdown
    };
    const Row rows[] = {
        {"countdown 100: k is 0", 100, {0, 0, 100}, {0, 0, 0}},
        // k = 0.9: the midpoint (10, 0, 100) lies 10 units right of the origin.
        {"countdown 10: k is 0.9", 10, {0, 0, 100}, {9, 0, 0}},
        {"countdown 10, origin above", 10, {10, -20, 100}, {0, 18, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start_view();
        draw_line_3d(10 + row.shift[0], -5 + row.shift[1], 100 + row.shift[2], 10 + row.shift[0],
                     5 + row.shift[1], 100 + row.shift[2]);
        const std::vector<uint8_t> expected = current_frame();
        clear_frame();

        view.blast_countdown = row.countdown;
        for (int i = 0; i < 3; ++i) {
            view.draw_origin[i] = row.origin[i];
        }
        draw_line_3d(10, -5, 100, 10, 5, 100);
        EXPECT_TRUE(same_frame(current_frame(), expected));
    }
}
