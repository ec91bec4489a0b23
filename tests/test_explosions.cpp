// Explosions and bombs: the burst of 80 diameters, bombs going off near the
// nearest pixel, the countdown and the destruction of a pixel with its
// objects, and a world left without pixels.
#include "app/program/main_loop.h"
#include "app/program/program.h"
#include "app/program/startup.h"
#include "base/random.h"
#include "deflang/compiler.h"
#include "platform/keycodes.h"
#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"
#include "platform/session.h"
#include "render/glow.h"
#include "render/view.h"
#include "support/test_support.h"
#include "world/explosions.h"
#include "world/objects.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <tuple>
#include <vector>

namespace {

constexpr int16_t kBombModel = 6;
constexpr int16_t kCrateModel = 8;
// Rounded to nine decimals, which at radius 1000 shifts a coordinate by less than a millionth, far
// inside the 1e-3 tolerance used below.
constexpr double kPi = 3.141592654;

using Image = std::vector<uint8_t>;

// Puts the scripted platform, the session and the program state back to their beginnings, so each
// scenario builds its own world. A test with several scenarios calls it again before each one. The
// name BOMB is given to model 6 here, as these tests load no definition file.
void start() {
    scripted::reset();
    reset_session();
    reset_program_state();
    build_trig_tables();
    std::strcpy(defs.associated_name[kFirstModelSlot + kBombModel], "BOMB");
    defs.model_lift[kCrateModel] = 2.001;
}

// Appends a pixel and returns its index, which add_object takes as host. It does not choose the
// nearest pixel; tests that need a particular one set nearest_pixel themselves.
int add_pixel(double x, double y, double z) {
    const int p = world.pixel_count++;
    world.pixel_type[p] = 0;
    world.pixel_x[p] = x;
    world.pixel_y[p] = y;
    world.pixel_z[p] = z;
    world.pixel_distance[p] = 100000;
    return p;
}

int add_object(int16_t model, int host, double a, double b, double c) {
    const int k = world.object_count++;
    world.object_model[k] = model;
    world.object_host[k] = static_cast<int16_t>(host);
    // A negative host makes a free object, and a, b and c are its position in the world. Otherwise
    // they are offsets from the host pixel. For a free object the dx field has another use: it is
    // the drift per frame.
    if (host < 0) {
        world.object_x[k] = a;
        world.object_y[k] = b;
        world.object_z[k] = c;
    } else {
        world.object_dx[k] = a;
        world.object_dy[k] = b;
        world.object_dz[k] = c;
    }
    return k;
}

// Copies the bytes, so the picture survives when the buffer is cleared or drawn over.
Image image_of(const uint8_t* bytes) {
    return Image(bytes, bytes + kImageBytes);
}

bool blank(const uint8_t* bytes) {
    for (int i = 0; i < kImageBytes; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

TEST(Burst, EightyDiametersThroughTheCentre) {
    start();
    struct Row {
        const char* name;
        int n;
        int longitude, latitude;
    };
    // Eight latitudes, 36 to 162 degrees in steps of 18, are run through for each of ten
    // longitudes, 0 to 162. For n = 44, 44 / 8 = 5 gives longitude 90, and the remainder 4 gives
    // latitude 36 + 4 * 18 = 108.
    static const Row rows[] = {
        {"first", 0, 0, 36},
        {"last latitude of the first longitude", 7, 0, 162},
        {"second longitude", 8, 18, 36},
        {"middle", 44, 90, 108},
        {"last", 79, 162, 162},
    };
    const double r = 1000;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        double e[6];
        burst_diameter(row.n, r, e);
        const double i = row.latitude * kPi / 180;
        const double j = row.longitude * kPi / 180;
        const double a = std::cos(i) * r;
        const double f = std::cos(j) * std::sin(i) * r;
        const double d = std::sin(j) * std::sin(i) * r;
        // The first three values are one end and the last three the opposite end. Latitude is
        // measured from the y axis, so its cosine gives y.
        EXPECT_NEAR(e[0], -f, 1e-3);
        EXPECT_NEAR(e[1], -a, 1e-3);
        EXPECT_NEAR(e[2], d, 1e-3);
        EXPECT_NEAR(e[3], f, 1e-3);
        EXPECT_NEAR(e[4], a, 1e-3);
        EXPECT_NEAR(e[5], -d, 1e-3);
    }
    // Every diameter has its ends on the sphere, opposite each other, and no
    // two are the same line.
    std::set<std::tuple<long, long, long>> lines;
    for (int n = 0; n < kBurstDiameters; ++n) {
        double e[6];
        burst_diameter(n, r, e);
        EXPECT_NEAR(std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]), r, 1e-3);
        // Exact equality, unlike the tolerances above: the second end must be the first one
        // negated.
        EXPECT_EQ(e[0], -e[3]);
        EXPECT_EQ(e[1], -e[4]);
        EXPECT_EQ(e[2], -e[5]);
        // A line is the same whichever end comes first.
        const bool flip = e[0] < 0 || (e[0] == 0 && e[1] < 0);
        // The sign is chosen so that both ends give one key: (-3, 2, 1) and (3, -2, -1) both
        // become (3, -2, -1). Rounding to whole units then hides the last digits of the
        // arithmetic.
        const int s = flip ? -1 : 1;
        lines.insert({std::lround(s * e[0]), std::lround(s * e[1]), std::lround(s * e[2])});
    }
    EXPECT_EQ(lines.size(), 80u);
}

