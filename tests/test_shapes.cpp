// Local shapes around the draw origin: lines, rectangles, boxes and dots.
#include "render/glow.h"
#include "render/shapes.h"
#include "support/render_frames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace render_frames;

namespace {

struct Segment {
    double a[3], b[3];
};

// The frame that the given world segments leave on a zero frame.
std::vector<uint8_t> segments_frame(const std::vector<Segment>& segments) {
    clear_frame();
    for (const Segment& s : segments) {
        draw_line_3d(s.a[0], s.a[1], s.a[2], s.b[0], s.b[1], s.b[2]);
    }
    std::vector<uint8_t> image = current_frame();
    clear_frame();
    return image;
}

// A view that sees the shapes of these tests from an angle, so that edges
// along every axis land on distinct pixels.
void oblique_view() {
    start_view();
    view.camera = camera_basis(-40, -30, -20, 15, 340, 0);
    view.draw_origin[0] = 10;
    view.draw_origin[1] = 5;
    view.draw_origin[2] = 150;
}

} // namespace

TEST(LocalLine, IsOffsetByTheDrawOrigin) {
    oblique_view();
    const std::vector<uint8_t> expected = segments_frame({{{7, 8, 159}, {30, -15, 130}}});
    draw_local_line(-3, 3, 9, 20, -20, -20);
    EXPECT_TRUE(same_frame(current_frame(), expected));
    EXPECT_NE(current_frame(), blank_frame());
}

TEST(LocalRectangle, PlanesAndHalfExtents) {
    // Centre C = draw origin + (2, -4, 6) = (12, 1, 156), half-extents 30, 20.
    struct Row {
        const char* name;
        uint8_t plane;
        double h1, h2;
        std::vector<Segment> segments;
    };
    // clang-format off
    const Row rows[] = {
        {"plane 0: z = Z, h1 along x, h2 along y", 0, 30, 20,
         {{{-18, -19, 156}, {42, -19, 156}}, {{42, -19, 156}, {42, 21, 156}},
          {{42, 21, 156}, {-18, 21, 156}}, {{-18, 21, 156}, {-18, -19, 156}}}},
        {"plane 1: y = Y, h1 along x, h2 along z", 1, 30, 20,
         {{{-18, 1, 176}, {42, 1, 176}}, {{42, 1, 176}, {42, 1, 136}},
          {{42, 1, 136}, {-18, 1, 136}}, {{-18, 1, 136}, {-18, 1, 176}}}},
        {"plane 2: x = X, h1 along z, h2 along y", 2, 30, 20,
         {{{12, -19, 126}, {12, -19, 186}}, {{12, -19, 186}, {12, 21, 186}},
          {{12, 21, 186}, {12, 21, 126}}, {{12, 21, 126}, {12, -19, 126}}}},
        // Zero-length edges draw nothing; the two others coincide.
        {"plane 0 with h2 = 0", 0, 30, 0,
         {{{-18, 1, 156}, {42, 1, 156}}, {{42, 1, 156}, {-18, 1, 156}}}},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        oblique_view();
        const std::vector<uint8_t> expected = segments_frame(row.segments);
        draw_local_rectangle(2, -4, 6, row.h1, row.h2, row.plane);
        EXPECT_TRUE(same_frame(current_frame(), expected));
        EXPECT_NE(current_frame(), blank_frame());
    }
}

TEST(LocalRectangle, EveryPlaneAboveOneIsTheYZPlane) {
    std::vector<std::vector<uint8_t>> frames;
    for (uint8_t plane : {0, 1, 2, 5, 255}) {
        oblique_view();
        draw_local_rectangle(2, -4, 6, 30, 20, plane);
        frames.push_back(current_frame());
    }
    EXPECT_NE(frames[0], frames[1]);
    EXPECT_NE(frames[0], frames[2]);
    EXPECT_NE(frames[1], frames[2]);
    EXPECT_TRUE(same_frame(frames[3], frames[2]));
    EXPECT_TRUE(same_frame(frames[4], frames[2]));
}

