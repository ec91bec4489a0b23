// The SPIN, LEAD and ORIG turn commands and the per-frame turn.
#include "world/layer_state.h"
#include "platform/platform.h"
#include "render/view.h"
#include "world/turns.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Returns a reference into the global world, so a write through it is seen by the turn code under
// test.
FlightState& flight() {
    return world.flight;
}

// Call this before placing the viewer or setting flight fields. The tests count on what the reset
// leaves: no turn running, zero velocity, yaw 0 and mouse look on.
void start() {
    reset_world_layer();
    build_trig_tables();
}

// A fresh start with the viewer at (x, y, z), pitched 20 and turned 40.
void start_at(double x, double y, double z) {
    // The reset has to come first, or it would undo the position and angles set below.
    start();
    world.viewer.x = x;
    world.viewer.y = y;
    world.viewer.z = z;
    world.viewer.pitch = 20;
    world.viewer.yaw = 40;
}

bool turning() {
    return flight().spin_turn || flight().lead_turn || flight().origin_turn;
}

// Runs turn frames until the turn ends; returns the yaw after every frame.
std::vector<int> run_turn(int limit = 400) {
    // The size of the result is the number of frames the turn took, and it is empty if no turn was
    // running. The limit ends the loop when a turn never clears its flag, so the failure shows up
    // as a wrong size or angle instead of a hang.
    std::vector<int> yaws;
    while (turning() && static_cast<int>(yaws.size()) < limit) {
        turn_frame();
        yaws.push_back(world.viewer.yaw);
    }
    return yaws;
}

// Gives the viewer a velocity of the given length along the direction it would face at this pitch
// and yaw. LEAD should then recover the same angles. Yaw 0 is toward +z, 90 toward -x, 180 toward
// -z and 270 toward +x; a positive pitch points toward +y, which is down. Call it after start(),
// which clears the velocity.
void velocity_along(int16_t pitch, int16_t yaw, double length) {
    double fx, fy, fz;
    forward_vector(pitch, yaw, &fx, &fy, &fz);
    flight().velocity_x = length * fx;
    flight().velocity_y = length * fy;
    flight().velocity_z = length * fz;
}

} // namespace

TEST(Turns, SpinTurnsAboutFiveDegreesAFrame) {
    start();
    world.viewer.x = 100.0;
    world.viewer.y = -50.0;
    world.viewer.z = 300.0;
    spin_command();
    EXPECT_EQ(flight().spin_turn, 1);
    EXPECT_EQ(flight().turn_target_yaw, 180);
    EXPECT_EQ(flight().turn_target_pitch, 0);
    // Mouse look is off while the turn runs. Its earlier value waits in saved_mouse_look and comes
    // back when the turn ends.
    EXPECT_EQ(flight().mouse_look, 0);
    EXPECT_EQ(flight().saved_mouse_look, 1);
    const std::vector<int> yaws = run_turn();
    // 180 degrees at 5 a frame is 36 frames, with yaws 5, 10 and so on up to 180.
    ASSERT_EQ(yaws.size(), 36u);
    for (size_t i = 0; i < yaws.size(); ++i) {
        EXPECT_EQ(yaws[i], 5 * static_cast<int>(i + 1));
    }
    EXPECT_EQ(world.viewer.pitch, 0);
    EXPECT_EQ(flight().mouse_look, 1);
    // The mouse look position ends in step with the new direction at 5 counts per degree: 5 * 180
    // = 900 for yaw and 0 for pitch.
    EXPECT_EQ(mouse.look_x, 900);
    EXPECT_EQ(mouse.look_y, 0);
    EXPECT_EQ(flight().pitch_rate, 0);
    EXPECT_EQ(flight().yaw_rate, 0);
}

TEST(Turns, SpinTargetsTheOppositeDirection) {
    struct Row {
        int16_t pitch, yaw;
        int16_t target_pitch, target_yaw;
    };
    // The yaw gains 180 and the pitch changes sign, both wrapped into 0 to 359. In the last row
    // 200 + 180 = 380 becomes 20, and pitch 350, which is -10, becomes 10.
    static const Row rows[] = {
        {0, 0, 0, 180}, {30, 0, 330, 180}, {0, 90, 0, 270}, {350, 200, 10, 20}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.yaw);
        start();
        world.viewer.x = -50.0;
        world.viewer.z = 7000.0;
        world.viewer.pitch = row.pitch;
        world.viewer.yaw = row.yaw;
        spin_command();
        EXPECT_EQ(flight().turn_target_pitch, row.target_pitch);
        EXPECT_EQ(flight().turn_target_yaw, row.target_yaw);
    }
}