TEST(Explosion, DrawsTheBurstIntoTheDrawTargetAndRemovesTheObject) {
    start();
    world.viewer.z = -3000;
    // The camera is aimed before the reference picture is drawn, since that picture and the
    // explosion must be projected the same way.
    aim_camera(0);
    add_object(3, -1, 0, 0, 0);
    add_object(4, -1, 100, 50, 20);
    add_object(5, -1, 0, 0, 0);
    world.flight.selected_model = 7;

    // The burst around object 1 is the 80 diameters around its position.
    for (int n = 0; n < kBurstDiameters; ++n) {
        double e[6];
        burst_diameter(n, 400, e);
        draw_line_3d(100 + e[0], 50 + e[1], 20 + e[2], 100 + e[3], 50 + e[4], 20 + e[5]);
    }
    // The reference is drawn into the off-screen image, then copied and wiped, so that whatever
    // appears there later comes from explode_object.
    const Image expected = image_of(frame.offscreen_image);
    std::memset(frame.offscreen_image, 0, kImageBytes);

    // Pointing the draw target at the other image shows that the burst follows draw_target and
    // does not go to a fixed buffer.
    frame.draw_target = frame.screen_image;
    EXPECT_TRUE(explode_object(1, 400));
    frame.draw_target = frame.offscreen_image;
    EXPECT_EQ(image_of(frame.screen_image), expected);
    EXPECT_TRUE(blank(frame.offscreen_image));
    EXPECT_EQ(world.flight.selected_model, 7);
    // Removing object 1 closes the gap: the object of model 5 moves from index 2 to index 1.
    ASSERT_EQ(world.object_count, 2);
    EXPECT_EQ(world.object_model[0], 3);
    EXPECT_EQ(world.object_model[1], 5);

    // During a placement glide the object stays (the burst is drawn all the
    // same); an index outside the table draws nothing.
    world.flight.placement_flight = 1;
    EXPECT_FALSE(explode_object(0, 400));
    EXPECT_FALSE(blank(frame.offscreen_image));
    EXPECT_EQ(world.object_count, 2);
    world.flight.placement_flight = 0;
    std::memset(frame.offscreen_image, 0, kImageBytes);
    // Two objects are left, so index 2 is the first one outside the table.
    EXPECT_FALSE(explode_object(2, 400));
    EXPECT_TRUE(blank(frame.offscreen_image));
    EXPECT_EQ(world.flight.selected_model, 7);
}

