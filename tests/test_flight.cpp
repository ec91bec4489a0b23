// Flight: thrust, turning, motion, pixel orbits, distances and the nearest
// pixel.
#include "world/layer_state.h"
#include "deflang/compiler.h"
#include "render/view.h"
#include "world/flight.h"
#include "world/frame_steps.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The tests share the global world, so each test, and each row of a table, calls this first to
// keep values from the one before out of its results. The trigonometric tables are built here too,
// before any step that turns or moves something.
void start() {
    reset_world_layer();
    build_trig_tables();
}

} // namespace

TEST(Flight, ForwardDoublesThrustPlusOneUpToTheCeiling) {
    start();
    // Each command makes the thrust 2t + 1, so 127 gives 255. The next would be 511 and is cut to
    // 300, where it stays.
    static const double expected[] = {1, 3, 7, 15, 31, 63, 127, 255, 300, 300};
    for (double t : expected) {
        forward_command();
        EXPECT_EQ(world.flight.thrust, t);
    }
    world.flight.velocity_z = 2.5;
    back_command();
    EXPECT_EQ(world.flight.thrust, 0.0);
    EXPECT_EQ(world.flight.velocity_z, 2.5); // braking cuts thrust, not speed
}

TEST(Flight, CommandsIgnoredWhileDockingUnlessWalking) {
    struct Row {
        const char* name;
        // Any value above zero blocks the commands, not just a finished docking: 0.5, 5 and 23 all
        // do. Walking lifts the block.
        double dock_progress;
        uint8_t walking;
        bool acts;
    };
    static const Row rows[] = {
        {"free flight", 0, 0, true},  {"docking", 5, 0, false}, {"docked", 23, 0, false},
        {"undocking", 0.5, 0, false}, {"walking", 23, 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        world.flight.dock_progress = row.dock_progress;
        world.flight.walking = row.walking;
        world.flight.pitch_rate = 0;
        world.flight.yaw_rate = 0;
        pitch_step(+1);
        yaw_step(-1);
        EXPECT_EQ(world.flight.pitch_rate, row.acts ? 1 : 0);
        EXPECT_EQ(world.flight.yaw_rate, row.acts ? -1 : 0);
        // While walking, forward and back move the walker and leave the thrust alone, so the
        // thrust is checked only in the other rows: 7 goes to 2 * 7 + 1 = 15 where the command
        // acts and stays 7 where it is ignored.
        if (row.walking == 0) {
            world.flight.thrust = 7;
            forward_command();
            EXPECT_EQ(world.flight.thrust, row.acts ? 15 : 7);
            back_command();
            EXPECT_EQ(world.flight.thrust, row.acts ? 0 : 7);
        }
    }
}

TEST(Flight, RateStepsStayWithinThree) {
    start();
    for (int i = 0; i < 5; ++i) {
        pitch_step(+1);
        yaw_step(-1);
    }
    EXPECT_EQ(world.flight.pitch_rate, 3);
    EXPECT_EQ(world.flight.yaw_rate, -3);
    // From +3 to -3 takes six steps; the seventh shows that the lower limit holds as well.
    for (int i = 0; i < 7; ++i) {
        pitch_step(-1);
        yaw_step(+1);
    }
    EXPECT_EQ(world.flight.pitch_rate, -3);
    EXPECT_EQ(world.flight.yaw_rate, 3);
}

TEST(Flight, WalkingCommandsStepTheWalkerInsteadOfThrusting) {
    start();
    world.pixel_count = 1;
    defs.dock_span_x[0] = 100;
    defs.dock_span_z[0] = 100;
    world.flight.dock_progress = 23;
    world.flight.walking = 1;
    world.flight.thrust = 7;
    forward_command();
    EXPECT_EQ(world.flight.thrust, 7);
    // One step is 4 units along z when facing yaw 0, and the step back returns to the start. The
    // thrust stays 7 throughout, where free flight would make it 15 and then 0.
    EXPECT_NEAR(world.flight.walker_z, 4.0, 1e-9);
    back_command();
    EXPECT_EQ(world.flight.thrust, 7);
    EXPECT_NEAR(world.flight.walker_z, 0.0, 1e-9);
}

TEST(Flight, AnglesWrapOnceAndThrustAcceleratesAlongTheView) {
    struct Row {
        const char* name;
        int16_t pitch, yaw, pitch_rate, yaw_rate;
        int16_t pitch_after, yaw_after;
        // The change in velocity is -sin(yaw) * cos(pitch), sin(pitch) and cos(yaw) * cos(pitch),
        // taken at the angles after the turn. For yaw 358 + 3 = 361, folded to 1, that is
        // -0.0174524, 0 and 0.9998477.
        double dvx, dvy, dvz;
    };
    // Thrust 100 adds 1.0 per frame along the view of the new angles.
    static const Row rows[] = {
        {"level, north", 0, 0, 0, 0, 0, 0, 0.0, 0.0, 1.0},
        {"yaw 90", 0, 90, 0, 0, 0, 90, -1.0, 0.0, 0.0},
        {"pitch 90", 90, 0, 0, 0, 90, 0, 0.0, 1.0, 0.0},
        {"yaw 358 + 3", 0, 358, 0, 3, 0, 1, -0.0174524, 0.0, 0.9998477},
        {"pitch 1 - 3", 1, 0, -3, 0, 358, 0, 0.0, -0.0348995, 0.9993908},
        {"yaw 360 folds to 0", 0, 360, 0, 0, 0, 0, 0.0, 0.0, 1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        world.viewer.pitch = row.pitch;
        world.viewer.yaw = row.yaw;
        world.flight.pitch_rate = row.pitch_rate;
        world.flight.yaw_rate = row.yaw_rate;
        world.flight.thrust = 100;
        // A speed already present shows that thrust is added to the velocity and doesn't replace
        // it.
        world.flight.velocity_x = 1.0;
        world.viewer.x = 10.0;
        advance_flight();
        EXPECT_EQ(world.viewer.pitch, row.pitch_after);
        EXPECT_EQ(world.viewer.yaw, row.yaw_after);
        EXPECT_NEAR(world.flight.velocity_x, 1.0 + row.dvx, 1e-6);
        EXPECT_NEAR(world.flight.velocity_y, row.dvy, 1e-6);
        EXPECT_NEAR(world.flight.velocity_z, row.dvz, 1e-6);
        // The position moves by the new velocity.
        EXPECT_EQ(world.viewer.x, 10.0 + world.flight.velocity_x);
        // An exact comparison works because y and z start at zero, so the position is the new
        // velocity itself. Moving by the old velocity would leave them at zero.
        EXPECT_EQ(world.viewer.y, world.flight.velocity_y);
        EXPECT_EQ(world.viewer.z, world.flight.velocity_z);
    }
}

TEST(Flight, CoastsAtConstantVelocityWithoutThrust) {
    start();
    // These speeds are exact in binary, so a thousand additions bring no rounding and the end
    // position is simply a thousand times the speed.
    world.flight.velocity_x = 0.5;
    world.flight.velocity_y = -0.25;
    world.flight.velocity_z = 3.0;
    for (int i = 0; i < 1000; ++i) {
        advance_flight();
    }
    EXPECT_EQ(world.flight.velocity_x, 0.5);
    EXPECT_EQ(world.flight.velocity_z, 3.0);
    EXPECT_DOUBLE_EQ(world.viewer.x, 500.0);
    EXPECT_DOUBLE_EQ(world.viewer.y, -250.0);
    EXPECT_DOUBLE_EQ(world.viewer.z, 3000.0);
}

TEST(Flight, OrbitStepsDriveSpeedAndThePiCorrection) {
    struct Row {
        const char* name;
        double x0, z0, angle0;
        uint8_t drive;
        // The angle falls by 50.85 * drive / r, so at r = 1000 by 0.05085 for drive 1 and 0.1017
        // for drive 2. On the axis r is zero and there is nothing to divide by, so that row
        // expects no change.
        double angle_after, x_after, z_after;
    };
    static const double pi = 3.141592654;
    // r = 1000: one drive object moves the pixel 50.85 units along the circle.
    static const Row rows[] = {
        {"drive 1 from the +x axis", 1000, 0, 0, 1, -0.05085, 1000 * std::cos(-0.05085),
         1000 * std::sin(-0.05085)},
        {"drive 2 twice as far", 1000, 0, 0, 2, -0.1017, 1000 * std::cos(-0.1017),
         1000 * std::sin(-0.1017)},
        {"fresh angle on the -x side keeps its side", -1000, 0, 0, 1, -0.05085 + pi,
         1000 * std::cos(-0.05085 + pi), 1000 * std::sin(-0.05085 + pi)},
        {"fresh angle within r/2 of the +x axis jumps there", 960, 280, 0, 1, -0.05085,
         1000 * std::cos(-0.05085), 1000 * std::sin(-0.05085)},
        {"an angle that fits moves on", 0, 1000, pi / 2, 1, pi / 2 - 0.05085,
         1000 * std::cos(pi / 2 - 0.05085), 1000 * std::sin(pi / 2 - 0.05085)},
        {"on the axis it stays", 0, 0, 0.5, 3, 0.5, 0, 0},
    };
    // An angle that doesn't fit the position is corrected before the step. At x = -1000 the angle
    // 0 points to the opposite side, so pi is added. At (960, 280), where r is 1000, the point
    // (1000, 0) is about 283 away, less than r / 2, so the angle 0 is kept and the pixel jumps
    // onto it.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        world.pixel_count = 2;
        world.pixel_x[1] = row.x0;
        // An arbitrary height that must come out unchanged, since orbits run in the x-z plane.
        world.pixel_y[1] = -777.0;
        world.pixel_z[1] = row.z0;
        world.pixel_orbit_angle[1] = row.angle0;
        world.pixel_orbit_drive[1] = row.drive;
        world.pixel_x[0] = 5.0; // undriven: never moves
        world.pixel_z[0] = 6.0;
        orbit_pixels();
        EXPECT_NEAR(world.pixel_orbit_angle[1], row.angle_after, 1e-9);
        EXPECT_NEAR(world.pixel_x[1], row.x_after, 1e-6);
        EXPECT_NEAR(world.pixel_z[1], row.z_after, 1e-6);
        EXPECT_EQ(world.pixel_y[1], -777.0);
        EXPECT_EQ(world.pixel_x[0], 5.0);
        EXPECT_EQ(world.pixel_z[0], 6.0);
        EXPECT_EQ(world.pixel_orbit_angle[0], 0.0);
    }
}

TEST(Flight, OrbitNotesTheNearestPixelBeforeMovingIt) {
    start();
    world.pixel_count = 2;
    world.pixel_x[1] = 1000;
    world.pixel_orbit_drive[1] = 1;
    // The nearest pixel has to be the driven one; the place of a pixel that stands still would be
    // the same before and after.
    world.flight.nearest_pixel = 1;
    orbit_pixels();
    EXPECT_EQ(world.flight.nearest_old_x, 1000.0);
    EXPECT_EQ(world.flight.nearest_old_z, 0.0);
    // Proves that the pixel did move, to z of about -50.8, so the zero noted above can only be its
    // place before the step.
    EXPECT_NE(world.pixel_z[1], 0.0);
}

TEST(Flight, DistancesAreMeasuredInDouble) {
    start();
    world.pixel_count = 2;
    // Far out, where a float could not hold the half unit.
    world.viewer.x = 1e7 + 0.5;
    // Pixel 0 is 3 away in x and 4 in y, which gives 5; pixel 1 is half a unit away in x alone.
    // Floats near 1e7 are a whole unit apart, so subtracting after rounding to float would lose
    // that half.
    world.viewer.y = 2.0;
    world.viewer.z = 3.0;
    world.pixel_x[0] = 1e7 + 3.5;
    world.pixel_y[0] = 6.0;
    world.pixel_z[0] = 3.0;
    world.pixel_x[1] = 1e7;
    world.pixel_y[1] = 2.0;
    world.pixel_z[1] = 3.0;
    update_pixel_distances();
    EXPECT_EQ(world.pixel_distance[0], 5.0f);
    EXPECT_EQ(world.pixel_distance[1], 0.5f);
}

TEST(Flight, NearestPixel) {
    struct Row {
        const char* name;
        float distances[4];
        // -1 means that there is no preview. Otherwise the last pixel is left out of the search:
        // in the row with 2, index 3 is passed over at distance 1 and index 2 wins at 30.
        int16_t preview_type;
        double dock_progress;
        uint8_t bomb_countdown;
        uint16_t nearest_before;
        uint16_t nearest_after;
    };
    static const Row rows[] = {
        {"the nearest", {50, 20, 30, 40}, -1, 0, 0, 3, 1},
        {"ties keep the lower index", {50, 20, 20, 20}, -1, 0, 0, 3, 1},
        {"pixel 0 when all equal", {7, 7, 7, 7}, -1, 0, 0, 3, 0},
        {"the last one without a preview", {50, 40, 30, 1}, -1, 0, 0, 0, 3},
        {"the preview pixel is never chosen", {50, 40, 30, 1}, 2, 0, 0, 0, 2},
        {"frozen while docking", {50, 20, 30, 40}, -1, 3, 0, 3, 3},
        {"frozen during a bomb countdown", {50, 20, 30, 40}, -1, 0, 40, 3, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        world.pixel_count = 4;
        for (int i = 0; i < 4; ++i) {
            world.pixel_distance[i] = row.distances[i];
        }
        world.flight.preview_type = row.preview_type;
        world.flight.dock_progress = row.dock_progress;
        world.flight.bomb_countdown = row.bomb_countdown;
        // In the frozen rows the distances would pick index 1, so a 3 that survives shows that the
        // search was not made.
        world.flight.nearest_pixel = row.nearest_before;
        find_nearest_pixel();
        EXPECT_EQ(world.flight.nearest_pixel, row.nearest_after);
    }
}

// The motion step of a frame, docked on a driven pixel: the pixel orbits
// first (its place before is noted for undocking), then the approach puts
// the craft on the docking eye of where the pixel is now, then the distances
// are measured from there; last the walker's position is kept, before the
// controls move him.
TEST(Flight, TheMotionStepOrbitsThenDocksThenMeasures) {
    start();
    world.pixel_count = 2;
    world.pixel_type[0] = 0;
    world.pixel_x[0] = 1000.0;
    world.pixel_y[0] = -50.0;
    world.pixel_z[0] = 0.0;
    world.pixel_orbit_drive[0] = 1;
    // Far enough away that pixel 0 is still the nearest after the frame.
    world.pixel_x[1] = -30000.0;
    defs.dock_x[0] = 20.0f;
    defs.dock_y[0] = -10.0f;
    defs.dock_z[0] = -30.0f;
    FlightState& f = world.flight;
    f.nearest_pixel = 0;
    f.dock_progress = 23.0;
    // The craft starts on the docking eye of the pixel's old place: the dock offset added to the
    // pixel, and a further 16 taken from y, which gives -50 - 10 - 16 = -76.
    world.viewer.x = 1000.0 + 20.0;
    world.viewer.y = -50.0 - 10.0 - 16.0;
    world.viewer.z = -30.0;
    f.walker_x = 12.0;
    f.walker_z = -4.0;

    motion_frame();
    EXPECT_EQ(f.nearest_old_x, 1000.0);
    EXPECT_EQ(f.nearest_old_z, 0.0);
    const double x = world.pixel_x[0];
    const double z = world.pixel_z[0];
    // The straight distance is a little shorter than the 50.85 along the circle: 2 * 1000 *
    // sin(0.025425) is about 50.845, within the 0.01 allowed.
    ASSERT_NEAR(std::hypot(x - 1000.0, z), 50.85, 0.01);
    // Measured from the pixel's new place. Had the approach run before the orbit, the craft would
    // be left about 51 units behind in z.
    EXPECT_NEAR(world.viewer.x, x + 20.0, 1e-9);
    EXPECT_NEAR(world.viewer.y, -76.0, 1e-9);
    EXPECT_NEAR(world.viewer.z, z - 30.0, 1e-9);
    // The offsets from pixel to eye are 20, 10 + 16 = 26 and 30, about 44.45 in all. Distances
    // taken before the craft was moved would not match this.
    EXPECT_FLOAT_EQ(world.pixel_distance[0],
                    static_cast<float>(std::sqrt(20.0 * 20.0 + 26.0 * 26.0 + 30.0 * 30.0)));
    EXPECT_EQ(f.nearest_pixel, 0);
    EXPECT_EQ(f.walker_prev_x, 12.0);
    EXPECT_EQ(f.walker_prev_z, -4.0);
}
