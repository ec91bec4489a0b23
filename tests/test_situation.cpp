// The situation file: its layout, saving and restoring, refused files and
// failed saves.
#include "app/program/main_loop.h"
#include "app/program/program.h"
#include "app/program/startup.h"
#include "deflang/compiler.h"
#include "harness/run_program.h"
#include "platform/keycodes.h"
#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"
#include "platform/session.h"
#include "render/view.h"
#include "support/test_support.h"
#include "world/docking.h"
#include "world/flight.h"
#include "world/frame_steps.h"
#include "world/objects.h"
#include "world/situation.h"
#include "world/turns.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using testing_support::file_exists;
using testing_support::fixture;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

FlightState& flight() {
    return world.flight;
}

// What start-up leaves behind before a restore: fresh tables, the counts
// of the definitions, the docking fields of the pixel types.
void start() {
    // The two resets come first, so that the trig tables, counts and docking fields set below
    // stand whatever the resets clear.
    reset_session();
    reset_program_state();
    build_trig_tables();
    // Four pixel types and six models are the limits that the refusal tests lean on: with these
    // counts a file naming type 4 or model 6 is refused, while 3 and 5 pass.
    world.type_count = 4;
    world.model_count = 6;
    for (int t = 0; t < 4; ++t) {
        // The docking point differs from type to type, so a wrong type shows up as a wrong eye
        // position. Type 2 gets x 20, y -10, z -10.
        defs.dock_x[t] = 10.0f * t;
        defs.dock_y[t] = -10.0f;
        defs.dock_z[t] = -5.0f * t;
        defs.dock_span_x[t] = 300.0f;
        defs.dock_span_z[t] = 300.0f;
    }
}

// A world with a value of its own in every saved field.
void make_world(int n, int m) {
    // Starting afresh on each call means nothing from an earlier world leaks in; tests call this a
    // second time to have a different state that a restore must replace.
    start();
    world.pixel_count = static_cast<int16_t>(n);
    for (int i = 0; i < n; ++i) {
        world.pixel_type[i] = static_cast<uint16_t>(i % 4);
        // The fractions .25, .5 and .125 are exact in binary, so these coordinates are exact
        // doubles and the tests can compare them with EXPECT_EQ.
        world.pixel_x[i] = 1000.25 * i - 7.0;
        world.pixel_y[i] = -33.5 * i;
        world.pixel_z[i] = 20000.0 + 17.125 * i;
        world.pixel_orbit_angle[i] = 0.01 * i;
    }
    world.object_count = static_cast<int16_t>(m);
    // A number unlike any object count used here. A successful save sets the field to the object
    // count, while a refused one leaves it at 77, and the tests look for both.
    world.objects_requested = 77;
    for (int i = 0; i < m; ++i) {
        world.object_model[i] = static_cast<int16_t>(i % 6);
        // Rotors (model 1) fly free: no pixel orbits.
        const bool free = i % 3 == 0 || world.object_model[i] == 1;
        // The remainder needs n above zero as soon as an object is not free. Objects 0 and 1 are
        // free, so object 2 is the first to divide: a world without pixels can hold at most two
        // objects.
        world.object_host[i] = static_cast<int16_t>(free ? -1 : i % n);
        world.object_dx[i] = 1.5 * i;
        world.object_dy[i] = -2.5 * i;
        world.object_dz[i] = 3.5 * i;
        world.object_x[i] = 100.0 + i;
        // Odd objects get a height far beyond the other coordinates, so the round trip also covers
        // a large magnitude next to small ones.
        world.object_y[i] = i % 2 ? 1e11 : 200.0 + i;
        world.object_z[i] = 300.0 + i;
    }
    world.viewer.x = 123.456;
    world.viewer.y = -789.25;
    world.viewer.z = 31415.9;
    world.viewer.pitch = 12;
    world.viewer.yaw = 345;
    FlightState& f = flight();
    f.cockpit_dec = 348;
    f.cockpit_asc = 15;
    f.pitch_rate = -2;
    f.yaw_rate = 3;
    // Pixel 1 rather than 0 where there is one, so that a nearest pixel that was lost and left at
    // zero would be noticed. With no pixels the index is 0, which the file check accepts.
    f.nearest_pixel = static_cast<uint16_t>(n > 1 ? 1 : 0);
    f.velocity_x = 0.3125;
    f.velocity_y = -1.75;
    f.velocity_z = 2.0625;
    f.thrust = 31.0;
    f.grab_candidate = -1;
    f.mouse_look = 1;
    f.view_options = 0x0D;
    f.note_cursor = 37;
    // 0x52: two lock bits plus left Shift (0x02). The file leaves the Shift bit out, which is why
    // the tests expect 0x50 after a round trip.
    set_keyboard_flags(0x40 | 0x10 | 0x02);
}

// Puts the viewer docked on pixel n (at its eye, nose level).
void dock_on(int n) {
    FlightState& f = flight();
    f.nearest_pixel = static_cast<uint16_t>(n);
    // 23 is the fully docked end of the approach. The file check refuses 24, and the walking
    // scenario waits for exactly 23 before it leaves the cockpit.
    f.dock_progress = 23.0;
    f.dock_step = 0.0;
    f.thrust = 0.0;
    f.velocity_y = 0.0;
    f.pitch_rate = 0;
    f.yaw_rate = 0;
    const uint16_t t = world.pixel_type[n];
    // The same sum of pixel position and docking point that the approach aims for, so a restore
    // that runs the approach leaves the viewer in place. For pixel 2 of make_world (type 2): x =
    // 1993.5 + 20 = 2013.5, y = -67 - 10 - 16 = -93, z = 20034.25 - 10 = 20024.25.
    world.viewer.x = world.pixel_x[n] + defs.dock_x[t];
    world.viewer.y = world.pixel_y[n] + defs.dock_y[t] - 16.0;
    world.viewer.z = world.pixel_z[n] + defs.dock_z[t];
    world.viewer.pitch = 0;
}