TEST(Bomb, GoesOffNearTheNearestPixelOnlyInFreeFlight) {
    struct Row {
        const char* name;
        double distance; // from the nearest pixel's centre, along x
        double dock_progress;
        bool resting;
        int16_t model;
        bool goes_off;
    };
    // The limit is strict: 499 goes off, 500 does not. Any docking progress in these rows holds
    // the bomb back, whether under way (5) or at 23, and so does resting on a pixel, even at
    // distance 0.
    static const Row rows[] = {
        {"at 499", 499, 0, false, kBombModel, true},
        {"at 500", 500, 0, false, kBombModel, false},
        {"at 600", 600, 0, false, kBombModel, false},
        {"docked", 100, 23, false, kBombModel, false},
        {"docking", 100, 5, false, kBombModel, false},
        {"resting on the pixel", 0, 0, true, kBombModel, false},
        {"not a bomb", 100, 0, false, 3, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        world.viewer.z = -50000;
        // This pixel takes index 0, so the nearest one is index 1 and code that simply used the
        // first pixel would fail.
        add_pixel(0, 0, 90000);
        const int p = add_pixel(100000, 0, 0);
        world.flight.nearest_pixel = static_cast<uint16_t>(p);
        world.flight.dock_progress = row.dock_progress;
        if (row.resting) {
            add_object(row.model, p, 0, 0, 0);
        } else {
            add_object(row.model, -1, 100000 + row.distance, 0, 0);
        }
        bomb_frame();
        // The bomb object disappears in the frame it goes off, while both pixels stay until the
        // countdown ends.
        EXPECT_EQ(world.flight.bomb_countdown, row.goes_off ? 100 : 0);
        EXPECT_EQ(world.object_count, row.goes_off ? 0 : 1);
        EXPECT_EQ(world.pixel_count, 2);
    }
}

TEST(Bomb, OneBombAtATimeAndADriftingBombGoesOffTheFirstFrameBelow500) {
    // Two free bombs in range: the first in the table goes off, the second
    // keeps waiting while the countdown runs.
    start();
    world.viewer.z = -50000;
    const int p = add_pixel(100000, 0, 0);
    world.flight.nearest_pixel = static_cast<uint16_t>(p);
    add_object(3, -1, 100000, 0, 100);
    // The first bomb is 200 units away and the second only 100, so the one that remains, at z =
    // -100, shows that table order decides and not nearness.
    add_object(kBombModel, -1, 100000, 0, 200);
    add_object(kBombModel, -1, 100000, 0, -100);
    bomb_frame();
    EXPECT_EQ(world.flight.bomb_countdown, 100);
    ASSERT_EQ(world.object_count, 2);
    EXPECT_EQ(world.object_model[1], kBombModel);
    EXPECT_DOUBLE_EQ(world.object_z[1], -100);
    bomb_frame();
    EXPECT_EQ(world.flight.bomb_countdown, 99);
    EXPECT_EQ(world.object_count, 2);

    // Dropped 600 units away and drifting 30 units a frame toward the
    // pixel: 570, 540, 510, then 480 on the fourth frame.
    start();
    world.viewer.z = -50000;
    add_pixel(100000, 0, 0);
    add_object(kBombModel, -1, 100600, 0, 0);
    world.object_dx[0] = -30;
    int frames = 0;
    // The limit of 10 frames ends the loop if the bomb does not go off.
    while (world.flight.bomb_countdown == 0 && frames < 10) {
        // Objects move before the bombs are tested. The other way round, the 480 reached by the
        // fourth move would be noticed only in the fifth frame.
        free_objects_frame();
        bomb_frame();
        ++frames;
    }
    EXPECT_EQ(frames, 4);
    EXPECT_EQ(world.object_count, 0);
}

TEST(Bomb, TheCountdownEndsByDestroyingTheNearestPixelAndItsObjects) {
    start();
    world.viewer.z = -5000;
    add_pixel(-1000, 0, 0);
    const int target = add_pixel(0, 0, 0);
    add_pixel(1000, 0, 0);
    add_object(3, 2, 1, 2, 3); // on the pixel after the target
    // Two objects of the target stand side by side in the table. When the first is removed the
    // second slides into its index, so a loop that stepped on regardless would leave it behind.
    add_object(kCrateModel, target, 5, -20, 5);
    add_object(1, target, 0, -20, 0); // examined at the same index next
    add_object(3, 0, 4, 5, 6);        // on the pixel before
    add_object(4, -1, 50000, 0, 0);   // free
    // A mark on the last pixel, to show that its other fields move down with its position.
    world.pixel_orbit_drive[2] = 3;
    world.flight.nearest_pixel = static_cast<uint16_t>(target);
    world.flight.selected_model = 2;
    world.flight.bomb_countdown = 2;
    set_random_state(12345);

    // The countdown goes from 2 to 1 and nothing else may change; the destruction belongs to the
    // frame that reaches 0.
    bomb_frame();
    EXPECT_EQ(world.flight.bomb_countdown, 1);
    EXPECT_EQ(world.pixel_count, 3);
    EXPECT_EQ(world.object_count, 5);

    std::memset(frame.offscreen_image, 7, kImageBytes);
    // The counter has 16 bits, so the later difference is cast back to uint16_t and stays right
    // across a wrap: from 65535 to 1 is 2 ticks.
    const uint16_t tick = clock_ticks();
    bomb_frame();
    EXPECT_EQ(world.flight.bomb_countdown, 0);
    ASSERT_EQ(world.pixel_count, 2);
    EXPECT_DOUBLE_EQ(world.pixel_x[0], -1000);
    EXPECT_DOUBLE_EQ(world.pixel_x[1], 1000);
    EXPECT_EQ(world.pixel_orbit_drive[1], 3);
    ASSERT_EQ(world.object_count, 3);
    // Pixel 2 has become pixel 1, so its object's host must be lowered as well, while its offsets
    // stay. Hosts below the target and the -1 of a free object do not change.
    EXPECT_EQ(world.object_host[0], 1); // still on the pixel at x = 1000
    EXPECT_DOUBLE_EQ(world.object_dx[0], 1);
    EXPECT_EQ(world.object_host[1], 0);
    EXPECT_EQ(world.object_host[2], -1);
    EXPECT_EQ(world.flight.selected_model, 2);
    // One burst per object, each shown for a clock tick, then the frame is
    // presented again over it.
    EXPECT_GE(static_cast<uint16_t>(clock_ticks() - tick), 2);
    EXPECT_EQ(frame.draw_target, frame.offscreen_image);
    EXPECT_EQ(image_of(frame.screen_image), image_of(frame.offscreen_image));
    // Each burst drew its radius from the shared generator.
    uint32_t state = 12345;
    // Two steps of the generator for the two objects destroyed, with the product wrapping at 32
    // bits. A further draw anywhere in the frame would leave a different state.
    state = state * 22695477u + 1u;
    state = state * 22695477u + 1u;
    EXPECT_EQ(random_state(), state);
}

TEST(Bomb, APixelWithoutObjectsIsRemovedAlone) {
    start();
    add_pixel(0, 0, 0);
    add_pixel(500, 0, 0);
    add_object(3, 1, 0, 0, 0);
    world.flight.nearest_pixel = 0;
    world.flight.bomb_countdown = 1;
    const uint16_t tick = clock_ticks();
    bomb_frame();
    ASSERT_EQ(world.pixel_count, 1);
    EXPECT_DOUBLE_EQ(world.pixel_x[0], 500);
    ASSERT_EQ(world.object_count, 1);
    EXPECT_EQ(world.object_host[0], 0);
    // With no object there is no burst, so no clock tick is spent showing one.
    EXPECT_EQ(clock_ticks(), tick);
}

TEST(Bomb, APlacementGlideOntoTheDoomedPixelEndsSoItsObjectGoesToo) {
    start();
    add_pixel(0, 0, 0);
    add_object(3, 0, 0, -50, 0);
    objects.placement_target_dx = 0;
    // The target offset differs from the object's own, -20 against -50, so the glide is still
    // under way when the countdown ends.
    objects.placement_target_dy = -20;
    objects.placement_target_dz = 0;
    world.flight.placement_flight = 1;
    world.flight.bomb_countdown = 1;
    bomb_frame();
    // explode_object keeps its object while placement_flight is set. The glide therefore has to
    // end first, or the object would be left with a host that no longer exists.
    EXPECT_EQ(world.flight.placement_flight, 0);
    EXPECT_EQ(world.object_count, 0);
    EXPECT_EQ(world.pixel_count, 0);
}

TEST(Bomb, AfterTheLastPixelTheWorldGoesOn) {
    start();
    add_pixel(20000, 0, 0);
    add_object(3, 0, 0, 0, 0);
    world.flight.nearest_pixel = 0;
    world.flight.bomb_countdown = 1;
    bomb_frame();
    EXPECT_EQ(world.pixel_count, 0);
    EXPECT_EQ(world.object_count, 0);
    // With no pixels left the index equals the count, which is one past the end and stands for no
    // nearest pixel.
    EXPECT_EQ(world.flight.nearest_pixel, world.pixel_count);

    // A free bomb has no pixel to go off at; a countdown left running (a
    // restored situation) just ends.
    add_object(kBombModel, -1, 20000, 0, 0);
    bomb_frame();
    EXPECT_EQ(world.flight.bomb_countdown, 0);
    EXPECT_EQ(world.object_count, 1);
    world.flight.bomb_countdown = 1;
    bomb_frame();
    EXPECT_EQ(world.flight.bomb_countdown, 0);
    // The count must stay at 0 when the countdown ends with nothing to destroy; taking one away
    // regardless would make it wrong.
    EXPECT_EQ(world.pixel_count, 0);
    EXPECT_EQ(world.object_count, 1);
}

TEST(BombScenario, ADroppedBombDestroysTheNearestPixelAHundredFramesLater) {
    testing_support::TempDir dir;
    testing_support::write_file("PIXELS.DEF", testing_support::fixture("objects/PIXELS.DEF"));
    scripted::reset();
    scripted::key_at_frame(0, ' '); // ends the title screen
    reset_session();
    reset_program_state();
    // Unlike the tests above, this one takes its definitions from PIXELS.DEF through the real
    // startup, so start() is not used.
    run_startup({"3", "pixels", "4", "objects"});
    // Pixel 1 is the target, 400 units ahead; pixel 2 keeps one object.
    for (int p = 0; p < 3; ++p) {
        world.pixel_x[p] = 100000.0 * (p + 1);
        world.pixel_y[p] = 0;
        world.pixel_z[p] = 100000;
        world.pixel_orbit_drive[p] = 0;
    }
    // Objects created by startup are dropped, so the counts and indices below are known.
    world.object_count = 0;
    add_object(3, 1, 0, -20, 0);
    add_object(3, 2, 5, -20, 5);
    world.viewer.x = 200000;
    world.viewer.y = -100;
    // The viewer is 400 units away in z and 100 in y, about 412 from the centre of pixel 1, and
    // some 100000 from the other two.
    world.viewer.z = 100000 - 400;
    world.viewer.pitch = 0;
    world.viewer.yaw = 0;
    mouse.look_x = 0;
    mouse.look_y = 0;
    enter_main_loop();
    // Here the frame itself finds the nearest pixel; the test only checks that it is pixel 1.
    ASSERT_TRUE(run_frame());
    ASSERT_EQ(world.flight.nearest_pixel, 1);

    world.flight.selected_model = kBombModel;
    platform_push_keystroke(0, kScanPageDown); // PgDn: the bomb leaves the hands
    ASSERT_TRUE(run_frame());
    EXPECT_EQ(world.flight.bomb_countdown, 100);
    // Only the two objects placed above are left: the bomb was released and went off within the
    // same frame. A selected model of -1 means that nothing is held.
    EXPECT_EQ(world.object_count, 2);
    EXPECT_EQ(world.flight.selected_model, -1);

    // Docking is refused while it counts down.
    platform_push_keystroke(0, kScanF4);
    ASSERT_TRUE(run_frame());
    EXPECT_EQ(world.flight.dock_progress, 0);
    // The frame with the docking key already took the countdown from 100 to 99, so 98 more bring
    // it to 1 and the next one, the hundredth, ends it.
    for (int i = 0; i < 98; ++i) {
        ASSERT_TRUE(run_frame());
    }
    EXPECT_EQ(world.flight.bomb_countdown, 1);
    EXPECT_EQ(world.pixel_count, 3);
    ASSERT_TRUE(run_frame());
    EXPECT_EQ(world.flight.bomb_countdown, 0);
    ASSERT_EQ(world.pixel_count, 2);
    ASSERT_EQ(world.object_count, 1);
    // The object left is the one from pixel 2, which is now pixel 1, at x = 300000.
    EXPECT_EQ(world.object_host[0], 1);
    EXPECT_DOUBLE_EQ(world.pixel_x[1], 300000);
    // The program goes on.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(run_frame());
    }
}
