// The solids of revolution: how many segments and dots each draws at a
// level, where they lie, and what happens with zero, negative and
// sub-degree steps.
#include "deflang/layer_state.h"
#include "base/exit.h"
#include "deflang/interpreter.h"
#include "deflang/solids.h"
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
    return element_drawing::args(p, 300, 0, m);
}

// The drawing origin, in front of the viewer.
constexpr double kOrigin[3] = {7, -3, 500};

void start() {
    element_drawing::start(kOrigin);
}

Counts draw_and_count(Draw draw, const ElementArgs& a) {
    return element_drawing::count_drawn(draw, a, kOrigin);
}

bool same_point(const double* v, double x, double y, double z) {
    return std::fabs(v[0] - x) < 1e-5 && std::fabs(v[1] - y) < 1e-5 && std::fabs(v[2] - z) < 1e-5;
}

// A recorded point (index 0 or 3 of the item) relative to the drawing origin
// that start() set, whatever origin the element drew around.
std::vector<double> placed(const TraceItem& it, int at = 0) {
    return {it.origin[0] + it.v[at] - kOrigin[0], it.origin[1] + it.v[at + 1] - kOrigin[1],
            it.origin[2] + it.v[at + 2] - kOrigin[2]};
}

} // namespace

TEST(Solids, SegmentAndDotCounts) {
    struct Row {
        const char* name;
        Draw draw;
        ElementArgs a;
        size_t lines;
        size_t dots;
    };
    const Row rows[] = {
        // COLUMN: x, y, z, r1, r2, h, step.
        {"column step 90", draw_column, args({0, 0, 0, 5, 10, 20, 90}), 12, 0},
        {"cone step 90", draw_column, args({0, 0, 0, 0, 10, 20, 90}), 8, 0},
        {"edges only", draw_column, args({0, 0, 0, 0, 0, 20, 90}), 4, 0},
        {"column step 30 at level 1", draw_column, args({0, 0, 0, 5, 5, 20, 30}, 2), 18, 0},
        {"column step 7.5", draw_column, args({0, 0, 0, 5, 5, 20, 7.5}), 52 * 3, 0},
        {"column step 0.5 walks by one", draw_column, args({0, 0, 0, 5, 5, 20, 0.5}), 360 * 3, 0},
        // ASTERISK: x, y, z, r, step.
        {"asterisk step 90", draw_asterisk, args({0, 0, 0, 10, 90}), 2, 0},
        {"asterisk step 30", draw_asterisk, args({0, 0, 0, 10, 30}), 6 * 5, 0},
        {"asterisk step 30 at level 2", draw_asterisk, args({0, 0, 0, 10, 30}, 3), 2, 0},
        {"asterisk step 0.5 walks by one", draw_asterisk, args({0, 0, 0, 10, 0.5}), 180 * 179, 0},
        // SPHERE: x, y, z, r, k, step.
        {"sphere step 30", draw_sphere, args({0, 0, 0, 10, 1, 30}), 0, 12 * 5},
        {"sphere step 30 at level 1", draw_sphere, args({0, 0, 0, 10, 1, 30}, 2), 0, 6 * 2},
        {"sphere step 100 is 90", draw_sphere, args({0, 0, 0, 10, 1, 100}), 0, 4},
        {"sphere step 7.9 is 7", draw_sphere, args({0, 0, 0, 10, 1, 7.9}), 0, 52 * 25},
        {"sphere step 0.5 walks by one", draw_sphere, args({0, 0, 0, 10, 1, 0.5}), 0, 360 * 179},
        // GRIDSPHERE: x, y, z, r, k, step.
        {"gridsphere step 45", draw_grid_sphere, args({0, 0, 0, 10, 1, 45}), 8 * 2 * 2, 0},
        {"gridsphere step 30", draw_grid_sphere, args({0, 0, 0, 10, 1, 30}), 12 * 4 * 2, 0},
        {"gridsphere step 90 has no cells", draw_grid_sphere, args({0, 0, 0, 10, 1, 90}), 0, 0},
        {"gridsphere step 0.5 walks by one", draw_grid_sphere, args({0, 0, 0, 10, 1, 0.5}),
         360 * 178 * 2, 0},
        // DONUT: x, y, z, R, t, plane, step.
        {"donut step 100 is 90", draw_donut, args({0, 0, 0, 50, 10, 1, 100}), 4 * 5, 0},
        {"donut step 30", draw_donut, args({0, 0, 0, 50, 10, 0, 30}), 12 * (6 * 2 + 1), 0},
        {"donut step 30 at level 1", draw_donut, args({0, 0, 0, 50, 10, 2, 30}, 2), 6 * (3 * 2 + 1),
         0},
        {"donut step 7.5", draw_donut, args({0, 0, 0, 50, 10, 0, 7.5}), 52 * (24 * 2 + 1), 0},
        {"donut plane 2.7 is plane 2", draw_donut, args({0, 0, 0, 50, 10, 2.7, 90}), 20, 0},
        {"donut plane 3 draws nothing", draw_donut, args({0, 0, 0, 50, 10, 3, 90}), 0, 0},
        {"donut plane -1 draws nothing", draw_donut, args({0, 0, 0, 50, 10, -1, 90}), 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Counts c = draw_and_count(row.draw, row.a);
        EXPECT_EQ(c.lines, row.lines);
        EXPECT_EQ(c.dots, row.dots);
        // Every solid leaves draw_origin where it was.
        EXPECT_EQ(view.draw_origin[0], 7.0);
        EXPECT_EQ(view.draw_origin[1], -3.0);
        EXPECT_EQ(view.draw_origin[2], 500.0);
    }
}

TEST(Solids, ZeroOrNegativeStepsEndTheProgram) {
    struct Row {
        const char* name;
        Draw draw;
        ElementArgs a;
    };
    const Row rows[] = {
        {"column", draw_column, args({0, 0, 0, 5, 5, 20, 0})},
        {"asterisk", draw_asterisk, args({0, 0, 0, 10, -2})},
        {"sphere", draw_sphere, args({0, 0, 0, 10, 1, 0})},
        {"gridsphere", draw_grid_sphere, args({0, 0, 0, 10, 1, -45})},
        {"donut", draw_donut, args({0, 0, 0, 50, 10, 1, 0})},
        {"donut in no plane", draw_donut, args({0, 0, 0, 50, 10, 9, 0})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        int code = -1;
        try {
            row.draw(row.a);
        } catch (const ProgramExit& e) {
            code = e.code;
        }
        EXPECT_EQ(code, 1);
        EXPECT_EQ(scripted::output(),
                  "In pixel type 300, element nr. 1, has been specified"
                  "\na parameter which value is 0, invalid in that circumstance.\n");
        EXPECT_TRUE(element_trace.items.empty());
    }
}

TEST(Solids, ConeEdgesAndRing) {
    // r1 = 0 at y + h/2, r2 = 10 at y - h/2, h = 20, step 90, around (1, 2, 3).
    draw_and_count(draw_column, args({1, 2, 3, 0, 10, 20, 90}));
    ASSERT_EQ(element_trace.items.size(), 8u);
    // Edges from the ring at y - 10 to the apex at y + 10, at 90, 180, 270
    // and finally 0 degrees; each followed by the ring chord back to the
    // previous ring point.
    const double ring[4][3] = {{1, -8, 13}, {-9, -8, 3}, {1, -8, -7}, {11, -8, 3}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const TraceItem& edge = item(2 * i);
        EXPECT_TRUE(same_point(edge.v, ring[i][0], ring[i][1], ring[i][2]));
        EXPECT_TRUE(same_point(edge.v + 3, 1, 12, 3));
        const TraceItem& chord = item(2 * i + 1);
        EXPECT_TRUE(same_point(chord.v, ring[i][0], ring[i][1], ring[i][2]));
        const double* prev = ring[(i + 3) % 4];
        EXPECT_TRUE(same_point(chord.v + 3, prev[0], prev[1], prev[2]));
    }
}

TEST(Solids, AsteriskDiameters) {
    // Step 90: a = 0 and a = 90 with b = 90, along x and along z.
    draw_and_count(draw_asterisk, args({1, 2, 3, 10, 90}));
    ASSERT_EQ(element_trace.items.size(), 2u);
    EXPECT_TRUE(same_point(item(0).v, 11, 2, 3));
    EXPECT_TRUE(same_point(item(0).v + 3, -9, 2, 3));
    EXPECT_TRUE(same_point(item(1).v, 1, 2, -7));
    EXPECT_TRUE(same_point(item(1).v + 3, 1, 2, 13));
}

TEST(Solids, GlobeDotsAndSegments) {
    // SPHERE: b = 90, a = 0 lies at -r along x; a = 90 at +r along z.
    draw_and_count(draw_sphere, args({1, 2, 3, 10, 0.5, 90}));
    ASSERT_EQ(element_trace.items.size(), 4u);
    EXPECT_TRUE(same_point(placed(item(0)).data(), -9, 2, 3));
    EXPECT_TRUE(same_point(placed(item(1)).data(), 1, 2, 13));

    // k = 0 flattens every dot into the plane y.
    draw_and_count(draw_sphere, args({0, 5, 0, 10, 0, 30}));
    ASSERT_EQ(element_trace.items.size(), 60u);
    for (const TraceItem& dot : element_trace.items) {
        EXPECT_EQ(placed(dot)[1], 5.0);
    }
    // k stretches: the dot nearest the top (a = 0, b = 30) is at -r k cos 30.
    draw_and_count(draw_sphere, args({0, 0, 0, 10, 2, 30}));
    EXPECT_DOUBLE_EQ(item(0).v[1], -10 * 2.0 * trig.cos[30]);
    EXPECT_DOUBLE_EQ(item(0).v[0], -10.0 * trig.sin[30] * trig.cos[0]);

    // GRIDSPHERE step 45: per meridian a, the meridian edge from b = 45 to
    // 90 and the diagonal from (a + 45, 90) to (a, 45); then the same one
    // parallel lower.
    draw_and_count(draw_grid_sphere, args({0, 0, 0, 10, 1, 45}));
    ASSERT_EQ(element_trace.items.size(), 32u);
    auto q = [](int a, int b, double* out) {
        out[0] = -10.0 * trig.sin[b] * trig.cos[a];
        out[1] = -10.0 * trig.cos[b];
        out[2] = -10.0 * trig.sin[b] * trig.sin[a];
    };
    double p45[3], p90[3], next90[3];
    q(90, 45, p45);
    q(90, 90, p90);
    q(135, 90, next90);
    const TraceItem& meridian = item(2 * 2 * 2); // a = 90 is the third meridian
    EXPECT_TRUE(same_point(meridian.v, p90[0], p90[1], p90[2]));
    EXPECT_TRUE(same_point(meridian.v + 3, p45[0], p45[1], p45[2]));
    const TraceItem& diagonal = item(2 * 2 * 2 + 1);
    EXPECT_TRUE(same_point(diagonal.v, next90[0], next90[1], next90[2]));
    EXPECT_TRUE(same_point(diagonal.v + 3, p45[0], p45[1], p45[2]));
}

// The globes and the donut draw around their own point: the drawing origin
// stands there while they draw (so a bomb's blast pushes their segments away
// from the element's centre) and is back afterwards.
TEST(Solids, GlobesAndDonutDrawAroundTheirOwnPoint) {
    const struct Row {
        const char* name;
        Draw draw;
        ElementArgs a;
    } rows[] = {
        {"sphere", draw_sphere, args({40, -20, 60, 10, 1, 90})},
        {"gridsphere", draw_grid_sphere, args({40, -20, 60, 10, 1, 45})},
        {"donut", draw_donut, args({40, -20, 60, 50, 10, 1, 90})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        draw_and_count(row.draw, row.a);
        ASSERT_FALSE(element_trace.items.empty());
        for (const TraceItem& it : element_trace.items) {
            EXPECT_EQ(it.origin[0], 47.0);
            EXPECT_EQ(it.origin[1], -23.0);
            EXPECT_EQ(it.origin[2], 560.0);
        }
        EXPECT_EQ(view.draw_origin[0], 7.0);
        EXPECT_EQ(view.draw_origin[1], -3.0);
        EXPECT_EQ(view.draw_origin[2], 500.0);
    }
}

TEST(Solids, DonutMeridiansAndTube) {
    // Step 100 (90) in plane 1: meridians at 90, 180, 270 and 360, tube
    // vertices at 0, 90 and 270 degrees.
    draw_and_count(draw_donut, args({0, 0, 0, 50, 10, 1, 100}));
    ASSERT_EQ(element_trace.items.size(), 20u);
    // Plane 1: T = (rho cos a, t sin theta, -rho sin a), rho = t cos theta - R.
    auto tube = [](int a, int theta, double* out) {
        const double rho = 10.0 * trig.cos[theta] - 50;
        out[0] = rho * trig.cos[a];
        out[1] = 10.0 * trig.sin[theta];
        out[2] = -rho * trig.sin[a];
    };
    double first[3], at90[3], at270[3], before90[3];
    tube(90, 0, first);
    tube(90, 90, at90);
    tube(90, 270, at270);
    tube(0, 90, before90); // the previous meridian of a = 90 is 0
    EXPECT_TRUE(same_point(item(0).v, at90[0], at90[1], at90[2]));
    EXPECT_TRUE(same_point(item(0).v + 3, first[0], first[1], first[2]));
    EXPECT_TRUE(same_point(item(1).v + 3, before90[0], before90[1], before90[2]));
    EXPECT_TRUE(same_point(item(2).v, at270[0], at270[1], at270[2]));
    EXPECT_TRUE(same_point(item(2).v + 3, at90[0], at90[1], at90[2]));
    // The ring closes from 270 back to 0.
    EXPECT_TRUE(same_point(item(4).v, at270[0], at270[1], at270[2]));
    EXPECT_TRUE(same_point(item(4).v + 3, first[0], first[1], first[2]));
    // The last meridian, at 360, is joined to the one at 270.
    double last[3], prev[3];
    tube(360, 90, last);
    tube(270, 90, prev);
    EXPECT_TRUE(same_point(item(15).v, last[0], last[1], last[2]));
    EXPECT_TRUE(same_point(item(16).v + 3, prev[0], prev[1], prev[2]));
    // The last meridian's ring closes at its first point, (t - R, 0, 0):
    // where meridian 0 would start.
    EXPECT_TRUE(same_point(item(19).v + 3, -40, 0, 0));
}