// Every saved field of `a` equals the current one.
void expect_saved_fields(const World& a, const ViewerPose& v, uint8_t flags) {
    const World& b = world;
    // A failed ASSERT leaves this helper but not the calling test. The counts are checked first
    // because the loops below run up to the counts of the expected world.
    ASSERT_EQ(b.pixel_count, a.pixel_count);
    ASSERT_EQ(b.object_count, a.object_count);
    // The number of requested objects is compared with the object count and not with its old
    // value, since a restore sets it to the count.
    EXPECT_EQ(b.objects_requested, a.object_count);
    for (int i = 0; i < a.pixel_count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(b.pixel_orbit_angle[i], a.pixel_orbit_angle[i]);
        EXPECT_EQ(b.pixel_x[i], a.pixel_x[i]);
        EXPECT_EQ(b.pixel_y[i], a.pixel_y[i]);
        EXPECT_EQ(b.pixel_z[i], a.pixel_z[i]);
        EXPECT_EQ(b.pixel_orbit_drive[i], a.pixel_orbit_drive[i]);
        EXPECT_EQ(b.pixel_type[i], a.pixel_type[i]);
    }
    for (int i = 0; i < a.object_count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(b.object_model[i], a.object_model[i]);
        EXPECT_EQ(b.object_host[i], a.object_host[i]);
        EXPECT_EQ(b.object_dx[i], a.object_dx[i]);
        EXPECT_EQ(b.object_dy[i], a.object_dy[i]);
        EXPECT_EQ(b.object_dz[i], a.object_dz[i]);
        EXPECT_EQ(b.object_x[i], a.object_x[i]);
        EXPECT_EQ(b.object_y[i], a.object_y[i]);
        EXPECT_EQ(b.object_z[i], a.object_z[i]);
    }
    // The pose is compared exactly, without a tolerance: doubles are stored with their full bits,
    // so the smallest difference means that something was written or changed on the way.
    EXPECT_EQ(world.viewer.x, v.x);
    EXPECT_EQ(world.viewer.y, v.y);
    EXPECT_EQ(world.viewer.z, v.z);
    EXPECT_EQ(world.viewer.pitch, v.pitch);
    EXPECT_EQ(world.viewer.yaw, v.yaw);
    const FlightState& fa = a.flight;
    const FlightState& fb = b.flight;
    EXPECT_EQ(fb.cockpit_dec, fa.cockpit_dec);
    EXPECT_EQ(fb.cockpit_asc, fa.cockpit_asc);
    EXPECT_EQ(fb.grab_request, fa.grab_request);
    EXPECT_EQ(fb.selected_model, fa.selected_model);
    EXPECT_EQ(fb.dock_progress, fa.dock_progress);
    EXPECT_EQ(fb.undocking, fa.undocking);
    EXPECT_EQ(fb.dock_step, fa.dock_step);
    EXPECT_EQ(fb.boarding, fa.boarding);
    EXPECT_EQ(fb.pitch_rate, fa.pitch_rate);
    EXPECT_EQ(fb.yaw_rate, fa.yaw_rate);
    EXPECT_EQ(fb.nearest_pixel, fa.nearest_pixel);
    EXPECT_EQ(fb.turn_target_pitch, fa.turn_target_pitch);
    EXPECT_EQ(fb.turn_target_yaw, fa.turn_target_yaw);
    EXPECT_EQ(fb.spin_turn, fa.spin_turn);
    EXPECT_EQ(fb.lead_turn, fa.lead_turn);
    EXPECT_EQ(fb.origin_turn, fa.origin_turn);
    EXPECT_EQ(fb.velocity_x, fa.velocity_x);
    EXPECT_EQ(fb.velocity_y, fa.velocity_y);
    EXPECT_EQ(fb.velocity_z, fa.velocity_z);
    EXPECT_EQ(fb.thrust, fa.thrust);
    EXPECT_EQ(fb.walking, fa.walking);
    EXPECT_EQ(fb.walker_x, fa.walker_x);
    EXPECT_EQ(fb.walker_y, fa.walker_y);
    EXPECT_EQ(fb.walker_z, fa.walker_z);
    EXPECT_EQ(fb.grab_candidate, fa.grab_candidate);
    EXPECT_EQ(fb.mouse_look, fa.mouse_look);
    EXPECT_EQ(fb.view_options, fa.view_options);
    EXPECT_EQ(fb.preview_type, fa.preview_type);
    EXPECT_EQ(fb.climb_step, fa.climb_step);
    EXPECT_EQ(fb.note_cursor, fa.note_cursor);
    EXPECT_EQ(fb.bomb_countdown, fa.bomb_countdown);
    EXPECT_EQ(keyboard_flags(), flags);
}

// Byte offset of block 15 (the viewer) in a file of n pixels and m objects;
// the later fixed blocks follow at fixed distances from it.
size_t viewer_block(int n, int m) {
    // The sum is 2 bytes of pixel count, 32 per pixel (orbit angle and x, y, z as doubles), 2
    // bytes of object count, and 52 per object (two 16-bit columns and six doubles). For 10 pixels
    // and no objects: 4 + 320 = 324. For 3 and 2: 4 + 96 + 104 = 204.
    return 4 + 32 * static_cast<size_t>(n) + 52 * static_cast<size_t>(m);
}

