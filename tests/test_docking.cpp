// Docking, undocking, leaving the cockpit, walking on a pixel's boxes and
// boarding again. The world is set up by hand; the pixel types come from
// tests/data/docking/PIXELS.DEF through the element compiler.
#include "app/program/main_loop.h"
#include "app/program/program.h"
#include "app/program/startup.h"
#include "deflang/compiler.h"
#include "platform/keycodes.h"
#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"
#include "platform/session.h"
#include "render/glow.h"
#include "render/view.h"
#include "support/test_support.h"
#include "world/backdrop.h"
#include "world/docking.h"
#include "world/flight.h"
#include "world/frame_steps.h"
#include "world/objects.h"
#include "world/situation.h"
#include "world/turns.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using testing_support::fixture;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

FlightState& flight() {
    return world.flight;
}

// One frame through the world's own frame steps, in the main loop's order,
// drawing included; `command` stands for the controls of the frame. A change
// inside a step (the order of the orbit and the approach, where the
// walker's position is kept) reaches these tests as it reaches the program.
void sim_frame(const std::function<void()>& command = {}) {
    motion_frame();
    if (command) {
        command();
    }
    measures_frame();
    walk_frame();
    draw_backdrop();
    {
        GlowBatch batch;
        draw_world_frame();
        objects_frame();
        cockpit_frame();
        draw_overlay_frame(0, false);
    }
    effects_frame();
}

// The docked cockpit eye of pixel p.
void eye_of(int p, double* eye) {
    const uint16_t t = world.pixel_type[p];
    eye[0] = world.pixel_x[p] + defs.dock_x[t];
    eye[1] = world.pixel_y[p] + defs.dock_y[t] - 16.0;
    eye[2] = world.pixel_z[p] + defs.dock_z[t];
}

class Docking : public ::testing::Test {
  protected:
    TempDir dir;

    void SetUp() override {
        reset_session();
        reset_program_state();
        build_trig_tables();
        write_file("PIXELS.DEF", fixture("docking/PIXELS.DEF"));
        world.type_count = 3;
        world.model_count = 5;
        for (int16_t slot : {0, 1, 2, 250, 251}) {
            defs.cache_count = 0;
            compile_definition(slot);
        }
        // Empty cache: the walking test compiles the type it needs.
        defs.cache_count = 0;
        // Four pixels far apart: the deck, the disc, the bare rectangle and
        // a bare rectangle out on the x axis for orbiting.
        const double positions[4][3] = {
            {3000, -600, 9000}, {-60000, 0, 0}, {0, 0, 70000}, {20000, -100, 0}};
        const uint16_t types[4] = {0, 1, 2, 2};
        world.pixel_count = 4;
        for (int p = 0; p < 4; ++p) {
            world.pixel_type[p] = types[p];
            world.pixel_x[p] = positions[p][0];
            world.pixel_y[p] = positions[p][1];
            world.pixel_z[p] = positions[p][2];
        }
    }

    // Places the viewer above and behind the eye of pixel p, docks and runs
    // frames until docked.
    void dock_on(int p, int16_t yaw = 0) {
        double eye[3];
        eye_of(p, eye);
        world.viewer.x = eye[0];
        world.viewer.y = eye[1] - 100.0;
        world.viewer.z = eye[2] - 100.0;
        world.viewer.pitch = 0;
        world.viewer.yaw = yaw;
        sim_frame(dock_command);
        ASSERT_EQ(flight().nearest_pixel, p);
        for (int i = 0; i < 60 && flight().dock_progress != 23.0; ++i) {
            sim_frame();
        }
        ASSERT_EQ(flight().dock_progress, 23.0);
    }

    void walk_on(int p, int16_t yaw = 0) {
        dock_on(p, yaw);
        sim_frame(exit_command);
        ASSERT_EQ(flight().walking, 1);
    }

    void steps(int count, double s) {
        for (int i = 0; i < count; ++i) {
            sim_frame([s] {
                if (s > 0) {
                    forward_command();
                } else {
                    back_command();
                }
            });
        }
    }
};

} // namespace