// The turn interpolates between the plain yaw numbers and does not look for the shorter way across
// 0. From 350 to 10 it goes down 340 degrees, not up 20, which takes 340 / 5 = 68 frames.
TEST(Turns, FromYaw350ToTenTheLongWay) {
    start();
    world.viewer.yaw = 350;
    velocity_along(0, 10, 3.0);
    lead_command();
    EXPECT_EQ(flight().turn_target_yaw, 10);
    EXPECT_EQ(flight().turn_target_pitch, 0);
    const std::vector<int> yaws = run_turn();
    ASSERT_EQ(yaws.size(), 68u);
    EXPECT_EQ(yaws.front(), 345);
    // Index 33 is the 34th frame: 350 - 34 * 5 = 180, halfway round.
    EXPECT_EQ(yaws[33], 180);
    EXPECT_EQ(yaws.back(), 10);
    // A yaw below 10 would mean that the turn overshot its target or crossed 0.
    for (int yaw : yaws) {
        EXPECT_GE(yaw, 10);
    }
}

TEST(Turns, LeadFacesTheDirectionOfMotion) {
    struct Row {
        int16_t pitch, yaw;
    };
    // These angles must survive the trip through a velocity vector and back to whole degrees. Yaw
    // 359 also shows that a turn lands exactly on its target, though steps of 5 from 0 would miss
    // it.
    static const Row rows[] = {{0, 90}, {30, 60}, {300, 200}, {45, 359}, {10, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.yaw);
        start();
        // The position is away from the origin so that a target taken from it instead of the
        // velocity would show.
        world.viewer.x = -1234.5;
        world.viewer.y = 777.0;
        world.viewer.z = 4321.0;
        velocity_along(row.pitch, row.yaw, 7.0);
        lead_command();
        EXPECT_EQ(flight().lead_turn, 1);
        EXPECT_EQ(flight().turn_target_pitch, row.pitch);
        EXPECT_EQ(flight().turn_target_yaw, row.yaw);
        run_turn();
        EXPECT_EQ(world.viewer.pitch, row.pitch);
        EXPECT_EQ(world.viewer.yaw, row.yaw);
        EXPECT_EQ(mouse.look_y, 5 * row.pitch);
    }
}

TEST(Turns, OrigFacesTheOrigin) {
    struct Row {
        const char* name;
        double x, y, z;
        int16_t pitch, yaw;
    };
    // The target is the direction from the viewer to the origin. A viewer at -x must look toward
    // +x, yaw 270. Above means negative y, so from (0, -3000, 3000) the origin lies equally far
    // down and toward -z: pitch 45, yaw 180.
    static const Row rows[] = {
        {"from +z", 0, 0, 5000, 0, 180},
        {"from -x", -8000, 0, 0, 0, 270},
        {"from +x", 8000, 0, 0, 0, 90},
        {"from above +z", 0, -3000, 3000, 45, 180},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        world.viewer.x = row.x;
        world.viewer.y = row.y;
        world.viewer.z = row.z;
        origin_command();
        EXPECT_EQ(flight().origin_turn, 1);
        EXPECT_EQ(flight().turn_target_pitch, row.pitch);
        EXPECT_EQ(flight().turn_target_yaw, row.yaw);
    }
}

