// The main loop: the order within a frame, the look counters at entry, the
// pacing on the scripted clock, and the end on Esc.
#include "app/program/controls.h"
#include "app/program/main_loop.h"
#include "app/program/program.h"
#include "harness/run_program.h"
#include "platform/keycodes.h"
#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"
#include "platform/session.h"
#include "render/view.h"
#include "support/test_support.h"
#include "world/situation.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using testing_support::fixture;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

void start() {
    reset_session();
    reset_program_state();
    scripted::reset();
    build_trig_tables();
    world.type_count = 1;
    world.pixel_count = 0;
    set_graphics_mode();
    enter_main_loop();
}

uint64_t tick_of(uint64_t ns) {
    return ticks_from_ns(ns);
}

// Runs `n` frames with the frame cost given per frame; returns the virtual
// time (ns) at the start of every frame.
std::vector<uint64_t> run_frames(int n, const std::vector<double>& cost_of_frame) {
    std::vector<uint64_t> starts;
    for (int i = 0; i < n; ++i) {
        scripted::set_frame_cost_ms(cost_of_frame[i % cost_of_frame.size()]);
        starts.push_back(backend_clock_ns());
        EXPECT_TRUE(run_frame());
    }
    return starts;
}

} // namespace

TEST(MainLoop, EnteringBringsTheLookCountersIntoRange) {
    struct Row {
        const char* name;
        int16_t look_x, look_y;
        int16_t look_x_after, look_y_after;
    };
    static const Row rows[] = {
        {"in range", 0, 1799, 0, 1799},
        {"far above", 4000, 1800, 400, 0},
        {"below zero", -5, -3605, 1795, 1795},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        mouse.look_x = row.look_x;
        mouse.look_y = row.look_y;
        controls.hold_active = true;
        enter_main_loop();
        EXPECT_EQ(mouse.look_x, row.look_x_after);
        EXPECT_EQ(mouse.look_y, row.look_y_after);
        EXPECT_FALSE(controls.hold_active);
    }
    // The first frame's keyboard step judges the origin zone from where the
    // viewer starts.
    start();
    world.viewer.z = -20000;
    enter_main_loop();
    EXPECT_EQ(measures.origin_distance, 20000.0);
}

TEST(MainLoop, OneFrameMovesMeasuresAndAdvancesTheDocking) {
    start();
    world.pixel_count = 2;
    world.pixel_x[0] = 0;
    world.pixel_z[0] = 50;
    world.pixel_x[1] = 0;
    world.pixel_z[1] = 20;
    world.flight.thrust = 100;
    world.flight.mouse_look = 0;
    measures.origin_distance = 50000; // as the previous frame left it
    world.flight.selected_model = 0;
    world.model_count = 13;
    scripted::key_at_frame(0, '5');
    ASSERT_TRUE(run_frame());
    // Thrust 100 at yaw 0: one unit along +z, then the distances from there.
    EXPECT_EQ(world.flight.velocity_z, 1.0);
    EXPECT_EQ(world.viewer.z, 1.0);
    EXPECT_EQ(world.pixel_distance[0], 49.0f);
    EXPECT_EQ(world.pixel_distance[1], 19.0f);
    EXPECT_EQ(world.flight.nearest_pixel, 1);
    EXPECT_EQ(measures.speed, 1.0);
    EXPECT_EQ(measures.origin_distance, 1.0);
    // The digit was judged by the previous frame's distance: outside.
    EXPECT_EQ(loop.frame_key, '5');
    EXPECT_EQ(world.flight.selected_model, 0);
    EXPECT_EQ(world.flight.carry_smoothing, 1);
    EXPECT_EQ(scripted::frames_presented(), 1);

    // Docking progress advances by its step at the end of the frame.
    world.flight.thrust = 0;
    world.flight.dock_progress = 12;
    world.flight.dock_step = 1;
    ASSERT_TRUE(run_frame());
    EXPECT_EQ(world.flight.dock_progress, 13.0);
    EXPECT_EQ(world.flight.nearest_pixel, 1); // frozen while docking
}