void put_i16(std::string& bytes, size_t at, int value) {
    // Low byte first, in two's complement: 501 (0x01F5) becomes F5 01 and -1 becomes FF FF. Both
    // bytes must already exist in the string, since nothing is appended here.
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void put_f64(std::string& bytes, size_t at, double value) {
    uint64_t u;
    // The bits are copied into an integer and written out by shifts, so the file order is lowest
    // byte first whatever the byte order of the host. 1.0, for example, ends in F0 3F.
    std::memcpy(&u, &value, sizeof u);
    for (int i = 0; i < 8; ++i) {
        bytes[at + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
    }
}

// The names of files in the current directory.
std::vector<std::string> directory_names() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        names.push_back(entry.path().filename().string());
    }
    // A directory iterator promises no order; sorting lets two listings be compared with ==.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(Situation, LayoutOfTenPixelsAndNoObjects) {
    TempDir dir;
    make_world(10, 0);
    world.pixel_orbit_angle[0] = 1.0;
    world.pixel_orbit_drive[3] = 2;
    world.pixel_type[9] = 0x0102 % 4;
    // One third is used because its lowest byte is not zero (0x55), unlike that of a short
    // fraction such as 0.3125. The repeated byte checked at the end would otherwise prove nothing.
    flight().velocity_x = 1.0 / 3.0;
    ASSERT_TRUE(save_situation('A'));
    // Saving also brings the requested number of objects, 77 until now, down to the objects that
    // exist.
    EXPECT_EQ(world.objects_requested, 0);
    const std::string bytes = read_file("QUORVELT.AIT");
    // The length is 149 fixed bytes plus 35 per pixel and 52 per object, here 149 + 350 = 499.
    // Each pixel adds 3 bytes behind the fixed blocks, 1 for the drive and 2 for the type, to its
    // 32 in front.
    ASSERT_EQ(bytes.size(), 499u);
    EXPECT_EQ(situation_file_length(10, 0), 499);
    struct Pin {
        const char* name;
        size_t at;
        uint8_t value;
    };
    // The offsets follow from the block sizes: the object count is at 2 + 320 = 322, the viewer at
    // 324, the flags at 324 + 141 = 465, the drive bytes from 466, the types from 476, and the
    // three reserved bytes close the file. Bytes are pinned singly so that a change of byte order
    // fails as well as a moved block.
    const Pin pins[] = {
        {"pixel count low byte", 0, 10},
        {"pixel count high byte", 1, 0},
        {"orbit angle 1.0, byte 6", 2 + 6, 0xF0},
        {"orbit angle 1.0, byte 7", 2 + 7, 0x3F},
        {"object count", 322, 0},
        {"yaw 345 low byte", 324 + 26, 345 & 0xFF},
        {"yaw 345 high byte", 324 + 27, 345 >> 8},
        {"keyboard flags without left Shift", 465, 0x50},
        {"drive of pixel 3", 466 + 3, 2},
        {"type of pixel 1", 476 + 2, 1},
        {"reserved 1", 496, 0},
        {"reserved 2", 497, 0},
        {"reserved 3", 498, 0},
    };
    for (const Pin& pin : pins) {
        SCOPED_TRACE(pin.name);
        EXPECT_EQ(static_cast<uint8_t>(bytes[pin.at]), pin.value);
    }
    // Block 21's last byte repeats the lowest byte of velocity_x, which
    // starts block 22.
    EXPECT_EQ(bytes[390], bytes[391]);
    // Rules out that the two bytes are equal just because both are zero.
    EXPECT_NE(static_cast<uint8_t>(bytes[391]), 0);
}

TEST(Situation, SaveAndRestoreGiveTheSameFile) {
    struct Row {
        const char* name;
        bool docked;
        int16_t yaw; // -1: as made
    };
    // Yaw 360 is where the title screen leaves the view, and boarding for
    // one frame; the next frame folds it to 0.
    static const Row rows[] = {
        {"free flight", false, -1}, {"docked", true, -1}, {"yaw 360 after the title", false, 360}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        // Seven pixels and nine objects cover free objects, hosted ones, a rotor (objects 1 and 7
        // are model 1) and models that repeat.
        make_world(7, 9);
        if (row.docked) {
            dock_on(2);
        }
        if (row.yaw >= 0) {
            world.viewer.yaw = row.yaw;
        }
        ASSERT_TRUE(save_situation('A'));
        // The copy is taken after the save, because saving itself changes the number of requested
        // objects, and before start(), which clears the world to be compared with.
        auto before = std::make_unique<World>(world);
        const ViewerPose before_view = world.viewer;
        start();
        ASSERT_TRUE(restore_situation('A'));
        expect_saved_fields(*before, before_view, 0x50);
        ASSERT_TRUE(save_situation('B'));
        // Saving again under another letter and comparing whole files also covers bytes that
        // expect_saved_fields does not look at, such as the reserved ones.
        EXPECT_EQ(read_file("QUORVELT.AIT"), read_file("QUORVELT.BIT"));
        EXPECT_EQ(read_file("QUORVELT.AIT").size(),
                  static_cast<size_t>(situation_file_length(7, 9)));
    }
}