TEST(Turns, OrigEndingLowersThePreviewType) {
    struct Row {
        const char* name;
        int16_t preview;
        int16_t after;
    };
    // The type steps down by one and wraps from 0 to type_count - 1, here 3. A preview type of -1
    // means there is no preview pixel, and then nothing may change.
    static const Row rows[] = {
        {"type 2 to 1", 2, 1},
        {"type 0 to the highest", 0, 3},
        {"no preview pixel", -1, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        world.type_count = 4;
        world.pixel_count = 3;
        // With pixel_count at 3, index 2 is the last pixel, the one that follows the preview type.
        // In the row without a preview it holds an ordinary type 1, which must still be there
        // after the turn.
        world.pixel_type[2] = row.preview >= 0 ? row.preview : 1;
        flight().preview_type = row.preview;
        world.viewer.z = 5000.0;
        origin_command();
        run_turn();
        EXPECT_EQ(flight().preview_type, row.after);
        EXPECT_EQ(world.pixel_type[2], row.preview >= 0 ? row.after : 1);
    }
    // Other turns leave the preview pixel alone.
    start();
    world.type_count = 4;
    world.pixel_count = 3;
    flight().preview_type = 2;
    world.pixel_type[2] = 2;
    spin_command();
    run_turn();
    EXPECT_EQ(flight().preview_type, 2);
    EXPECT_EQ(world.pixel_type[2], 2);
}

TEST(Turns, CommandsIgnoredWhileDockedWalkingOrTurning) {
    struct Row {
        const char* name;
        double dock_progress;
        uint8_t walking;
        uint8_t turn; // a turn already in progress
    };
    // Each row sets a single blocking condition, so a missing check cannot hide behind another
    // one. Any docking progress blocks, partial (5) as well as 23.
    static const Row rows[] = {
        {"docking", 5.0, 0, 0},
        {"docked", 23.0, 0, 0},
        {"walking", 0.0, 1, 0}, // each condition on its own
        {"turning", 0.0, 0, 1},
    };
    void (*const commands[])() = {spin_command, lead_command, origin_command};
    for (const Row& row : rows) {
        for (auto command : commands) {
            SCOPED_TRACE(row.name);
            start();
            // Position, yaw and velocity give every command a real target: 220 for SPIN, 200 for
            // LEAD and 180 for ORIG. None of them is the marker 7 set below, so a command that
            // wrongly ran would overwrite it.
            world.viewer.z = 5000.0;
            world.viewer.yaw = 40;
            velocity_along(0, 200, 5.0);
            flight().dock_progress = row.dock_progress;
            flight().walking = row.walking;
            flight().lead_turn = row.turn;
            flight().turn_target_yaw = 7;
            command();
            EXPECT_EQ(flight().turn_target_yaw, 7);
            EXPECT_EQ(flight().spin_turn, 0);
            EXPECT_EQ(flight().origin_turn, 0);
            EXPECT_EQ(flight().lead_turn, row.turn);
            // The turning row sets its flag by hand, so mouse look is still on from the reset. A
            // command that started a turn would have switched it off.
            EXPECT_EQ(flight().mouse_look, 1);
        }
    }
}

TEST(Turns, NoDirectionKeepsTheCurrentOne) {
    struct Row {
        const char* name;
        void (*command)();
        double x, y, z;
    };
    static const Row rows[] = {
        {"LEAD at standstill", lead_command, 500, 600, 700},
        {"ORIG at the origin", origin_command, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start_at(row.x, row.y, row.z);
        row.command();
        EXPECT_EQ(flight().turn_target_pitch, 20);
        EXPECT_EQ(flight().turn_target_yaw, 40);
        // The command still starts a turn, with the current direction as its target. One frame is
        // needed to end it and restore mouse look.
        EXPECT_EQ(run_turn().size(), 1u);
        EXPECT_EQ(world.viewer.pitch, 20);
        EXPECT_EQ(world.viewer.yaw, 40);
        EXPECT_EQ(flight().mouse_look, 1);
    }
}

// Only a target on the viewer itself has no direction. One a fraction of a
// unit away (a slow drift, a viewer close to the origin) has one, and the
// turn faces it.
TEST(Turns, ANearTargetStillGivesItsDirection) {
    struct Row {
        const char* name;
        void (*command)();
        double x, y, z;    // the viewer
        double vx, vy, vz; // the velocity
        int16_t pitch, yaw;
    };
    // No target matches the starting pitch 20 and yaw 40, so treating a tiny vector as no
    // direction would fail. The value -4.9e-324 is the smallest nonzero double in size; its square
    // underflows to 0, so a length taken from plain squares would read as standstill.
    static const Row rows[] = {
        {"LEAD drifting toward +x", lead_command, 20000, -300, 5000, 0.0005, 0, 0, 0, 270},
        {"LEAD drifting toward -z", lead_command, -7000, 40, 12000, 0, 0, -0.0002, 0, 180},
        {"LEAD drifting up and north", lead_command, 10, 10, 10, 0, -1e-7, 1e-7, 315, 0},
        {"LEAD at the slowest drift there is", lead_command, 0, 0, 0, -4.9e-324, 0, 0, 0, 90},
        {"ORIG half a unit up the z axis", origin_command, 0, 0, 0.5, 0, 0, 0, 0, 180},
        {"ORIG just off the origin on -x", origin_command, -0.9, 0, 0, 0, 0, 0, 0, 270},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start_at(row.x, row.y, row.z);
        // Set after start_at(), whose reset would clear the velocity. The ORIG rows leave it at
        // zero.
        flight().velocity_x = row.vx;
        flight().velocity_y = row.vy;
        flight().velocity_z = row.vz;
        row.command();
        EXPECT_EQ(flight().turn_target_pitch, row.pitch);
        EXPECT_EQ(flight().turn_target_yaw, row.yaw);
        run_turn();
        EXPECT_EQ(world.viewer.pitch, row.pitch);
        EXPECT_EQ(world.viewer.yaw, row.yaw);
    }
}

TEST(Turns, TurnFrameWithoutATurnAndMouseLookOff) {
    start();
    // With no turn running, turn_frame() must leave the pitch rate and the yaw as they are,
    // although the end of a turn zeroes the rates.
    flight().pitch_rate = 2;
    world.viewer.yaw = 33;
    turn_frame();
    EXPECT_EQ(flight().pitch_rate, 2);
    EXPECT_EQ(world.viewer.yaw, 33);
    // A turn begun with the mouse look off leaves it off.
    flight().mouse_look = 0;
    // The saved value is now 0, and that is what the end of the turn restores. The yaw goes from
    // 33 to 33 + 180 = 213.
    spin_command();
    run_turn();
    EXPECT_EQ(world.viewer.yaw, 213);
    EXPECT_EQ(flight().mouse_look, 0);
}
