// A new universe from the seed: the scaled draw, the pixel positions, the
// object layout and the layout form of the position test.
#include "world/layer_state.h"
#include "base/random.h"
#include "deflang/close_cache.h"
#include "deflang/compiler.h"
#include "platform/platform_scripted.h"
#include "support/test_support.h"
#include "world/generation.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using testing_support::fixture;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

void start() {
    reset_world_layer();
    scripted::reset();
}

// The generator state after `draws` further values from `state`.
uint32_t state_after(uint32_t state, int draws) {
    for (int i = 0; i < draws; ++i) {
        state = state * 22695477u + 1u;
    }
    return state;
}

// The fixture universe: type 0 a square deck (area 100) with a forbidden
// corner [20, 100] x [20, 100] holding an allowed crate [70, 90] x [70, 90];
// type 1 a disc of radius 60; type 2 a pit, forbidden all over; type 3 a
// bare pad (area 50, dock_y -15) without boxes; MODEL 0 (model 3) a crate
// box of half-extents 8. Compiles model 3 once, as start-up does, so its
// box is known to the layout.
void load_fixture_universe() {
    write_file("PIXELS.DEF", fixture("flight/PIXELS.DEF"));
    world.type_count = 4;
    world.model_count = 4;
    defs.cache_count = 0;
    compile_definition(kFirstModelSlot + 3);
}

struct Layout {
    std::vector<int16_t> model, host;
    std::vector<double> dx, dy, dz;
    std::vector<uint8_t> drive;
    uint32_t state;
};

Layout generate(uint16_t seed, int pixels, int objects) {
    seed_random(seed);
    place_pixels();
    world.pixel_count = static_cast<int16_t>(pixels);
    world.objects_requested = static_cast<int16_t>(objects);
    lay_out_objects();
    Layout l;
    for (int i = 0; i < world.object_count; ++i) {
        l.model.push_back(world.object_model[i]);
        l.host.push_back(world.object_host[i]);
        l.dx.push_back(world.object_dx[i]);
        l.dy.push_back(world.object_dy[i]);
        l.dz.push_back(world.object_dz[i]);
    }
    l.drive.assign(world.pixel_orbit_drive, world.pixel_orbit_drive + kMaxPixels);
    l.state = random_state();
    return l;
}

bool inside(double v, double lo, double hi) {
    return lo <= v && v <= hi;
}

} // namespace

TEST(Generation, ScaledDrawTruncatesTowardZero) {
    struct Row {
        const char* name;
        int16_t s;
        int32_t expected; // after seed_random(1): the first value is 346
    };
    static const Row rows[] = {
        {"10000", 10000, 105}, // 3460000 / 32768 = 105.6
        {"1000", 1000, 10},      {"0", 0, 0}, {"negative span", -10000, -105},
        {"largest", 32767, 345},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        seed_random(1);
        EXPECT_EQ(scaled_draw(row.s), row.expected);
    }
}