TEST_F(Docking, ApproachTakesItsStepsAndLevelsTheNose) {
    double eye[3];
    eye_of(0, eye);
    world.viewer.x = eye[0] + 30.0;
    world.viewer.y = eye[1] - 200.0;
    world.viewer.z = eye[2] - 300.0;
    world.viewer.pitch = 30;
    flight().thrust = 63.0;
    flight().pitch_rate = 2;
    flight().yaw_rate = -1;
    std::vector<double> progress;
    sim_frame(dock_command);
    EXPECT_EQ(flight().pitch_rate, 0);
    EXPECT_EQ(flight().yaw_rate, 0);
    progress.push_back(flight().dock_progress);
    for (int i = 0; i < 60; ++i) {
        sim_frame();
        progress.push_back(flight().dock_progress);
    }
    std::vector<double> expected;
    for (int v = 1; v <= 13; ++v) {
        expected.push_back(v);
    }
    for (double v = 13.5; v < 21.6; v += 0.5) {
        expected.push_back(v);
    }
    for (double v : {21.7, 21.9, 22.1, 22.2, 22.3, 22.4, 22.5, 22.6, 22.7, 22.8, 22.9}) {
        expected.push_back(v);
    }
    ASSERT_GE(progress.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(progress[i], expected[i], 1e-9);
    }
    // The value near 23 may take one more 0.1 step before it is clamped.
    const size_t tail = expected.size();
    EXPECT_NEAR(progress[tail], 23.0, 0.1 + 1e-9);
    EXPECT_EQ(progress[tail + 2], 23.0);
    EXPECT_EQ(progress.back(), 23.0);
    EXPECT_EQ(flight().dock_step, 0.0);
    EXPECT_EQ(flight().thrust, 0.0);
    EXPECT_EQ(flight().velocity_y, 0.0);
    EXPECT_NEAR(world.viewer.x, eye[0], 1e-9);
    EXPECT_NEAR(world.viewer.y, eye[1], 1e-9);
    EXPECT_NEAR(world.viewer.z, eye[2], 1e-9);
    EXPECT_EQ(world.viewer.pitch, 0);
    EXPECT_EQ(flight().nearest_pixel, 0);
}