TEST(MainLoop, PacingKeepsEveryPairAcrossATickBoundary) {
    struct Row {
        const char* name;
        double offset_ms;          // where in a tick the first frame starts
        std::vector<double> costs; // ms per frame, repeating
    };
    static const Row rows[] = {
        {"instant frames", 0, {0}},
        {"10 ms", 0, {10}},
        {"20 ms", 0, {20}},
        {"uneven", 0, {0, 45, 3, 70, 12, 0, 0, 26}},
        {"slow", 0, {40}},
        // Frame 4 starts late but in time to be caught up by frame 5; only
        // the tick rule keeps frame 6 out of frame 4's tick.
        {"a late even frame", 16.5, {0, 0, 45, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        backend_sleep_ns(static_cast<uint64_t>(row.offset_ms * 1e6));
        enter_main_loop();
        const std::vector<uint64_t> starts = run_frames(200, row.costs);
        // The tick is noted at the top of frames 2, 4, 6, ... and waited for
        // at the end of frames 3, 5, 7, ...: frame 2k + 2 never starts in the
        // tick in which frame 2k started.
        for (size_t k = 1; 2 * k + 1 < starts.size(); ++k) {
            EXPECT_NE(tick_of(starts[2 * k - 1]), tick_of(starts[2 * k + 1])) << k;
        }
    }
}

TEST(MainLoop, FastFramesComeEvenlyTwicePerTick) {
    for (double cost : {0.0, 10.0, 20.0}) {
        SCOPED_TRACE(cost);
        start();
        const std::vector<uint64_t> starts = run_frames(400, {cost});
        std::map<uint64_t, int> per_tick;
        for (size_t i = 1; i < starts.size(); ++i) {
            per_tick[tick_of(starts[i])]++;
            const uint64_t gap = starts[i] - starts[i - 1];
            EXPECT_GE(gap, kFrameSpacingNs - 1000) << i;
            EXPECT_LE(gap, kFrameSpacingNs + 1000) << i;
        }
        for (const auto& [tick, frames] : per_tick) {
            EXPECT_LE(frames, 2) << tick;
        }
        // 400 frames take 200 ticks, give or take one.
        const double ticks = (starts.back() - starts.front()) / (65536e9 / 1193182.0);
        EXPECT_NEAR(ticks, 199.5, 1.0);
    }
}

TEST(MainLoop, ASlowPairDoesNotWait) {
    start();
    // Each pair takes 56 ms, just over a tick: nothing to wait for.
    run_frames(100, {28});
    EXPECT_EQ(scripted::total_sleep_ns(), 0u);
}

TEST(MainLoop, AfterAStallThePacerStartsAfresh) {
    start();
    std::vector<double> costs(60, 0.0);
    costs[20] = 500; // one frame that hangs for half a second
    const std::vector<uint64_t> starts = run_frames(60, costs);
    // The frames after the stall are not rushed out to catch up.
    for (size_t i = 22; i < starts.size(); ++i) {
        EXPECT_GE(starts[i] - starts[i - 1], kFrameSpacingNs) << i;
    }
}

TEST(MainLoop, EscEndsTheLoopAfterItsFrame) {
    start();
    scripted::key_at_frame(2, kKeyEscape);
    EXPECT_TRUE(run_frame());
    EXPECT_TRUE(run_frame());
    EXPECT_FALSE(run_frame()); // the frame in which Esc was read
    EXPECT_EQ(scripted::frames_presented(), 3);
    EXPECT_EQ(loop.frame_key, kKeyEscape);
}

TEST(MainLoop, EscEndsTheProgramWithCodeZero) {
    TempDir dir;
    write_file("PIXELS.DEF", fixture("flight/PIXELS.DEF"));
    // A situation to start from, so the run skips the title.
    reset_session();
    reset_program_state();
    build_trig_tables();
    world.type_count = 4;
    world.model_count = 4;
    world.pixel_count = 3;
    world.pixel_type[1] = 1;
    world.pixel_type[2] = 3;
    world.pixel_z[0] = 4000;
    world.pixel_x[1] = 3000;
    world.pixel_y[2] = -2000;
    world.viewer.z = -5000;
    world.flight.velocity_z = 2.0;
    ASSERT_TRUE(save_situation('F'));

    scripted::reset();
    scripted::key_at_frame(2, kKeyEscape);
    EXPECT_EQ(harness::run_program({"F"}), 0);
    EXPECT_EQ(scripted::frames_presented(), 3);
    EXPECT_FALSE(scripted::window_open());
    EXPECT_EQ(loop.frame_key, kKeyEscape);
    // Three frames of coasting.
    EXPECT_EQ(world.viewer.z, -5000 + 3 * 2.0);
}

TEST(MainLoop, AGeneratedUniverseFliesAndEnds) {
    TempDir dir;
    write_file("PIXELS.DEF", fixture("flight/PIXELS.DEF"));
    scripted::reset();
    scripted::key_at_frame(1, ' '); // ends the title
    scripted::key_at_frame(20, 0, kScanCtrlUp);
    scripted::key_at_frame(21, 0, kScanCtrlUp);
    scripted::key_at_frame(22, 0, kScanCtrlUp);
    scripted::key_at_frame(40, kKeyEscape);
    EXPECT_EQ(harness::run_program({"50", "pixels", "30", "objects"}), 0);
    EXPECT_EQ(world.pixel_count, 50);
    EXPECT_EQ(world.object_count, 30);
    EXPECT_EQ(world.flight.thrust, 7.0);
    EXPECT_GT(measures.speed, 0.0);
    EXPECT_NE(scripted::output().find("Disposing objects, please wait. Percentage completed: 0 \r"),
              std::string::npos);
    EXPECT_NE(scripted::output().find("Percentage completed: 96 \r"), std::string::npos);
}

// A quick Shift + letter: Shift goes down, the letter is typed and Shift is
// up again before the next frame reads the keyboard. The keystroke keeps
// the Shift it was typed with: left Shift saves, right Shift restores.
TEST(MainLoop, AQuickShiftLetterIsNotLost) {
    TempDir dir;
    start();
    world.viewer.x = 250.0;
    scripted::flags_at_frame(1, kLeftShift, 0);
    scripted::key_at_frame(1, 'Q');
    scripted::flags_at_frame(1, 0, kLeftShift);
    ASSERT_TRUE(run_frame());
    ASSERT_TRUE(run_frame());
    EXPECT_EQ(loop.frame_key, 'Q');
    EXPECT_EQ(keyboard_flags() & kLeftShift, 0);
    ASSERT_EQ(check_situation_file('Q'), "");

    world.viewer.x = -40.0;
    scripted::flags_at_frame(3, kRightShift, 0);
    scripted::key_at_frame(3, 'Q');
    scripted::flags_at_frame(3, 0, kRightShift);
    ASSERT_TRUE(run_frame());
    EXPECT_EQ(world.viewer.x, -40.0);
    ASSERT_TRUE(run_frame());
    EXPECT_EQ(world.viewer.x, 250.0);
}

// With the right button held, SPIN comes once the hold has lasted more than
// five ticks, and again as soon as each turn ends (the turn switches the
// mouse look off, but the hold goes on while the button stays down).
TEST(MainLoop, AHeldRightButtonSpinsAgainAsSoonAsATurnEnds) {
    start();
    scripted::buttons_at_frame(0, 2);
    std::vector<int> starts; // frames in which a turn began
    std::vector<int> ends;   // frames in which a turn ended
    bool turning = false;
    for (int frame = 0; frame < 140; ++frame) {
        ASSERT_TRUE(run_frame());
        const bool now = world.flight.spin_turn != 0;
        if (now && !turning) {
            starts.push_back(frame);
        }
        if (!now && turning) {
            ends.push_back(frame);
        }
        turning = now;
    }
    ASSERT_GE(starts.size(), 3u);
    ASSERT_GE(ends.size(), 2u);
    // More than five ticks of holding: 12 to 13 frames at two frames a tick.
    EXPECT_GE(starts[0], 11);
    EXPECT_LE(starts[0], 13);
    for (size_t i = 0; i + 1 < starts.size() && i < ends.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ends[i] - starts[i], 35); // 36 turn steps, the first in its own frame
        EXPECT_EQ(starts[i + 1], ends[i] + 1);
    }
}