TEST(Situation, StatesComeBackAsTheyWere) {
    struct Row {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing: they change the
        // global state that make_world has just built.
        void (*set)();
    };
    static const Row rows[] = {
        {"walking",
         [] {
             dock_on(3);
             flight().walking = 1;
             flight().walker_x = 30.0;
             flight().walker_y = -20.0;
             flight().walker_z = 40.0;
             flight().climb_step = -3.0;
             flight().cockpit_asc = 200;
         }},
        {"boarding",
         [] {
             dock_on(1);
             flight().walking = 1;
             flight().boarding = 12;
             flight().walker_x = 2.0;
         }},
        {"undocking",
         [] {
             dock_on(1);
             flight().dock_progress = 15.0;
             flight().dock_step = 0.5; // as this frame's approach left it
             flight().undocking = 15;
         }},
        {"carrying", [] { flight().selected_model = 5; }},
        {"turning",
         [] {
             flight().spin_turn = 1;
             flight().turn_target_pitch = 0;
             // Half a turn from the yaw of 345 that make_world sets: 345 + 180 = 525, less 360 is
             // 165.
             flight().turn_target_yaw = 165;
             // Mouse look is off while the view turns by itself, and the rates are zeroed so that
             // the turn alone moves the view.
             flight().mouse_look = 0;
             flight().pitch_rate = 0;
             flight().yaw_rate = 0;
         }},
        {"bomb countdown", [] { flight().bomb_countdown = 57; }},
        {"preview pixel and grab request",
         [] {
             flight().preview_type = 3;
             // The last pixel serves as the preview pixel, and a restore sets its type from the
             // preview type. Pixel 4 was made with type 0, so without this line the comparison
             // would report a type changed from 0 to 3.
             world.pixel_type[world.pixel_count - 1] = 3;
             flight().grab_request = 1;
             flight().grab_candidate = 4;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        make_world(5, 6);
        row.set();
        ASSERT_TRUE(save_situation('S'));
        auto before = std::make_unique<World>(world);
        ViewerPose before_view = world.viewer;
        start();
        ASSERT_TRUE(restore_situation('S'));
        // The approach runs once on a restore while docked: it puts the
        // viewer on the docking eye (the walking step puts him back at the
        // walker's eye next frame) or pulls an undocking craft along.
        if (before->flight.dock_progress != 0.0) {
            before_view.x = world.viewer.x;
            before_view.y = world.viewer.y;
            before_view.z = world.viewer.z;
            before->flight.thrust = 0.0;
        }
        expect_saved_fields(*before, before_view, 0x50);
    }
}

TEST(Situation, RestoreRebuildsWhatDependsOnTheState) {
    TempDir dir;
    make_world(4, 2);
    dock_on(2);
    flight().walking = 1;
    flight().walker_x = 12.0;
    flight().walker_y = 7.0;
    flight().walker_z = -8.0;
    world.object_host[1] = 0; // the rotor, from pixel 1 to pixel 0
    world.pixel_orbit_drive[1] = 0;
    // The drive column has to agree with the rotors on the pixels, because a restore derives it
    // from them: one rotor on pixel 0 means a drive of 1 there and 0 on pixel 1.
    world.pixel_orbit_drive[0] = 1;
    world.pixel_x[0] = -20000.0;
    world.pixel_z[0] = 100.0;
    world.pixel_orbit_angle[0] = 3.1;
    world.viewer.yaw = 100;
    ASSERT_TRUE(save_situation('W'));
    // Kept before start() clears the viewer. On pixel 2 the eye height is -67 - 10 - 16 = -93.
    const double eye_y = world.viewer.y;

    start();
    // The values planted here and in the next lines differ from those expected after the restore,
    // so each check below can pass only if the restore really wrote the field.
    flight().carry_smoothing = 5;
    std::memset(frame.draw_target, 9, kImageBytes);
    std::memset(frame.screen_image, 20, kImageBytes);
    mouse.look_x = 3;
    ASSERT_TRUE(restore_situation('W'));
    // The screen faded before the situation came back.
    EXPECT_LT(frame.screen_image[32000], 20);
    const FlightState& f = flight();
    // One orbit step of the driven pixel, on its circle.
    EXPECT_NE(world.pixel_orbit_angle[0], 3.1);
    // The orbit runs around x = z = 0, so the step changes the angle but keeps the radius of about
    // 20000.25. The small tolerance allows for rounding in the sine and cosine.
    EXPECT_NEAR(std::hypot(world.pixel_x[0], world.pixel_z[0]), std::hypot(-20000.0, 100.0), 1e-6);
    // Pixel 1 has no drive, so its x is still exactly 993.25.
    EXPECT_EQ(world.pixel_x[1], 1000.25 - 7.0);
    EXPECT_EQ(f.nearest_old_x, world.pixel_x[2]);
    // Distances from the restored viewer.
    for (int i = 0; i < 4; ++i) {
        // The expected distance is worked out from the positions as the restore left them, with
        // pixel 0 already moved along its orbit. The stored distances are floats, hence the cast
        // and the float comparison.
        const double d = std::sqrt(std::pow(world.pixel_x[i] - world.viewer.x, 2) +
                                   std::pow(world.pixel_y[i] - world.viewer.y, 2) +
                                   std::pow(world.pixel_z[i] - world.viewer.z, 2));
        EXPECT_FLOAT_EQ(world.pixel_distance[i], static_cast<float>(d));
    }
    // With the eye at -93 the reference height is -129.
    EXPECT_EQ(docking.walk_reference[1], eye_y - 36.0);
    EXPECT_EQ(mouse.look_x, 500);
    EXPECT_EQ(mouse.look_y, 0);
    // The previous walker position starts out equal to the restored one, so the first frame does
    // not see a step from wherever the walker was before.
    EXPECT_EQ(f.walker_prev_x, 12.0);
    EXPECT_EQ(f.walker_prev_y, 7.0);
    EXPECT_EQ(f.walker_prev_z, -8.0);
    EXPECT_EQ(f.carry_smoothing, 1);
    EXPECT_EQ(frame.draw_target[0], 0);
    EXPECT_EQ(frame.draw_target[kImageBytes - 1], 0);
    EXPECT_EQ(world.object_count, 2);
    EXPECT_EQ(world.objects_requested, 2);
}

TEST(Situation, ARestoredTurnGoesOn) {
    TempDir dir;
    make_world(3, 0);
    flight().pitch_rate = 0;
    flight().yaw_rate = 0;
    world.viewer.yaw = 0;
    world.viewer.pitch = 0;
    spin_command();
    // One frame is flown before saving so that the turn is caught midway, at 5 degrees of its 180.
    turn_frame();
    ASSERT_EQ(world.viewer.yaw, 5);
    ASSERT_TRUE(save_situation('T'));
    start();
    // The turn hands mouse look back when it ends. This value is not among the fields compared by
    // expect_saved_fields, so it is set by hand here for the last check of the test to have a
    // known answer.
    flight().saved_mouse_look = 1;
    ASSERT_TRUE(restore_situation('T'));
    EXPECT_EQ(flight().spin_turn, 1);
    EXPECT_EQ(flight().mouse_look, 0);
    int frames = 0;
    // The limit of 100 turns a spin that never ends into a failed test instead of a hang.
    while (flight().spin_turn && frames < 100) {
        turn_frame();
        ++frames;
    }
    // At 5 degrees a frame, half a turn takes 180 / 5 = 36 frames; one was flown before the save,
    // so 35 are left.
    EXPECT_EQ(frames, 35);
    EXPECT_EQ(world.viewer.yaw, 180);
    EXPECT_EQ(flight().mouse_look, 1);
}

TEST(Situation, RepeatedColumnsFollowTheRestOfTheFile) {
    // A drive column that disagrees with the rotors on the pixels, and a
    // preview pixel whose type is not the preview type.
    TempDir dir;
    // Of the four objects, 0 and 3 are free, 1 is the rotor and 2 sits on pixel 2. Moving object 1
    // onto pixel 1 therefore gives the world its single driven pixel.
    make_world(3, 4);
    ASSERT_EQ(world.object_model[1], 1);
    world.object_host[1] = 1; // one rotor, on pixel 1
    world.pixel_orbit_drive[0] = 3;
    world.pixel_orbit_drive[1] = 0;
    flight().preview_type = 1;
    world.pixel_type[2] = 3;
    ASSERT_TRUE(save_situation('R'));
    start();
    ASSERT_TRUE(restore_situation('R'));
    // The saved drives were 3, 0, 0. Counting the rotors gives 0, 1, 0, and this wins over the
    // column in the file.
    EXPECT_EQ(world.pixel_orbit_drive[0], 0);
    EXPECT_EQ(world.pixel_orbit_drive[1], 1);
    EXPECT_EQ(world.pixel_orbit_drive[2], 0);
    // Pixel 2 is the last one and so the preview pixel: its saved type 3 gives way to the preview
    // type 1.
    EXPECT_EQ(world.pixel_type[2], 1);
}

TEST(Situation, LettersAreIndependent) {
    TempDir dir;
    make_world(3, 1);
    world.viewer.x = 1.0;
    ASSERT_TRUE(save_situation('A'));
    world.viewer.x = 2.0;
    ASSERT_TRUE(save_situation('B'));
    world.viewer.x = 3.0;
    // Nothing was saved under C. The refusal must leave the current viewer alone, which is why x
    // is still 3 on the next line.
    EXPECT_FALSE(restore_situation('C'));
    EXPECT_EQ(world.viewer.x, 3.0);
    EXPECT_FALSE(check_situation_file('C').empty());
    ASSERT_TRUE(restore_situation('A'));
    EXPECT_EQ(world.viewer.x, 1.0);
    ASSERT_TRUE(restore_situation('B'));
    EXPECT_EQ(world.viewer.x, 2.0);
    // The star is taken literally as a character of the file name and is not a pattern.
    ASSERT_TRUE(save_situation('*'));
    EXPECT_TRUE(file_exists("QUORVELT.*IT"));
}

TEST(Situation, LowerCaseLetterFindsTheUpperCaseFile) {
    TempDir dir;
    make_world(3, 1);
    world.viewer.x = 42.0;
    ASSERT_TRUE(save_situation('Q'));
    world.viewer.x = 0.0;
    EXPECT_EQ(check_situation_file('q'), "");
    ASSERT_TRUE(restore_situation('q'));
    EXPECT_EQ(world.viewer.x, 42.0);
}

TEST(Situation, UnsafeLettersNeverReachTheFileSystem) {
    TempDir dir;
    make_world(3, 1);
    // The separators and the dot would change what the path means, and a zero character would cut
    // the name short. The three entry points must refuse them alike.
    for (char letter : {'/', '\\', '.', '\0'}) {
        // Printed as a number because the zero character would not show in a trace.
        SCOPED_TRACE(static_cast<int>(letter));
        EXPECT_FALSE(save_situation(letter));
        EXPECT_FALSE(restore_situation(letter));
        EXPECT_FALSE(check_situation_file(letter).empty());
    }
    EXPECT_TRUE(directory_names().empty());
}

TEST(Situation, SaveRefusedDuringAPlacementFlight) {
    TempDir dir;
    make_world(3, 2);
    flight().placement_flight = 1;
    EXPECT_FALSE(save_situation('P'));
    EXPECT_FALSE(file_exists("QUORVELT.PIT"));
    // A refused save leaves the state alone too: the requested number is still 77 and not the
    // object count of 2.
    EXPECT_EQ(world.objects_requested, 77);
}

// A restore in the middle of a walking drop's glide: the glide belonged to
// the world that was replaced, so it must not move an object of the restored
// one (here a free object, whose offsets are its drift).
TEST(Situation, RestoreDuringAPlacementGlideEndsTheGlide) {
    TempDir dir;
    make_world(3, 2);
    ASSERT_TRUE(save_situation('Q'));
    // Object 1 is the rotor that make_world leaves free, with offsets 1.5, -2.5 and 3.5. A glide
    // that went on would pull them toward the targets 40, -12 and 25 set below.
    const double drift[3] = {world.object_dx[1], world.object_dy[1], world.object_dz[1]};

    start();
    flight().placement_flight = 1;
    objects.placement_target_dx = 40.0;
    objects.placement_target_dy = -12.0;
    objects.placement_target_dz = 25.0;
    ASSERT_TRUE(restore_situation('Q'));
    EXPECT_EQ(flight().placement_flight, 0);
    // One step is run after the restore because a cleared flag alone would not show that the
    // offsets stay put.
    placement_frame();
    EXPECT_EQ(world.object_dx[1], drift[0]);
    EXPECT_EQ(world.object_dy[1], drift[1]);
    EXPECT_EQ(world.object_dz[1], drift[2]);
    // Saving works again at once.
    EXPECT_TRUE(save_situation('Q'));
}

TEST(Situation, BadFilesAreRefusedWithNothingChanged) {
    TempDir dir;
    const int n = 3;
    const int m = 2;
    make_world(n, m);
    ASSERT_TRUE(save_situation('G'));
    const std::string good = read_file("QUORVELT.GIT");
    ASSERT_EQ(good.size(), static_cast<size_t>(situation_file_length(n, m)));
    // With 3 pixels and 2 objects the viewer block starts at 204, the models at 100, the hosts at
    // 200 and the types at 204 + 142 + 3 = 349. The whole file has 358 bytes.
    const size_t v = viewer_block(n, m);
    const size_t models = 4 + 32 * n;
    const size_t hosts = 4 + 32 * n + 50 * m;
    const size_t types = v + 142 + n;

    struct Row {
        const char* name;
        // The offsets come in as arguments because a lambda that captured them could not be turned
        // into a plain function pointer.
        void (*edit)(std::string& bytes, size_t v, size_t models, size_t hosts, size_t types);
    };
    // Most rows damage one value and use the first one past its limit: type 4 of 4, model 6 of 6,
    // host 3 of 3 pixels, yaw 361 where 360 still passes. An edit at models + 2, hosts + 2 or
    // types + 2 hits the second entry, so a check that stops after the first would be caught.
    static const Row rows[] = {
        {"empty", [](std::string& b, size_t, size_t, size_t, size_t) { b.clear(); }},
        {"one byte", [](std::string& b, size_t, size_t, size_t, size_t) { b.resize(1); }},
        {"short by one byte", [](std::string& b, size_t, size_t, size_t, size_t) { b.pop_back(); }},
        {"pixel count 501",
         [](std::string& b, size_t, size_t, size_t, size_t) { put_i16(b, 0, 501); }},
        {"pixel count -1",
         [](std::string& b, size_t, size_t, size_t, size_t) { put_i16(b, 0, -1); }},
        {"object count 501", [](std::string& b, size_t, size_t models, size_t,
                                size_t) { put_i16(b, models - 2, 501); }},
        {"object count -1",
         [](std::string& b, size_t, size_t models, size_t, size_t) { put_i16(b, models - 2, -1); }},
        {"a pixel type the definitions lack",
         [](std::string& b, size_t, size_t, size_t, size_t types) { put_i16(b, types + 2, 4); }},
        {"a model the definitions lack",
         [](std::string& b, size_t, size_t models, size_t, size_t) { put_i16(b, models, 6); }},
        {"a negative model",
         [](std::string& b, size_t, size_t models, size_t, size_t) { put_i16(b, models + 2, -1); }},
        {"a host out of range",
         [](std::string& b, size_t, size_t, size_t hosts, size_t) { put_i16(b, hosts, 3); }},
        {"a host below -1",
         [](std::string& b, size_t, size_t, size_t hosts, size_t) { put_i16(b, hosts + 2, -2); }},
        {"nearest pixel outside the table",
         [](std::string& b, size_t v, size_t, size_t, size_t) { put_i16(b, v + 57, 3); }},
        {"selected model out of range",
         [](std::string& b, size_t v, size_t, size_t, size_t) { put_i16(b, v + 33, 6); }},
        {"preview type out of range",
         [](std::string& b, size_t v, size_t, size_t, size_t) { put_i16(b, v + 128, 4); }},
        {"yaw 361",
         [](std::string& b, size_t v, size_t, size_t, size_t) { put_i16(b, v + 26, 361); }},
        {"negative pitch",
         [](std::string& b, size_t v, size_t, size_t, size_t) { put_i16(b, v + 24, -1); }},
        {"cockpit ascension 400",
         [](std::string& b, size_t v, size_t, size_t, size_t) { put_i16(b, v + 30, 400); }},
        {"turn target 360",
         [](std::string& b, size_t v, size_t, size_t, size_t) { put_i16(b, v + 61, 360); }},
        {"turn rate 90",
         [](std::string& b, size_t v, size_t, size_t, size_t) { put_i16(b, v + 55, 90); }},
        {"docking progress 24",
         [](std::string& b, size_t v, size_t, size_t, size_t) { put_f64(b, v + 35, 24.0); }},
        {"note cursor 512",
         [](std::string& b, size_t v, size_t, size_t, size_t) { put_i16(b, v + 138, 512); }},
    };
    // The file itself is accepted.
    EXPECT_EQ(check_situation_file('G'), "");

    // The current world differs from the file in both counts (4 and 1 against 3 and 2), so even a
    // restore that stopped halfway would show in the byte comparison.
    make_world(4, 1);
    world.viewer.x = -1.0;
    // Byte images of the state, padding included: nothing may be written.
    std::vector<uint8_t> before(sizeof world);
    std::memcpy(before.data(), &world, sizeof world);
    std::vector<uint8_t> before_view(sizeof view);
    std::memcpy(before_view.data(), &view, sizeof view);
    const uint8_t before_flags = keyboard_flags();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from the good bytes again, so one defect at a time is responsible for
        // the refusal.
        std::string bytes = good;
        row.edit(bytes, v, models, hosts, types);
        write_file("QUORVELT.XIT", bytes);
        // Both images are filled anew for each row with values that an accepted restore would
        // change, by its fade and by clearing the draw target. Finding them untouched shows that
        // the file was checked before the screen was.
        std::memset(frame.screen_image, 20, kImageBytes);
        std::memset(frame.draw_target, 7, kImageBytes);
        EXPECT_NE(check_situation_file('X'), "");
        EXPECT_FALSE(restore_situation('X'));
        EXPECT_EQ(std::memcmp(before.data(), &world, sizeof world), 0);
        EXPECT_EQ(std::memcmp(before_view.data(), &view, sizeof view), 0);
        EXPECT_EQ(keyboard_flags(), before_flags);
        // No fade and no cleared frame either.
        EXPECT_EQ(frame.screen_image[32000], 20);
        EXPECT_EQ(frame.draw_target[32000], 7);
    }
}

// A file may hold more than its counts call for (a copy padded by another
// tool, say): the restore reads the blocks and never looks past them.
TEST(Situation, BytesPastTheBlocksAreIgnored) {
    struct Row {
        const char* name;
        size_t extra;
        char fill;
    };
    static const Row rows[] = {
        {"one byte more", 1, '\0'},
        {"a kilobyte of text", 1024, 'x'},
        {"longer than any situation can be", 70000, '\xff'},
    };
    TempDir dir;
    make_world(6, 4);
    ASSERT_TRUE(save_situation('G'));
    const std::string good = read_file("QUORVELT.GIT");
    auto saved = std::make_unique<World>(world);
    const ViewerPose saved_view = world.viewer;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        write_file("QUORVELT.LIT", good + std::string(row.extra, row.fill));
        // A smaller world is put in place so that the restore has to bring back the counts of 6
        // and 4. Its flags include left Shift, which counts as held now and therefore survives the
        // restore.
        make_world(3, 1); // left Shift down
        world.viewer.x = -1.0;
        EXPECT_EQ(check_situation_file('L'), "");
        ASSERT_TRUE(restore_situation('L'));
        expect_saved_fields(*saved, saved_view, 0x50 | kLeftShift);
        // Saved again, it is the file without the extra bytes.
        ASSERT_TRUE(save_situation('M'));
        // The held Shift does not get into the file, so the new save can equal the first one byte
        // for byte.
        EXPECT_EQ(read_file("QUORVELT.MIT"), good);
    }
}