TEST_F(Docking, DockCommandConditions) {
    struct Row {
        const char* name;
        uint8_t drive;
        float distance;
        double above_eye; // how far the viewer is above the docking eye
        double progress;
        uint8_t bomb;
        uint8_t walking;
        bool docks;
    };
    static const Row rows[] = {
        {"in range above the eye", 0, 499.0f, 1.0, 0, 0, 0, true},
        {"at the range", 0, 500.0f, 1.0, 0, 0, 0, false},
        {"two drive objects", 2, 2499.0f, 1.0, 0, 0, 0, true},
        {"two drive objects, beyond", 2, 2500.0f, 1.0, 0, 0, 0, false},
        {"forty drive objects keep widening", 40, 40000.0f, 1.0, 0, 0, 0, true},
        {"below the docking eye", 0, 100.0f, -1.0, 0, 0, 0, false},
        {"level with the docking eye", 0, 100.0f, 0.0, 0, 0, 0, false},
        {"bomb countdown", 0, 100.0f, 1.0, 0, 50, 0, false},
        {"already docking", 0, 100.0f, 1.0, 5, 0, 0, false},
        {"walking", 0, 100.0f, 1.0, 23, 0, 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FlightState& f = flight();
        f = FlightState{};
        f.nearest_pixel = 0;
        f.dock_progress = row.progress;
        f.bomb_countdown = row.bomb;
        f.walking = row.walking;
        f.pitch_rate = 3;
        f.yaw_rate = -3;
        world.pixel_orbit_drive[0] = row.drive;
        world.pixel_distance[0] = row.distance;
        double eye[3];
        eye_of(0, eye);
        world.viewer.y = eye[1] - row.above_eye;
        dock_command();
        EXPECT_EQ(f.dock_step, row.docks ? 1.0 : 0.0);
        EXPECT_EQ(f.dock_progress, row.progress);
        EXPECT_EQ(f.pitch_rate, row.docks ? 0 : 3);
        EXPECT_EQ(f.undocking, 0);
    }
    EXPECT_EQ(docking_range(2), 2500);
    EXPECT_EQ(docking_range(255), 255500);
}

TEST_F(Docking, RidesWithAnOrbitingPixelAndUndocksWithItsMotion) {
    world.pixel_orbit_drive[3] = 1;
    dock_on(3);
    double eye[3];
    for (int i = 0; i < 5; ++i) {
        sim_frame();
        eye_of(3, eye);
        EXPECT_NEAR(world.viewer.x, eye[0], 1e-6);
        EXPECT_NEAR(world.viewer.z, eye[2], 1e-6);
    }
    double motion_x = 0.0;
    double motion_z = 0.0;
    sim_frame([&] {
        motion_x = world.pixel_x[3] - flight().nearest_old_x;
        motion_z = world.pixel_z[3] - flight().nearest_old_z;
        dock_command();
    });
    ASSERT_NE(motion_z, 0.0);
    EXPECT_EQ(flight().dock_progress, 22.0);
    for (int i = 0; i < 21; ++i) {
        sim_frame();
        EXPECT_NE(flight().undocking, 0);
    }
    sim_frame();
    EXPECT_EQ(flight().dock_progress, 0.0);
    EXPECT_EQ(flight().undocking, 0);
    EXPECT_EQ(flight().velocity_x, motion_x);
    EXPECT_EQ(flight().velocity_z, motion_z);
    EXPECT_NEAR(flight().velocity_y, -2.3, 1e-9);
    // Free flight from here: the craft coasts with that velocity.
    const double x0 = world.viewer.x, y0 = world.viewer.y, z0 = world.viewer.z;
    sim_frame();
    EXPECT_EQ(world.viewer.x, x0 + motion_x);
    EXPECT_EQ(world.viewer.y, y0 + flight().velocity_y);
    EXPECT_EQ(world.viewer.z, z0 + motion_z);
}

TEST_F(Docking, ExtrOnlyFromDockedWithALevelNose) {
    struct Row {
        const char* name;
        int16_t pitch;
        double progress;
        uint8_t placement;
        bool walks;
    };
    static const Row rows[] = {
        {"docked, level", 0, 23, 0, true}, {"nose down", 10, 23, 0, false},
        {"nose up", 350, 23, 0, false},    {"still docking", 0, 22.9, 0, false},
        {"free flight", 0, 0, 0, false},   {"placement flight", 0, 23, 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reset_docking_state();
        FlightState& f = flight();
        f = FlightState{};
        f.dock_progress = row.progress;
        f.placement_flight = row.placement;
        f.walker_x = 55.0;
        world.viewer.pitch = row.pitch;
        double eye[3];
        eye_of(0, eye);
        world.viewer.x = eye[0];
        world.viewer.y = eye[1];
        world.viewer.z = eye[2];
        exit_command();
        EXPECT_EQ(f.walking, row.walks ? 1 : 0);
        EXPECT_EQ(f.walker_x, row.walks ? 0.0 : 55.0);
        if (row.walks) {
            EXPECT_EQ(f.walker_y, 7.0);
            EXPECT_EQ(docking.walk_reference[1], eye[1] - 36.0);
            EXPECT_EQ(docking.walk_reference[0], eye[0]);
        }
    }
}

TEST_F(Docking, WalkerOnTheFloorHasHisEyeFortyFiveAboveIt) {
    walk_on(0);
    sim_frame();
    EXPECT_EQ(flight().walker_y, 7.0);
    EXPECT_EQ(flight().climb_step, 0.0);
    // Feet on the docking level, 10 above the pixel's centre.
    EXPECT_EQ(world.viewer.y + 45.0, world.pixel_y[0] - 10.0);
    // The empty cockpit stays at the docking eye.
    double eye[3];
    eye_of(0, eye);
    EXPECT_EQ(docking.cockpit_origin[1], eye[1]);
}

TEST_F(Docking, ClimbsASixtyUnitBoxOverAboutADozenFrames) {
    // Facing -x, back steps walk toward +x; the box covers x 80..120.
    walk_on(0, 90);
    steps(19, -4.0);
    EXPECT_EQ(flight().walker_y, 7.0);
    steps(1, -4.0);
    ASSERT_EQ(flight().walker_x, 80.0);
    // The climb is found now and applied from the next frame, a third of
    // what is left each frame.
    EXPECT_EQ(flight().walker_y, 7.0);
    EXPECT_NEAR(flight().climb_step, -60.0, 1e-9);
    sim_frame();
    EXPECT_NEAR(flight().walker_y, 7.0 - 20.0, 1e-9);
    int frames = 1;
    while (std::fabs(flight().walker_y - (-53.0)) > 0.01 && frames < 40) {
        sim_frame();
        ++frames;
    }
    EXPECT_GE(frames, 10);
    EXPECT_LE(frames, 14);
    sim_frame();
    EXPECT_NEAR(flight().walker_y, -53.0, 1e-9);
    EXPECT_EQ(docking.standing_x, world.pixel_x[0] + 100.0);
    // Over the low box listed after it the higher top still wins.
    steps(5, -4.0);
    sim_frame();
    EXPECT_EQ(flight().walker_x, 100.0);
    EXPECT_NEAR(flight().walker_y, -53.0, 1e-9);
    // Off the far side the walker comes back down to the floor.
    steps(6, -4.0);
    for (int i = 0; i < 20; ++i) {
        sim_frame();
    }
    EXPECT_EQ(flight().walker_x, 124.0);
    EXPECT_NEAR(flight().walker_y, 7.0, 1e-9);
}

TEST_F(Docking, ObstaclesOfTheDeck) {
    struct Row {
        const char* name;
        int16_t yaw; // back steps walk opposite to the view
        int count;
        double end_x, end_z;
        double walker_y;
    };
    static const Row rows[] = {
        // A box 80 high at x -120..-80 is a wall.
        {"eighty-unit wall", 270, 30, -76.0, 0.0, 7.0},
        // A high box floating 120 above the floor at z 80..120.
        {"walked under a high box", 180, 40, 0.0, 160.0, 7.0},
        // A forbidden box at z -120..-80.
        {"forbidden box", 0, 30, 0.0, -76.0, 7.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        walk_on(0, row.yaw);
        bool stayed_on_floor = true;
        for (int i = 0; i < row.count; ++i) {
            steps(1, -4.0);
            stayed_on_floor = stayed_on_floor && flight().walker_y == 7.0;
        }
        EXPECT_NEAR(flight().walker_x, row.end_x, 1e-6);
        EXPECT_NEAR(flight().walker_z, row.end_z, 1e-6);
        EXPECT_TRUE(stayed_on_floor);
    }
}

// A forward step bobs the walker; a refused one must take its bob back, or
// pushing against an obstacle would move his eye frame by frame until the
// floor is out of reach and no step is possible any more.
TEST_F(Docking, ARefusedForwardStepLeavesTheWalkerWhereHeWas) {
    struct Row {
        const char* name;
        int16_t yaw; // forward steps walk along the view
        double end_x, end_z;
    };
    static const Row rows[] = {
        {"eighty-unit wall", 90, -76.0, 0.0},
        {"forbidden box", 180, 0.0, -76.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        walk_on(0, row.yaw);
        for (int i = 0; i < 25; ++i) {
            // The clock moves on as in the program, and the bob with it.
            backend_sleep_ns(kFrameSpacingNs);
            steps(1, 4.0);
        }
        ASSERT_NEAR(flight().walker_x, row.end_x, 1e-6);
        ASSERT_NEAR(flight().walker_z, row.end_z, 1e-6);
        for (int i = 0; i < 300; ++i) {
            SCOPED_TRACE(i);
            const double x = flight().walker_x;
            const double y = flight().walker_y;
            const double z = flight().walker_z;
            backend_sleep_ns(kFrameSpacingNs);
            steps(1, 4.0);
            ASSERT_EQ(flight().walker_x, x);
            ASSERT_EQ(flight().walker_y, y);
            ASSERT_EQ(flight().walker_z, z);
        }
        EXPECT_NEAR(flight().walker_y, 7.0, 1e-9);
    }
}

TEST_F(Docking, AHighBoxReachingTheFeetIsClimbed) {
    // The high box at x 180..220 reaches down to the floor; its top is 40
    // above it.
    walk_on(0, 90);
    steps(45, -4.0);
    for (int i = 0; i < 20; ++i) {
        sim_frame();
    }
    EXPECT_EQ(flight().walker_x, 180.0);
    EXPECT_NEAR(flight().walker_y, 7.0 - 40.0, 1e-9);
}

TEST_F(Docking, WalkingAreaConfinement) {
    struct Row {
        const char* name;
        int pixel;
        int16_t yaw;
        double end_x, end_z;
    };
    static const Row rows[] = {
        // Disc of radius 200 around the centre, which lies at x -50 from
        // the docking point: x stops at 148 and -248.
        {"disc toward +x", 1, 90, 148.0, 0.0},
        {"disc toward -x", 1, 270, -248.0, 0.0},
        // Rectangle of 300 x 250 around the centre at (-40, -20).
        {"rectangle toward +x", 2, 90, 260.0, 0.0},
        {"rectangle toward -x", 2, 270, -340.0, 0.0},
        {"rectangle toward -z", 2, 0, 0.0, -270.0},
        {"rectangle toward +z", 2, 180, 0.0, 230.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        walk_on(row.pixel, row.yaw);
        steps(100, -4.0);
        EXPECT_NEAR(flight().walker_x, row.end_x, 1e-6);
        EXPECT_NEAR(flight().walker_z, row.end_z, 1e-6);
        EXPECT_NEAR(flight().walker_y, 7.0, 1e-9);
    }
}

TEST_F(Docking, ForwardStepsBobAndBackStepsDoNot) {
    walk_on(2, 0);
    const double y0 = flight().walker_y;
    walking_step(-4.0);
    EXPECT_EQ(flight().walker_y, y0);
    EXPECT_EQ(flight().walker_z, -4.0);
    const double bob = ((clock_ticks() % 10) - 4) / 5.0;
    walking_step(4.0);
    EXPECT_EQ(flight().walker_y, y0 + bob);
    EXPECT_EQ(flight().walker_z, 0.0);
    // The bob is taken back by the floor over the next frames.
    for (int i = 0; i < 10; ++i) {
        sim_frame();
    }
    EXPECT_NEAR(flight().walker_y, 7.0, 1e-9);
}

TEST_F(Docking, NoFallOfMoreThanSeventyUnits) {
    walk_on(2, 0);
    flight().walker_y = -70.0; // 77 above the bare floor
    flight().climb_step = 0.0;
    steps(1, -4.0);
    EXPECT_EQ(flight().walker_z, 0.0);
    EXPECT_EQ(flight().walker_y, -70.0);
}

TEST_F(Docking, ObjectsAreObstaclesOnlyWithTheTabOption) {
    // A tall crate (80 high) resting on the bare rectangle at walker x
    // 90..110.
    for (bool tab : {false, true}) {
        SCOPED_TRACE(tab ? "tab" : "no tab");
        SetUp();
        world.object_count = 1;
        world.object_model[0] = 3;
        world.object_host[0] = 2;
        world.object_dx[0] = 140.0;
        world.object_dy[0] = -10.0;
        world.object_dz[0] = 20.0;
        if (tab) {
            flight().view_options |= 4;
        }
        walk_on(2, 90);
        steps(35, -4.0);
        EXPECT_EQ(flight().walker_x, tab ? 88.0 : 140.0);
        EXPECT_NEAR(flight().walker_y, 7.0, 1e-9);
        // Asked for explicitly, the objects always count.
        flight().walker_prev_x = 100.0;
        docking.walk_trial[0] = world.pixel_x[2] + 140.0;
        docking.walk_trial[1] = docking.walk_reference[1] + 7.0;
        docking.walk_trial[2] = world.pixel_z[2] + 20.0;
        EXPECT_EQ(position_test_walking(2, false), tab ? 1 : 0);
        EXPECT_EQ(position_test_walking(2, true), 1);
    }
}

TEST_F(Docking, GrabRequestRunsThePickUpSearchWhileWalking) {
    // A light parcel 10 ahead of the walker, who faces +x.
    world.object_count = 1;
    world.object_model[0] = 4;
    world.object_host[0] = 2;
    world.object_dx[0] = 40.0 + 10.0;
    world.object_dy[0] = -10.0;
    world.object_dz[0] = 20.0;
    walk_on(2, 270);
    sim_frame();
    EXPECT_EQ(flight().grab_candidate, -1);
    sim_frame([] { flight().grab_request = 1; });
    EXPECT_EQ(flight().grab_candidate, 0);
}

TEST_F(Docking, PitchLimitWhileWalking) {
    struct Row {
        int16_t pitch;
        int16_t limited; // -1: left alone
    };
    static const Row rows[] = {{90, -1},   {91, 90},   {120, 90}, {180, 90},
                               {181, 270}, {269, 270}, {270, -1}, {300, -1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pitch);
        flight().walking = 1;
        flight().pitch_rate = 2;
        mouse.look_y = 7;
        world.viewer.pitch = row.pitch;
        walking_pitch_limit();
        if (row.limited < 0) {
            EXPECT_EQ(world.viewer.pitch, row.pitch);
            EXPECT_EQ(flight().pitch_rate, 2);
            EXPECT_EQ(mouse.look_y, 7);
        } else {
            EXPECT_EQ(world.viewer.pitch, row.limited);
            EXPECT_EQ(flight().pitch_rate, 0);
            EXPECT_EQ(mouse.look_y, row.limited * 5);
        }
    }
    flight().walking = 0;
    world.viewer.pitch = 150;
    walking_pitch_limit();
    EXPECT_EQ(world.viewer.pitch, 150);
}

TEST_F(Docking, BoardingBringsThePilotBackToTheCockpit) {
    struct Row {
        const char* name;
        int16_t docked_yaw;
    };
    // With the cockpit at yaw 0 the view turns toward 360, folds to 0 and
    // may go round once more before the pilot is aboard.
    static const Row rows[] = {{"cockpit yaw 30", 30}, {"cockpit yaw 0", 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        walk_on(0, row.docked_yaw);
        const int16_t asc = flight().cockpit_asc;
        EXPECT_EQ(asc, row.docked_yaw == 0 ? 0 : 360 - row.docked_yaw);
        // Out to z 40, look around, and back to z 0.
        world.viewer.yaw = 0;
        steps(10, 4.0);
        world.viewer.yaw = 180;
        steps(10, 4.0);
        world.viewer.yaw = 100;
        world.viewer.pitch = 30;
        EXPECT_EQ(flight().cockpit_asc, asc); // frozen while walking
        sim_frame(exit_command);
        ASSERT_EQ(flight().boarding, 1 + 1);
        int frames = 1;
        while (flight().walking && frames < 400) {
            sim_frame();
            ++frames;
        }
        EXPECT_EQ(flight().walking, 0);
        EXPECT_EQ(flight().boarding, 0);
        EXPECT_GE(frames, 23);
        EXPECT_EQ(world.viewer.pitch, 0);
        EXPECT_EQ(world.viewer.yaw % 360, row.docked_yaw);
        // Back aboard the viewer sits a little below the eye; the approach
        // sets it on the eye, overshooting once by that distance.
        sim_frame();
        sim_frame();
        double eye[3];
        eye_of(0, eye);
        EXPECT_EQ(world.viewer.yaw, row.docked_yaw);
        EXPECT_NEAR(world.viewer.x, eye[0], 1e-9);
        EXPECT_NEAR(world.viewer.y, eye[1], 1e-9);
        EXPECT_NEAR(world.viewer.z, eye[2], 1e-9);
        EXPECT_EQ(flight().dock_progress, 23.0);
    }
}

TEST_F(Docking, ExtrWhileWalkingBoardsOnlyNearTheHatch) {
    walk_on(2, 0);
    flight().walker_x = 0.0;
    flight().walker_z = 20.0; // 30 from the hatch point at z -10
    exit_command();
    EXPECT_EQ(flight().boarding, 0);
    flight().walker_z = 14.0; // 24 from it
    exit_command();
    EXPECT_EQ(flight().boarding, 1);
}

TEST_F(Docking, BoardingFrameSteps) {
    struct Row {
        int16_t pitch, yaw;
        int16_t pitch_after, yaw_after;
    };
    // Home yaw 30 (cockpit ascension 330); the steps truncate toward zero.
    static const Row rows[] = {
        {30, 100, 27, 83},  // pitch 30 / 1.1, yaw (30 - 100) / 4 = -17
        {350, 10, 351, 15}, // pitch -10 / 1.1 = -9
        {1, 27, 0, 30},     // (30 - 27) / 4 = 0: straight to the home yaw
        {0, 300, 0, 233},   // (30 - 300) / 4 = -67, no wrap-around
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.yaw);
        flight() = FlightState{};
        flight().walking = 1;
        flight().boarding = 3;
        flight().cockpit_asc = 330;
        flight().walker_x = 10.0;
        flight().walker_z = -5.0;
        flight().pitch_rate = 1;
        world.viewer.pitch = row.pitch;
        world.viewer.yaw = row.yaw;
        boarding_frame();
        EXPECT_EQ(world.viewer.pitch, row.pitch_after);
        EXPECT_EQ(world.viewer.yaw, row.yaw_after);
        EXPECT_EQ(flight().boarding, 4);
        EXPECT_EQ(flight().walker_x, 8.0);
        EXPECT_EQ(flight().walker_z, -4.0);
        EXPECT_EQ(flight().pitch_rate, 0);
        EXPECT_EQ(flight().walking, 1);
    }
}

TEST_F(Docking, ApproachFromBelowTheEyeOvershootsUpward) {
    // The viewer is put on the eye's height and then still takes the step
    // measured from below, so it ends above the eye.
    flight().nearest_pixel = 0;
    flight().dock_progress = 20.0;
    double eye[3];
    eye_of(0, eye);
    world.viewer.x = eye[0];
    world.viewer.y = eye[1] + 50.0;
    world.viewer.z = eye[2];
    dock_approach();
    EXPECT_EQ(world.viewer.y, eye[1] - 50.0 / 4.0);
}

TEST_F(Docking, CockpitPose) {
    struct Row {
        int16_t pitch, yaw;
        int16_t dec, asc;
    };
    static const Row rows[] = {{0, 0, 0, 0}, {10, 300, 350, 60}, {359, 1, 1, 359}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.yaw);
        world.viewer.pitch = row.pitch;
        world.viewer.yaw = row.yaw;
        world.viewer.x = 1.0;
        world.viewer.y = 2.0;
        world.viewer.z = 3.0;
        cockpit_pose();
        EXPECT_EQ(flight().cockpit_dec, row.dec);
        EXPECT_EQ(flight().cockpit_asc, row.asc);
        EXPECT_EQ(docking.cockpit_origin[0], 1.0);
        EXPECT_EQ(docking.cockpit_origin[2], 3.0);
    }
    // Walking: the cockpit stays over the docking point, angles frozen.
    flight().walking = 1;
    flight().nearest_pixel = 1;
    world.viewer.yaw = 123;
    cockpit_pose();
    double eye[3];
    eye_of(1, eye);
    EXPECT_EQ(docking.cockpit_origin[0], eye[0]);
    EXPECT_EQ(docking.cockpit_origin[1], eye[1]);
    EXPECT_EQ(flight().cockpit_asc, 359);
}

TEST_F(Docking, NothingHappensWithoutPixels) {
    world.pixel_count = 0;
    flight().nearest_pixel = 0;
    world.pixel_distance[0] = 1.0f;
    world.viewer.y = -1e6;
    dock_command();
    EXPECT_EQ(flight().dock_step, 0.0);
    flight().dock_progress = 23.0;
    flight().walking = 1;
    world.viewer.x = 5.0;
    dock_approach();
    walking_frame();
    EXPECT_EQ(world.viewer.x, 5.0);
}

namespace {

void frame_with_key(uint8_t character, uint8_t scan = 0) {
    platform_push_keystroke(character, scan);
    ASSERT_TRUE(run_frame());
}

void frames(int count) {
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(run_frame());
    }
}

// Saves situation D in front of the deck (tests/data/docking/PIXELS.DEF):
// two pixels, the viewer above and behind the deck's docking eye at
// (3000, -626, 9000) looking along `yaw`. With `rotor`, a rotor rests on the
// deck and makes it orbit.
void save_deck_situation(int16_t yaw, bool rotor) {
    write_file("PIXELS.DEF", fixture("docking/PIXELS.DEF"));
    reset_session();
    reset_program_state();
    world.type_count = 3;
    world.model_count = 5;
    world.pixel_count = 2;
    world.pixel_type[0] = 0;
    world.pixel_x[0] = 3000.0;
    world.pixel_y[0] = -600.0;
    world.pixel_z[0] = 9000.0;
    world.pixel_type[1] = 1;
    world.pixel_x[1] = -60000.0;
    if (rotor) {
        world.object_count = 1;
        world.object_model[0] = 1;
        world.object_host[0] = 0;
        world.object_dx[0] = 150.0;
        world.object_dy[0] = -10.0;
        world.object_dz[0] = -200.0;
        world.pixel_orbit_angle[0] = std::atan2(9000.0, 3000.0);
    }
    world.viewer.x = 3000.0;
    world.viewer.y = -726.0;
    world.viewer.z = 8900.0;
    world.viewer.yaw = yaw;
    ASSERT_TRUE(save_situation('D'));
}

// The whole program restored from situation D, docked on the deck by F4 and,
// with `walk`, out of the cockpit by F3.
void start_on_deck(int16_t yaw, bool rotor, bool walk) {
    save_deck_situation(yaw, rotor);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    scripted::reset();
    reset_session();
    reset_program_state();
    run_startup({"D"});
    enter_main_loop();
    frames(2);
    ASSERT_EQ(world.flight.nearest_pixel, 0);
    frame_with_key(0, kScanF4); // F4
    for (int i = 0; i < 60 && world.flight.dock_progress != 23.0; ++i) {
        ASSERT_TRUE(run_frame());
    }
    ASSERT_EQ(world.flight.dock_progress, 23.0);
    if (walk) {
        frame_with_key(0, kScanF3); // F3
        ASSERT_EQ(world.flight.walking, 1);
    }
}

} // namespace

// Docked on a pixel that a rotor drives round, the craft sits on the
// pixel's docking eye in every frame: the approach follows the orbit step of
// the same frame.
TEST(DockingScenario, DockedOnAnOrbitingPixelTheCraftRidesOnItsEye) {
    TempDir dir;
    start_on_deck(0, true, false);
    ASSERT_EQ(world.pixel_orbit_drive[0], 1);
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        const double x0 = world.pixel_x[0];
        const double z0 = world.pixel_z[0];
        ASSERT_TRUE(run_frame());
        // The pixel moved along its circle (50.85 units a frame) ...
        ASSERT_NEAR(std::hypot(world.pixel_x[0] - x0, world.pixel_z[0] - z0), 50.85, 0.01);
        // ... and the craft with it, onto the eye of where it is now.
        double eye[3];
        eye_of(0, eye);
        EXPECT_NEAR(world.viewer.x, eye[0], 1e-6);
        EXPECT_NEAR(world.viewer.y, eye[1], 1e-6);
        EXPECT_NEAR(world.viewer.z, eye[2], 1e-6);
    }
}

// The deck's FORBIDDEN box lies at z -120..-80 in the walker's frame. Facing
// -z (yaw 180), forward steps with their bob run into it: each one is
// refused and the walker stays exactly where the frame found him.
TEST(DockingScenario, TheWalkerIsKeptOutOfTheForbiddenBox) {
    TempDir dir;
    start_on_deck(180, false, true);
    FlightState& f = world.flight;
    for (int i = 0; i < 19; ++i) {
        frame_with_key(0, kScanCtrlUp); // Ctrl+Up
    }
    ASSERT_NEAR(f.walker_z, -76.0, 1e-6);
    frame_with_key(0, kScanCtrlUp);
    frames(3); // the climb of the last accepted step settles
    for (int i = 0; i < 60; ++i) {
        SCOPED_TRACE(i);
        const double x = f.walker_x;
        const double y = f.walker_y;
        const double z = f.walker_z;
        frame_with_key(0, kScanCtrlUp);
        EXPECT_EQ(f.walker_x, x);
        EXPECT_EQ(f.walker_y, y);
        EXPECT_EQ(f.walker_z, z);
    }
    EXPECT_NEAR(f.walker_z, -76.0, 1e-6);
    EXPECT_NEAR(f.walker_y, 7.0, 1e-9);
}

// Facing -x (yaw 90) the walker pushes against the deck's 80-unit wall for
// far longer than the bobs of the refused steps would take to sink his eye
// out of reach of the floor; he stays on the floor and can walk away again.
TEST(DockingScenario, PushingAgainstAWallNeverLocksTheWalkerIn) {
    TempDir dir;
    start_on_deck(90, false, true);
    FlightState& f = world.flight;
    for (int i = 0; i < 1200; ++i) {
        frame_with_key(0, kScanCtrlUp); // Ctrl+Up
        ASSERT_GE(f.walker_y, 7.0 - 0.8 - 1e-9) << "frame " << i;
        ASSERT_LE(f.walker_y, 7.0 + 1.0 + 1e-9) << "frame " << i;
    }
    EXPECT_NEAR(f.walker_x, -76.0, 1e-6);
    for (int i = 0; i < 20; ++i) {
        frame_with_key(0, kScanCtrlDown); // Ctrl+Down: back toward +x
    }
    EXPECT_NEAR(f.walker_x, 4.0, 1e-6);
    frames(3);
    EXPECT_NEAR(f.walker_y, 7.0, 1e-9);
}

// The whole program on the scripted platform, started from a situation in
// front of the deck, driven by the function keys and Ctrl+arrows.
TEST(DockingScenario, DockWalkBoardAndUndockThroughTheKeys) {
    TempDir dir;
    save_deck_situation(0, false);
    ASSERT_FALSE(HasFatalFailure());

    scripted::reset();
    reset_session();
    reset_program_state();
    run_startup({"D"});
    enter_main_loop();
    FlightState& f = world.flight;
    frames(2);
    ASSERT_EQ(f.nearest_pixel, 0);
    frame_with_key(0, kScanF4); // F4
    for (int i = 0; i < 60 && f.dock_progress != 23.0; ++i) {
        ASSERT_TRUE(run_frame());
    }
    ASSERT_EQ(f.dock_progress, 23.0);
    EXPECT_NEAR(world.viewer.y, -626.0, 1e-9);

    frame_with_key(0, kScanF3); // F3: out of the cockpit
    ASSERT_EQ(f.walking, 1);
    // Twenty steps north, under the floating box at z 80..120.
    for (int i = 0; i < 20; ++i) {
        frame_with_key(0, kScanCtrlUp);
        EXPECT_LT(f.walker_y, 8.1);
        EXPECT_GT(f.walker_y, 5.9);
    }
    EXPECT_NEAR(f.walker_z, 80.0, 1e-6);
    frames(5);
    EXPECT_NEAR(world.viewer.z, 9080.0, 1e-6);
    EXPECT_NEAR(world.viewer.y, -662.0 + 7.0, 1e-6);
    // EXTR away from the hatch does nothing; back at it the pilot boards.
    frame_with_key(0, kScanF3);
    EXPECT_EQ(f.boarding, 0);
    for (int i = 0; i < 20; ++i) {
        frame_with_key(0, kScanCtrlDown);
    }
    frame_with_key(0, kScanF3);
    EXPECT_NE(f.boarding, 0);
    for (int i = 0; i < 100 && f.walking; ++i) {
        ASSERT_TRUE(run_frame());
    }
    ASSERT_EQ(f.walking, 0);
    frames(2);
    EXPECT_NEAR(world.viewer.y, -626.0, 1e-9);

    frame_with_key(0, kScanF4); // F4 again: undock
    frames(22);
    EXPECT_EQ(f.dock_progress, 0.0);
    EXPECT_NEAR(f.velocity_y, -2.3, 1e-9);
    const double y = world.viewer.y;
    frames(1);
    EXPECT_NEAR(world.viewer.y, y - 2.3, 1e-9);
}