TEST(Generation, PixelPositionsFromTheSeed) {
    struct Row {
        const char* name;
        uint16_t seed;
        int index;
        double x, y, z;
    };
    static const Row rows[] = {
        {"seed 1, pixel 0", 1, 0, 9900.0, -24750.0, -483750.0},
        {"seed 1, pixel 1", 1, 1, -479700.0, -45750.0, -374250.0},
        {"seed 1, pixel 499", 1, 499, -31350.0, -4650.0, 311850.0},
        {"seed 0, pixel 0", 0, 0, -15750.0, -74550.0, 452850.0},
        {"seed 0, pixel 499", 0, 499, 898050.0, -36750.0, -462750.0},
        {"seed 65535, pixel 1", 65535, 1, -561750.0, -12000.0, -87900.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        world.type_count = 3;
        seed_random(row.seed);
        place_pixels();
        EXPECT_EQ(world.pixel_x[row.index], row.x);
        EXPECT_EQ(world.pixel_y[row.index], row.y);
        EXPECT_EQ(world.pixel_z[row.index], row.z);
        EXPECT_EQ(world.pixel_type[row.index], row.index % 3);
        // Five draws for each of the 500 pixels.
        EXPECT_EQ(random_state(), state_after(row.seed, 2500));
    }
}

TEST(Generation, FirstPixelsDoNotDependOnTheCount) {
    std::vector<double> xs[2], ys[2], zs[2];
    uint32_t states[2];
    const int16_t counts[2] = {10, 500};
    for (int run = 0; run < 2; ++run) {
        start();
        world.type_count = 4;
        world.pixel_count = counts[run];
        world.pixel_orbit_drive[3] = 9; // cleared by the placement
        seed_random(4242);
        place_pixels();
        for (int i = 0; i < 10; ++i) {
            xs[run].push_back(world.pixel_x[i]);
            ys[run].push_back(world.pixel_y[i]);
            zs[run].push_back(world.pixel_z[i]);
            EXPECT_EQ(world.pixel_orbit_drive[i], 0);
            EXPECT_EQ(world.pixel_orbit_angle[i], 0.0);
        }
        states[run] = random_state();
    }
    EXPECT_EQ(xs[0], xs[1]);
    EXPECT_EQ(ys[0], ys[1]);
    EXPECT_EQ(zs[0], zs[1]);
    EXPECT_EQ(states[0], states[1]);
}

TEST(Generation, PositionTestLayoutMode) {
    // Type 0 by hand in cache entry 0, in this order.
    struct Box {
        uint8_t code;
        double c[3];
        float h[3];
    };
    static const Box boxes[] = {
        {kCollision, {0, 0, 0}, {100, 20, 100}},        // deck, top -20
        {kForbidden, {60, -25, 60}, {40, 5, 40}},       // forbidden corner, top -30
        {kCollision, {80, -40, 80}, {10, 10, 10}},      // crate in the corner, top -50
        {kSolidBox, {-60, -100, -60}, {20, 60, 20}},    // solid tower: not for the layout
        {kCollisionHigh, {-60, -300, 60}, {30, 5, 30}}, // floating roof: not either
        {kBox, {0, -500, 0}, {200, 1, 200}},            // drawn only
    };
    struct Row {
        const char* name;
        double x, z;
        int result;
        double surface;
        int16_t object_model; // an object resting on pixel 0 at (0, -20, 0), or -1
    };
    static const Row rows[] = {
        {"on the deck", 0, 0, 1, -20, -1},
        {"in the forbidden corner", 50, 50, 2, -30, -1},
        {"forbidden, then the crate: accepted", 80, 80, 1, -50, -1},
        {"forbidden edge is inclusive", 20, 20, 2, -30, -1},
        {"deck corner is inclusive", 100, -100, 1, -20, -1},
        {"just off the deck", 100.5, 0, 0, 0, -1},
        {"under the tower and the roof", -60, -60, 1, -20, -1},
        {"under the floating roof", -60, 60, 1, -20, -1},
        {"on a built-in model", 3, -6, 1, -20.02, 0},
        {"beside a built-in model", 6.5, 0, 1, -20, 0},
        {"on a model with its own box", 8, 8, 1, -20 - 8.001 + 8 - 8, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        world.pixel_count = 2;
        world.pixel_type[0] = 0;
        defs.cache_count = 1;
        defs.cache_slot[0] = 0;
        defs.cache_length[0] = sizeof boxes / sizeof boxes[0];
        for (int k = 0; k < defs.cache_length[0]; ++k) {
            defs.element_code[k] = boxes[k].code;
            defs.element_p1[k] = boxes[k].c[0];
            defs.element_p2[k] = boxes[k].c[1];
            defs.element_p3[k] = boxes[k].c[2];
            defs.element_p4[k] = boxes[k].h[0];
            defs.element_p5[k] = boxes[k].h[1];
            defs.element_p6[k] = boxes[k].h[2];
        }
        defs.dock_x[kFirstModelSlot + 3] = 8;
        defs.dock_y[kFirstModelSlot + 3] = 8;
        defs.dock_z[kFirstModelSlot + 3] = 8;
        defs.model_lift[3] = 8.001;
        defs.model_box_y[3] = 8;
        // An object on the other pixel never counts.
        world.object_count = 1;
        world.object_host[0] = 1;
        world.object_model[0] = 0;
        world.object_dy[0] = -1000;
        if (row.object_model >= 0) {
            world.object_count = 2;
            world.object_host[1] = 0;
            world.object_model[1] = row.object_model;
            world.object_dx[1] = 0;
            world.object_dy[1] = -20;
            world.object_dz[1] = 0;
        }
        const PositionResult r = position_test_layout(0, row.x, row.z);
        EXPECT_EQ(r.result, row.result);
        EXPECT_DOUBLE_EQ(r.surface, row.surface);
        EXPECT_EQ(defs.cache_count, 1); // the entry was there: nothing compiled
    }
}

TEST(Generation, PositionTestCompilesAMissingType) {
    start();
    TempDir dir;
    load_fixture_universe();
    world.pixel_count = 1;
    world.pixel_type[0] = 0;
    defs.cache_count = 0;
    compile_definition(1); // the cache holds another type
    const PositionResult r = position_test_layout(0, 80, 80);
    EXPECT_EQ(r.result, 1);
    EXPECT_DOUBLE_EQ(r.surface, -50.0);
    ASSERT_EQ(defs.cache_count, 2);
    EXPECT_EQ(find_cache_entry(0), 1);
}

TEST(Generation, SameSeedSameLayoutAndADifferentSeedAnother) {
    start();
    TempDir dir;
    load_fixture_universe();
    const Layout a = generate(1, 40, 120);
    start();
    load_fixture_universe();
    const Layout b = generate(1, 40, 120);
    start();
    load_fixture_universe();
    const Layout c = generate(2, 40, 120);
    EXPECT_EQ(a.model, b.model);
    EXPECT_EQ(a.host, b.host);
    EXPECT_EQ(a.dx, b.dx);
    EXPECT_EQ(a.dy, b.dy);
    EXPECT_EQ(a.dz, b.dz);
    EXPECT_EQ(a.drive, b.drive);
    EXPECT_EQ(a.state, b.state);
    EXPECT_NE(a.host, c.host);
    EXPECT_NE(a.dx, c.dx);
}

TEST(Generation, LayoutKeepsOutOfForbiddenAreasAndRestsOnTheSurface) {
    start();
    TempDir dir;
    load_fixture_universe();
    seed_random(99);
    place_pixels();
    const uint32_t before = random_state();
    world.pixel_count = 500;
    world.objects_requested = 200;
    lay_out_objects();
    ASSERT_EQ(world.object_count, 200);
    EXPECT_FALSE(generation.layout_mode);
    // A quarter of the pixels are pits, so some tries were drawn again.
    EXPECT_NE(random_state(), state_after(before, 5 * 200));

    int drive[kMaxPixels] = {};
    int on_type[4] = {};
    for (int k = 0; k < world.object_count; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(world.object_model[k], k % 4);
        const int host = world.object_host[k];
        ASSERT_TRUE(host >= 0 && host < world.pixel_count);
        const int t = world.pixel_type[host];
        on_type[t]++;
        const double dx = world.object_dx[k];
        const double dy = world.object_dy[k];
        const double dz = world.object_dz[k];
        if (world.object_model[k] == 1) {
            drive[host]++;
        }
        EXPECT_EQ(world.object_x[k], 0.0);
        EXPECT_EQ(world.object_y[k], 0.0);
        EXPECT_EQ(world.object_z[k], 0.0);
        switch (t) {
        case 0: // whole offsets on the square; the corner only on the crate
            EXPECT_EQ(dx, std::trunc(dx));
            EXPECT_TRUE(inside(dx, -100, 100) && inside(dz, -100, 100));
            if (inside(dx, 20, 100) && inside(dz, 20, 100)) {
                // Only the crate (or an object standing on it) lifts the ban.
                EXPECT_LE(dy, -50.0);
                if (!(inside(dx, 70, 90) && inside(dz, 70, 90))) {
                    EXPECT_LT(dy, -50.0);
                }
            } else {
                EXPECT_LE(dy, -20.0);
            }
            break;
        case 1: // the disc: both offsets from the square inside it
            EXPECT_LE(std::fabs(dx), 60 / 1.4142);
            EXPECT_LE(std::fabs(dz), 60 / 1.4142);
            EXPECT_NEAR(dx * 1.4142, std::round(dx * 1.4142), 1e-9);
            EXPECT_LE(dy, -10.0);
            break;
        case 2:
            ADD_FAILURE() << "an object in the pit";
            break;
        case 3: // no box: the docking height, unless on another object
            EXPECT_TRUE(inside(dx, -50, 50) && inside(dz, -50, 50));
            EXPECT_LE(dy, -15.0);
            break;
        }
    }
    for (int p = 0; p < kMaxPixels; ++p) {
        EXPECT_EQ(world.pixel_orbit_drive[p], drive[p]) << p;
    }
    EXPECT_GT(on_type[0], 0);
    EXPECT_GT(on_type[1], 0);
    EXPECT_GT(on_type[3], 0);
}

TEST(Generation, RestsAtTheDockingHeightWithoutABox) {
    start();
    TempDir dir;
    load_fixture_universe();
    world.pixel_count = 1;
    world.pixel_type[0] = 3;
    world.objects_requested = 1;
    seed_random(5);
    lay_out_objects();
    ASSERT_EQ(world.object_count, 1);
    EXPECT_EQ(world.object_dy[0], -15.0);
    EXPECT_EQ(world.object_host[0], 0);
    EXPECT_EQ(scripted::output(), "Disposing objects, please wait. Percentage completed: 0 \r");
}

TEST(Generation, EveryAreaForbiddenStillEnds) {
    start();
    TempDir dir;
    write_file("PIXELS.DEF", fixture("flight/FORBIDDEN.DEF"));
    world.type_count = 2;
    seed_random(7);
    place_pixels();
    const uint32_t before = random_state();
    world.pixel_count = 20;
    world.objects_requested = 5;
    lay_out_objects();
    EXPECT_EQ(world.object_count, 0);
    EXPECT_FALSE(generation.layout_mode);
    // The first object used up its attempts (five draws each); no further
    // object was tried.
    EXPECT_EQ(random_state(), state_after(before, 5 * kLayoutAttempts));
}