// The save of a state that its restore would refuse is refused itself, so
// that a good file is never replaced by one that can't come back. The states
// are extreme but reachable: the largest numbers a restore takes, and a
// flight that runs off from there.
TEST(Situation, WhatASaveWritesARestoreTakes) {
    struct Row {
        const char* name;
        void (*set)();
        int motion_frames; // frames flown after the state is set
        bool saved;
    };
    // The rows without motion frames sit right on the limit of 1e30, which both save and restore
    // accept. Flying on with such a thrust or velocity pushes the state past it, and the slow
    // flight shows that the motion by itself is no reason to refuse.
    static const Row rows[] = {
        {"the largest thrust a restore takes", [] { flight().thrust = 1e30; }, 0, true},
        {"a viewer at the largest distance", [] { world.viewer.x = -1e30; }, 0, true},
        {"a velocity of the largest size", [] { flight().velocity_z = 1e30; }, 0, true},
        {"a pixel at the largest distance", [] { world.pixel_z[2] = 1e30; }, 0, true},
        {"flown on with the largest thrust", [] { flight().thrust = 1e30; }, 40, false},
        {"flown on with the largest velocity", [] { flight().velocity_x = 1e30; }, 2, false},
        {"flown on slowly", [] { flight().velocity_x = 3.0; }, 40, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        make_world(4, 2);
        // A good file is saved first under the same letter, so that a refused save has something
        // it could have destroyed.
        ASSERT_TRUE(save_situation('A'));
        const std::string old_file = read_file("QUORVELT.AIT");
        const std::vector<std::string> names = directory_names();
        row.set();
        for (int i = 0; i < row.motion_frames; ++i) {
            motion_frame();
        }
        EXPECT_EQ(save_situation('A'), row.saved);
        if (row.saved) {
            // The row changed the state, so an unchanged file would mean that the save reported
            // success without writing.
            EXPECT_NE(read_file("QUORVELT.AIT"), old_file);
            // What was written comes back, and saves to the same bytes.
            const std::string file = read_file("QUORVELT.AIT");
            auto before = std::make_unique<World>(world);
            const ViewerPose before_view = world.viewer;
            start();
            EXPECT_EQ(check_situation_file('A'), "");
            ASSERT_TRUE(restore_situation('A'));
            // Exact equality holds even at 1e30, since the double is stored bit by bit and not as
            // text.
            EXPECT_EQ(world.viewer.x, before_view.x);
            EXPECT_EQ(flight().thrust, before->flight.thrust);
            ASSERT_TRUE(save_situation('B'));
            EXPECT_EQ(read_file("QUORVELT.BIT"), file);
        } else {
            // Nothing written: the last good situation is still there, and
            // standard output says why.
            EXPECT_NE(scripted::output().find("\nCan't save QUORVELT.AIT: "), std::string::npos)
                << scripted::output();
            EXPECT_EQ(read_file("QUORVELT.AIT"), old_file);
            EXPECT_EQ(directory_names(), names);
            EXPECT_EQ(check_situation_file('A'), "");
        }
    }
}

// The lock states come back from the file; the Shift bits are those of the
// keys held now, whatever the file holds.
TEST(Situation, ARestoreKeepsTheShiftKeysThatAreDown) {
    struct Row {
        const char* name;
        uint8_t held;
    };
    static const Row rows[] = {
        {"right Shift held", kRightShift},
        {"left Shift held", kLeftShift},
        {"both held", kRightShift | kLeftShift},
        {"none held", 0},
    };
    TempDir dir;
    make_world(3, 1);
    // Saved with Caps Lock and Scroll Lock on and right Shift down.
    set_keyboard_flags(kCapsLock | kScrollLock | kRightShift);
    ASSERT_TRUE(save_situation('K'));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        // Num Lock is on now but was off in the saved state, so it must go out. With left Shift
        // held, Num Lock + left Shift becomes Caps Lock + Scroll Lock + left Shift.
        set_keyboard_flags(static_cast<uint8_t>(kNumLock | row.held));
        ASSERT_TRUE(restore_situation('K'));
        EXPECT_EQ(keyboard_flags(), kCapsLock | kScrollLock | row.held);
    }
}