TEST(LocalBox, TwelveEdges) {
    // Centre C = (10, 5, 150) + (0, 10, 0), half-extents 20, 15, 25.
    const double x0 = -10, x1 = 30, y0 = 0, y1 = 30, z0 = 125, z1 = 175;
    // clang-format off
    const std::vector<Segment> edges = {
        {{x0, y0, z1}, {x0, y1, z1}}, {{x1, y0, z1}, {x1, y1, z1}},
        {{x1, y0, z0}, {x1, y1, z0}}, {{x0, y0, z0}, {x0, y1, z0}},
        {{x0, y0, z1}, {x1, y0, z1}}, {{x1, y0, z1}, {x1, y0, z0}},
        {{x1, y0, z0}, {x0, y0, z0}}, {{x0, y0, z0}, {x0, y0, z1}},
        {{x0, y1, z1}, {x1, y1, z1}}, {{x1, y1, z1}, {x1, y1, z0}},
        {{x1, y1, z0}, {x0, y1, z0}}, {{x0, y1, z0}, {x0, y1, z1}},
    };
    // clang-format on
    oblique_view();
    const std::vector<uint8_t> expected = segments_frame(edges);
    draw_local_box(0, 10, 0, 20, 15, 25);
    EXPECT_TRUE(same_frame(current_frame(), expected));
    EXPECT_NE(current_frame(), blank_frame());
    clear_frame();

    // A flat box: the vertical edges have no length and draw nothing, the two
    // faces coincide.
    std::vector<Segment> flat;
    for (size_t i = 4; i < 12; ++i) {
        Segment s = edges[i];
        s.a[1] = s.b[1] = 15;
        flat.push_back(s);
    }
    const std::vector<uint8_t> expected_flat = segments_frame(flat);
    draw_local_box(0, 10, 0, 20, 0, 25);
    EXPECT_TRUE(same_frame(current_frame(), expected_flat));
}

TEST(LocalBox, EdgeOrderDecidesWhereGlowSaturates) {
    // Saturated bytes take no more light, so the order of the edges shows
    // where they cross: with the frame lit to 28 everywhere, the first edge
    // through a pixel pushes it past 32 and the later ones add nothing there.
    // Seen steeply from above and to one side, the two faces cross.
    oblique_view();
    view.camera = camera_basis(50, -100, 60, 49, 24, 0);
    const double x0 = -10, x1 = 30, y0 = 0, y1 = 30, z0 = 125, z1 = 175;
    const double cx[4] = {x0, x1, x1, x0};
    const double cz[4] = {z1, z1, z0, z0};
    std::vector<Segment> vertical, lower, upper;
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        vertical.push_back({{cx[i], y0, cz[i]}, {cx[i], y1, cz[i]}});
        lower.push_back({{cx[i], y0, cz[i]}, {cx[j], y0, cz[j]}});
        upper.push_back({{cx[i], y1, cz[i]}, {cx[j], y1, cz[j]}});
    }
    auto saturated_frame = [](const std::vector<std::vector<Segment>>& groups) {
        std::memset(frame.draw_target, 28, kImageBytes);
        for (const auto& group : groups) {
            for (const Segment& s : group) {
                draw_line_3d(s.a[0], s.a[1], s.a[2], s.b[0], s.b[1], s.b[2]);
            }
        }
        return current_frame();
    };
    const std::vector<uint8_t> expected = saturated_frame({vertical, lower, upper});
    ASSERT_NE(expected, saturated_frame({upper, lower, vertical}));
    ASSERT_NE(expected, saturated_frame({vertical, upper, lower}));

    std::memset(frame.draw_target, 28, kImageBytes);
    draw_local_box(0, 10, 0, 20, 15, 25);
    EXPECT_TRUE(same_frame(current_frame(), expected));
}

TEST(LocalDot, Kernel) {
    struct Row {
        const char* name;
        double point[3]; // relative to the draw origin (0, 0, 100)
        int preset_column, preset_row;
        uint8_t preset;
        // Expected values around the projected centre (180, 115), rows top to
        // bottom, columns left to right; all zeros when nothing is drawn.
        uint8_t around[3][3];
    };
    // clang-format off
    const Row rows[] = {
        {"on a zero frame", {10, 10, 0}, 0, 0, 0, {{2, 4, 2}, {4, 8, 4}, {2, 4, 2}}},
        {"centre 31 still takes it", {10, 10, 0}, 180, 115, 31, {{2, 4, 2}, {4, 39, 4}, {2, 4, 2}}},
        {"centre 32 takes nothing", {10, 10, 0}, 180, 115, 32, {{0, 0, 0}, {0, 32, 0}, {0, 0, 0}}},
        // Each byte wraps on its own: no carry into the centre.
        {"left neighbour 254 wraps alone", {10, 10, 0}, 179, 115, 254, {{2, 4, 2}, {2, 8, 4}, {2, 4, 2}}},
        {"behind the near distance", {10, 10, -99.5}, 0, 0, 0, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        {"outside the window", {80, 10, 0}, 0, 0, 0, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start_view();
        view.draw_origin[2] = 100;
        view.blast_countdown = 10; // dots are never displaced
        set(row.preset_column, row.preset_row, row.preset);
        std::vector<uint8_t> expected = blank_frame();
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                expected[(114 + r) * kScreenWidth + 179 + c] = row.around[r][c];
            }
        }
        if (row.preset_column != 0) {
            // Outside the 3 x 3 block the preset byte keeps its value.
            const int dc = row.preset_column - 179, dr = row.preset_row - 114;
            if (dc < 0 || dc > 2 || dr < 0 || dr > 2) {
                expected[row.preset_row * kScreenWidth + row.preset_column] = row.preset;
            }
        }
        draw_local_dot(row.point[0], row.point[1], row.point[2]);
        EXPECT_TRUE(same_frame(current_frame(), expected));
    }
}
