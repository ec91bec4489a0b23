// The planar curves: how many chords, lines and dots each draws at a level,
// where its vertices lie, which planes it accepts, and what it does with
// steps that are zero, negative, below one degree or beyond the tables.
#include "deflang/layer_state.h"
#include "base/exit.h"
#include "deflang/curves.h"
#include "deflang/interpreter.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"
#include "render/view.h"
#include "support/element_drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using element_drawing::Counts;
using element_drawing::Draw;
using element_drawing::item;

ElementArgs args(std::vector<double> p, int m = 1) {
    return element_drawing::args(p, 12, 4, m);
}

// The drawing origin, in front of the viewer.
constexpr double kOrigin[3] = {0, 0, 500};

void start() {
    element_drawing::start(kOrigin);
}

Counts draw_and_count(Draw draw, const ElementArgs& a) {
    return element_drawing::count_drawn(draw, a, kOrigin);
}

// Exit code of the draw, -1 when it returns.
int exit_code(Draw draw, const ElementArgs& a) {
    start();
    return element_drawing::exit_code_of(draw, a);
}

} // namespace

TEST(Curves, SegmentAndDotCounts) {
    struct Row {
        const char* name;
        Draw draw;
        ElementArgs a;
        size_t lines;
        size_t dots;
    };
    const Row rows[] = {
        // SPIRAL: x, y, z, growth, plane, step.
        {"spiral step 10", draw_spiral, args({0, 0, 0, 1, 0, 10}), 107, 0},
        {"spiral step 10 at level 1", draw_spiral, args({0, 0, 0, 1, 0, 10}, 2), 53, 0},
        {"spiral plane 1.5 is plane 1", draw_spiral, args({0, 0, 0, 1, 1.5, 10}), 107, 0},
        {"spiral plane 3 draws nothing", draw_spiral, args({0, 0, 0, 1, 3, 10}), 0, 0},
        {"spiral step 400", draw_spiral, args({0, 0, 0, 1, 0, 400}), 2, 0},
        {"spiral step 719", draw_spiral, args({0, 0, 0, 1, 0, 719}), 1, 0},
        {"spiral step 720 would leave the tables", draw_spiral, args({0, 0, 0, 1, 0, 720}), 0, 0},
        {"spiral step 200 at level 3 would leave them too", draw_spiral,
         args({0, 0, 0, 1, 0, 200}, 4), 0, 0},
        {"negative spiral step", draw_spiral, args({0, 0, 0, 1, 0, -10}), 0, 0},
        {"spiral step below one degree walks by one", draw_spiral, args({0, 0, 0, 1, 0, 0.4}), 1079,
         0},
        {"spiral step -0.4 draws nothing", draw_spiral, args({0, 0, 0, 1, 0, -0.4}), 0, 0},
        // GRID: x, y, z, s1, s2, count, plane.
        {"grid 4 at level 0", draw_grid, args({0, 0, 0, 10, 10, 4, 0}), 10, 0},
        {"grid 4 at level 1", draw_grid, args({0, 0, 0, 10, 10, 4, 0}, 2), 10, 0},
        {"grid 4 at level 2", draw_grid, args({0, 0, 0, 10, 10, 4, 0}, 3), 6, 0},
        {"grid 4 at level 3", draw_grid, args({0, 0, 0, 10, 10, 4, 0}, 4), 4, 0},
        {"grid 1 at level 3", draw_grid, args({0, 0, 0, 10, 10, 1, 0}, 4), 4, 0},
        {"grid count 4.9 is 4", draw_grid, args({0, 0, 0, 10, 10, 4.9, 2.5}), 10, 0},
        {"grid plane -1 draws nothing", draw_grid, args({0, 0, 0, 10, 10, 4, -1}), 0, 0},
        // DOTTEDELLIPSE: x, y, z, a, b, plane, step.
        {"dotted ellipse step 100 is 90", draw_dotted_ellipse, args({0, 0, 0, 5, 5, 0, 100}), 0, 4},
        {"dotted ellipse step 7.5", draw_dotted_ellipse, args({0, 0, 0, 5, 5, 1, 7.5}), 0, 52},
        {"dotted ellipse step 30 at level 1", draw_dotted_ellipse, args({0, 0, 0, 5, 5, 2, 30}, 2),
         0, 6},
        {"dotted ellipse plane 1.5 draws nothing", draw_dotted_ellipse,
         args({0, 0, 0, 5, 5, 1.5, 10}), 0, 0},
        {"dotted ellipse step 0.25 walks by one", draw_dotted_ellipse,
         args({0, 0, 0, 5, 5, 0, 0.25}), 0, 360},
        // WAVE: x, y, z, advance, amplitude, plane, step.
        {"wave step 10", draw_wave, args({0, 0, 0, 1, 5, 0, 10}), 36, 0},
        {"wave step 7.5", draw_wave, args({0, 0, 0, 1, 5, 0, 7.5}), 51, 0},
        {"wave step 10 at level 3", draw_wave, args({0, 0, 0, 1, 5, 0, 10}, 4), 9, 0},
        {"wave step 200 is 90", draw_wave, args({0, 0, 0, 1, 5, 0, 200}), 4, 0},
        {"wave plane 1.5 is plane 1", draw_wave, args({0, 0, 0, 1, 5, 1.5, 10}), 36, 0},
        {"wave plane 3 draws nothing", draw_wave, args({0, 0, 0, 1, 5, 3, 10}), 0, 0},
        {"wave step 0.5 walks by one", draw_wave, args({0, 0, 0, 1, 5, 0, 0.5}), 360, 0},
        // ELLIPSE: x, y, z, a, b, plane, step.
        {"ellipse step 7.5", draw_ellipse, args({0, 0, 0, 5, 5, 0, 7.5}), 52, 0},
        {"ellipse step 100 is a square", draw_ellipse, args({0, 0, 0, 5, 5, 2, 100}), 4, 0},
        {"ellipse step 10 at level 2", draw_ellipse, args({0, 0, 0, 5, 5, 1, 10}, 3), 12, 0},
        {"ellipse plane 1.5 draws nothing", draw_ellipse, args({0, 0, 0, 5, 5, 1.5, 10}), 0, 0},
        {"ellipse step 0.9 walks by one", draw_ellipse, args({0, 0, 0, 5, 5, 0, 0.9}), 360, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Counts c = draw_and_count(row.draw, row.a);
        EXPECT_EQ(c.lines, row.lines);
        EXPECT_EQ(c.dots, row.dots);
    }
}

TEST(Curves, ZeroOrNegativeStepsEndTheProgram) {
    struct Row {
        const char* name;
        Draw draw;
        ElementArgs a;
        int code;
    };
    const Row rows[] = {
        {"spiral step 0", draw_spiral, args({0, 0, 0, 1, 0, 0}), 1},
        {"grid count 0.5", draw_grid, args({0, 0, 0, 10, 10, 0.5, 0}), 1},
        {"grid count -3", draw_grid, args({0, 0, 0, 10, 10, -3, 0}), 1},
        // A count with no whole-number value would never finish its lines.
        {"grid count 1e30", draw_grid, args({0, 0, 0, 10, 10, 1e30, 0}), 1},
        {"grid count infinite at level 2", draw_grid, args({0, 0, 0, 10, 10, HUGE_VAL, 0}, 3), 1},
        {"dotted ellipse step 0", draw_dotted_ellipse, args({0, 0, 0, 5, 5, 0, 0}), 1},
        {"wave step -1", draw_wave, args({0, 0, 0, 1, 5, 0, -1}), 1},
        {"ellipse step 0", draw_ellipse, args({0, 0, 0, 5, 5, 0, 0}), 1},
        // The step is tested before the plane.
        {"ellipse step 0 in no plane", draw_ellipse, args({0, 0, 0, 5, 5, 7, 0}), 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(exit_code(row.draw, row.a), row.code);
        EXPECT_EQ(scripted::output(),
                  "In pixel type 12, element nr. 5, has been specified"
                  "\na parameter which value is 0, invalid in that circumstance.\n");
        EXPECT_TRUE(element_trace.items.empty());
    }
}

TEST(Curves, SpiralChords) {
    // Step 10, growth 3 in plane 0 around (1, 2, 3).
    draw_and_count(draw_spiral, args({1, 2, 3, 3, 0, 10}));
    ASSERT_EQ(element_trace.items.size(), 107u);
    // The first chord has radius 0.
    EXPECT_EQ(item(0).v[0], 1.0);
    EXPECT_EQ(item(0).v[3], 1.0);
    EXPECT_EQ(item(0).v[4], 2.0);
    // Chord k runs from angle 10 (k + 1) back to 10 k on radius 3 k.
    const int k = 40; // from 410 - 360 = 50 back to 40 degrees
    EXPECT_DOUBLE_EQ(item(k).v[0], 1 + 3.0 * k * trig.cos[50]);
    EXPECT_DOUBLE_EQ(item(k).v[1], 2 + 3.0 * k * trig.sin[50]);
    EXPECT_DOUBLE_EQ(item(k).v[3], 1 + 3.0 * k * trig.cos[40]);
    EXPECT_EQ(item(k).v[2], 3.0);

    // At level 1 the chords are 20 degrees long and the radius grows twice
    // as fast, so the radius at a given angle stays.
    draw_and_count(draw_spiral, args({0, 0, 0, 3, 2, 10}, 2));
    ASSERT_EQ(element_trace.items.size(), 53u);
    const int j = 20; // from 420 - 360 = 60 back to 40 degrees, radius 120
    EXPECT_EQ(item(j).v[0], 0.0) << "plane 2 keeps x";
    EXPECT_DOUBLE_EQ(item(j).v[1], 120.0 * trig.cos[60]);
    EXPECT_DOUBLE_EQ(item(j).v[2], 120.0 * trig.sin[60]);
    EXPECT_DOUBLE_EQ(item(j).v[4], 120.0 * trig.cos[40]);
}

TEST(Curves, GridLines) {
    struct Row {
        const char* name;
        int m;
        size_t per_family;
        double spacing;
    };
    const Row rows[] = {
        {"level 0", 1, 5, 10},
        {"level 1", 2, 5, 10},
        {"level 2", 3, 3, 20},
        {"level 3", 4, 2, 30},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Count 4, spacings 10 in plane 0 around (100, 200, 7).
        draw_and_count(draw_grid, args({100, 200, 7, 10, 10, 4, 0}, row.m));
        ASSERT_EQ(element_trace.items.size(), 2 * row.per_family);
        for (size_t i = 0; i < row.per_family; ++i) {
            // First family: lines along y at x = 80 + i s, from y = 180 to 220.
            const TraceItem& a = item(i);
            EXPECT_DOUBLE_EQ(a.v[0], 80 + i * row.spacing);
            EXPECT_DOUBLE_EQ(a.v[3], a.v[0]);
            EXPECT_DOUBLE_EQ(a.v[1], 180);
            EXPECT_DOUBLE_EQ(a.v[4], 220);
            EXPECT_EQ(a.v[2], 7.0);
            // Second family: lines along x, 40 long.
            const TraceItem& b = item(row.per_family + i);
            EXPECT_DOUBLE_EQ(b.v[1], 180 + i * row.spacing);
            EXPECT_DOUBLE_EQ(b.v[0], 80);
            EXPECT_DOUBLE_EQ(b.v[3], 120);
        }
    }

    // Plane 2: the first spacing runs along z, the second along y.
    draw_and_count(draw_grid, args({1, 0, 0, 10, 20, 2, 2}));
    ASSERT_EQ(element_trace.items.size(), 6u);
    EXPECT_EQ(item(0).v[0], 1.0);
    EXPECT_DOUBLE_EQ(item(0).v[2], -10); // z = ua
    EXPECT_DOUBLE_EQ(item(0).v[1], -20); // from y = va
    EXPECT_DOUBLE_EQ(item(0).v[4], 20);  // to y = vb
    EXPECT_DOUBLE_EQ(item(4).v[1], 0);   // second family at y = va + s2
    EXPECT_DOUBLE_EQ(item(4).v[2], -10);
    EXPECT_DOUBLE_EQ(item(4).v[5], 10);
}

TEST(Curves, EllipseVertices) {
    // DOTTEDELLIPSE with step 100 (90): dots at 0, 90, 180, 270 degrees;
    // plane 2 puts the first semi-axis along z.
    draw_and_count(draw_dotted_ellipse, args({1, 2, 3, 10, 20, 2, 100}));
    ASSERT_EQ(element_trace.items.size(), 4u);
    EXPECT_DOUBLE_EQ(item(0).v[2], 13);
    EXPECT_DOUBLE_EQ(item(0).v[1], 2);
    EXPECT_DOUBLE_EQ(item(1).v[1], 2 + 20.0 * trig.sin[90]);
    EXPECT_DOUBLE_EQ(item(2).v[2], 3 + 10.0 * trig.cos[180]);
    EXPECT_EQ(item(3).v[0], 1.0);

    // ELLIPSE with step 7.5: vertices at 7, 14, 21, ... and the polygon
    // closes at 0; plane 2 puts the first semi-axis along y.
    draw_and_count(draw_ellipse, args({0, 0, 0, 10, 20, 2, 7.5}));
    ASSERT_EQ(element_trace.items.size(), 52u);
    EXPECT_DOUBLE_EQ(item(0).v[1], 10); // from angle 0
    EXPECT_DOUBLE_EQ(item(0).v[4], 10.0 * trig.cos[7]);
    EXPECT_DOUBLE_EQ(item(0).v[5], 20.0 * trig.sin[7]);
    EXPECT_DOUBLE_EQ(item(1).v[4], 10.0 * trig.cos[14]);
    EXPECT_DOUBLE_EQ(item(50).v[4], 10.0 * trig.cos[357]);
    EXPECT_DOUBLE_EQ(item(51).v[1], 10.0 * trig.cos[357]);
    EXPECT_DOUBLE_EQ(item(51).v[4], 10);
    EXPECT_DOUBLE_EQ(item(51).v[5], 0);
}

TEST(Curves, WaveRunsAndSwings) {
    // Plane 0 around (100, 50, 9), advance 2 per degree, amplitude 5.
    draw_and_count(draw_wave, args({100, 50, 9, 2, 5, 0, 10}));
    ASSERT_EQ(element_trace.items.size(), 36u);
    // The first segment goes from theta 10 back to the start, 180 w before x.
    EXPECT_DOUBLE_EQ(item(0).v[0], 100 - 360 + 20);
    EXPECT_DOUBLE_EQ(item(0).v[1], 50 + 5.0 * trig.sin[10]);
    EXPECT_DOUBLE_EQ(item(0).v[3], 100 - 360);
    EXPECT_DOUBLE_EQ(item(0).v[4], 50);
    EXPECT_EQ(item(0).v[2], 9.0);
    // The last ends at theta 360, 180 w beyond x.
    EXPECT_DOUBLE_EQ(item(35).v[0], 100 + 360);
    EXPECT_DOUBLE_EQ(item(35).v[1], 50 + 5.0 * trig.sin[360]);

    // Plane 1 runs along z and swings about the element's own x.
    draw_and_count(draw_wave, args({100, 50, 9, 2, 5, 1, 90}));
    ASSERT_EQ(element_trace.items.size(), 4u);
    EXPECT_DOUBLE_EQ(item(0).v[0], 100 + 5.0 * trig.sin[90]);
    EXPECT_EQ(item(0).v[1], 50.0);
    EXPECT_DOUBLE_EQ(item(0).v[2], 9 - 360 + 180);
    EXPECT_DOUBLE_EQ(item(0).v[3], 100);

    // Plane 2 runs along z and swings along y, at the element's x.
    draw_and_count(draw_wave, args({100, 50, 9, 2, 5, 2, 90}));
    EXPECT_EQ(item(0).v[0], 100.0);
    EXPECT_DOUBLE_EQ(item(0).v[1], 50 + 5.0 * trig.sin[90]);
    EXPECT_DOUBLE_EQ(item(0).v[2], 9 - 180);
}