TEST(Situation, AWorldWithoutPixels) {
    // After the last pixel is destroyed there is nothing to dock on and no
    // place for a preview pixel.
    TempDir dir;
    make_world(0, 0);
    ASSERT_TRUE(save_situation('Z'));
    const std::string good = read_file("QUORVELT.ZIT");
    // With both counts at zero just the fixed part is left, 149 bytes, and the viewer block begins
    // at 4.
    ASSERT_EQ(good.size(), 149u);
    EXPECT_EQ(check_situation_file('Z'), "");
    const size_t v = viewer_block(0, 0);
    struct Row {
        const char* name;
        size_t at;
        int bytes; // 1, 2 or 8
        double value;
    };
    // The values would pass in a world that has pixels: type 0 exists and 23 is a regular docking
    // progress. They are refused here because there is no pixel for them to refer to. Nearest
    // pixel 0 is accepted in the empty table, but 1 is not.
    const Row rows[] = {
        {"preview pixel", v + 128, 2, 0},
        {"docked", v + 35, 8, 23.0},
        {"walking", v + 99, 1, 1},
        {"nearest pixel 1", v + 57, 2, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string bytes = good;
        if (row.bytes == 8) {
            put_f64(bytes, row.at, row.value);
        } else if (row.bytes == 2) {
            put_i16(bytes, row.at, static_cast<int>(row.value));
        } else {
            bytes[row.at] = static_cast<char>(row.value);
        }
        write_file("QUORVELT.YIT", bytes);
        EXPECT_NE(check_situation_file('Y'), "");
    }
    // Two pixels stand in the world before the restore, so the count of zero must come from the
    // file.
    make_world(2, 0);
    ASSERT_TRUE(restore_situation('Z'));
    EXPECT_EQ(world.pixel_count, 0);
}

TEST(Situation, FailedSavesKeepThePreviousFile) {
    TempDir dir;
    make_world(10, 3);
    ASSERT_TRUE(save_situation('S'));
    const std::string old_file = read_file("QUORVELT.SIT");
    // The list of names is kept as well as the bytes, so that a leftover of a failed save is
    // noticed.
    const std::vector<std::string> names = directory_names();

    struct Row {
        const char* name;
        bool read_only_directory; // else: the disk runs full after 200 bytes
    };
    static const Row rows[] = {{"read-only directory", true}, {"full disk", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.read_only_directory) {
            ASSERT_EQ(chmod(".", 0555), 0);
        }
        world.viewer.x = 999.0; // a different situation to save
        // The save runs in a child process because the file size limit and the change of user
        // could not simply be undone in the test program. The child works on its own copy of the
        // world and reports back through its exit status alone.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Root writes into read-only directories: save as nobody then.
            if (row.read_only_directory && geteuid() == 0 && setuid(65534) != 0) {
                // Status 2 means that the obstacle could not be set up. It is neither the 0 of a
                // failed save nor the 1 of a successful one, so the test does not mistake it for a
                // pass.
                _exit(2);
            }
            if (!row.read_only_directory) {
                // Going over the size limit raises SIGXFSZ, which ends the process by default.
                // With the signal ignored the write fails with an error instead, and the save has
                // to deal with it as with a full disk.
                std::signal(SIGXFSZ, SIG_IGN);
                // The situation has 149 + 350 + 156 = 655 bytes, so a limit of 200 stops the write
                // partway through.
                const rlimit limit{200, 200};
                if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                    _exit(2);
                }
            }
            // _exit is used so that the child does not flush output buffered by the parent or run
            // its cleanup. The answer is turned round: a save that fails, as it should, gives
            // status 0.
            _exit(save_situation('S') ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Write permission comes back before the checks on the status, so that a failed check does
        // not leave a directory that can't be cleaned up. It also clears the way for the next row.
        chmod(".", 0755);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the save should have failed";
        EXPECT_EQ(read_file("QUORVELT.SIT"), old_file);
        EXPECT_EQ(directory_names(), names); // no temporary file left behind
    }
    // Without the obstacles the same save goes through.
    ASSERT_TRUE(save_situation('S'));
    EXPECT_NE(read_file("QUORVELT.SIT"), old_file);
    EXPECT_EQ(read_file("QUORVELT.SIT").size(), old_file.size());
}

namespace {

// A situation in front of the deck of tests/data/docking/PIXELS.DEF, saved
// under `letter`.
void save_deck_situation(char letter) {
    // The definitions are put beside the situation because start-up needs them in the scenarios
    // that follow.
    write_file("PIXELS.DEF", fixture("docking/PIXELS.DEF"));
    reset_session();
    reset_program_state();
    // The counts are set by hand, since a save refuses types and models beyond them and nothing
    // here has loaded the definitions yet.
    world.type_count = 3;
    world.model_count = 5;
    world.pixel_count = 2;
    world.pixel_type[0] = 0;
    world.pixel_x[0] = 3000.0;
    world.pixel_y[0] = -600.0;
    world.pixel_z[0] = 9000.0;
    world.pixel_type[1] = 1;
    world.pixel_x[1] = -60000.0;
    world.viewer.x = 3000.0;
    // The viewer stands level with pixel 0 in x and 100 short of it in z, close enough for the
    // scenario to dock from here.
    world.viewer.y = -726.0;
    world.viewer.z = 8900.0;
    ASSERT_TRUE(save_situation(letter));
}

void frame_with_key(uint8_t character, uint8_t scan = 0, uint8_t flags = 0) {
    // The low two bits are the Shift keys. They are replaced for this one frame and released after
    // it, while the lock bits stay as they are. A function key is sent with character 0 and its
    // scan code, a letter with scan code 0.
    set_keyboard_flags(static_cast<uint8_t>((keyboard_flags() & ~3) | flags));
    platform_push_keystroke(character, scan);
    ASSERT_TRUE(run_frame());
    set_keyboard_flags(static_cast<uint8_t>(keyboard_flags() & ~3));
}

} // namespace

TEST(SituationScenario, SavedWhileWalkingWithShiftAndBackWithTheOtherShift) {
    TempDir dir;
    save_deck_situation('D');
    scripted::reset();
    reset_session();
    reset_program_state();
    // Start-up takes the letter as its argument and restores that file, so the scenario begins in
    // front of the deck.
    run_startup({"D"});
    enter_main_loop();
    FlightState& f = world.flight;
    ASSERT_TRUE(run_frame());
    frame_with_key(0, kScanF4); // F4
    // The approach takes a number of frames. The bound keeps a failed docking from looping
    // forever, and the check for walking after F3 would then fail.
    for (int i = 0; i < 60 && f.dock_progress != 23.0; ++i) {
        ASSERT_TRUE(run_frame());
    }
    frame_with_key(0, kScanF3); // F3
    ASSERT_EQ(f.walking, 1);
    for (int i = 0; i < 10; ++i) {
        frame_with_key(0, kScanCtrlDown); // Ctrl+Down: steps back, toward -z
    }
    // Ten steps of 4 units each lead to -40, and the five forward steps further down lead back to
    // -20.
    ASSERT_NEAR(f.walker_z, -40.0, 1e-6);
    // Left Shift with the letter saves, and right Shift with the same letter restores.
    frame_with_key('W', 0, kLeftShift);
    ASSERT_EQ(testing_support::read_file("QUORVELT.WIT").size(),
              static_cast<size_t>(situation_file_length(2, 0)));
    for (int i = 0; i < 5; ++i) {
        frame_with_key(0, kScanCtrlUp); // Ctrl+Up: forward again
    }
    ASSERT_NEAR(f.walker_z, -20.0, 1e-6);
    frame_with_key('W', 0, kRightShift);
    EXPECT_EQ(f.walking, 1);
    // The walker had gone on to -20 after the save, so -40 can only have come from the file.
    EXPECT_NEAR(f.walker_z, -40.0, 1e-6);
    EXPECT_EQ(f.dock_progress, 23.0);
    // The next frames put the walker's eye back where it was.
    ASSERT_TRUE(run_frame());
    EXPECT_NEAR(world.viewer.z, 9000.0 - 40.0, 1e-6);
    EXPECT_NEAR(docking.cockpit_origin[1], -626.0, 1e-9);
}

// Right Shift held down through two letters restores twice. With Caps
// Lock on the keyboard gives the shifted letters in lower case; had the
// first restore dropped the Shift bit, the e would toggle a switch instead.
TEST(SituationScenario, AShiftHeldThroughARestoreStillCounts) {
    TempDir dir;
    save_deck_situation('E');
    world.viewer.x = 2000.0;
    set_keyboard_flags(kCapsLock);
    // File X holds x 2000 with Caps Lock on, file E holds x 3000 with it off. The viewer position
    // therefore tells which of the two was restored last.
    ASSERT_TRUE(save_situation('X'));
    set_keyboard_flags(0);
    world.viewer.x = 3000.0;
    ASSERT_TRUE(save_situation('E'));
    scripted::reset();
    reset_session();
    reset_program_state();
    run_startup({"E"});
    enter_main_loop();
    ASSERT_TRUE(run_frame());
    // Read after the first frame as the reference: a switch toggled by mistake would show up in
    // these options.
    const uint8_t options = world.flight.view_options;
    set_keyboard_flags(keyboard_flags() | (kCapsLock | kRightShift));
    // The key is pushed directly and not through frame_with_key, which would release Shift after
    // the frame, while this test needs it held across two restores.
    platform_push_keystroke('x', 0);
    ASSERT_TRUE(run_frame());
    ASSERT_EQ(world.viewer.x, 2000.0);
    // Caps Lock has to be on still, now from file X, for the second letter to arrive in lower case
    // with Shift held.
    ASSERT_EQ(keyboard_flags() & kCapsLock, kCapsLock);
    platform_push_keystroke('e', 0);
    ASSERT_TRUE(run_frame());
    EXPECT_EQ(world.viewer.x, 3000.0);
    EXPECT_EQ(world.flight.view_options, options);
}

TEST(SituationScenario, StartUpRefusesABadFileWithItsReason) {
    TempDir dir;
    save_deck_situation('B');
    std::string bytes = read_file("QUORVELT.BIT");
    // One more than the 500 pixels allowed. The count is the first value in the file, so it stands
    // at offset 0.
    put_i16(bytes, 0, 501);
    write_file("QUORVELT.BIT", bytes);
    // Output collected so far is dropped, so the message looked for below must come from this run.
    scripted::reset();
    EXPECT_EQ(harness::run_program({"B"}), 1);
    EXPECT_NE(scripted::output().find("pixel count 501 outside 0..500"), std::string::npos)
        << scripted::output();
}
