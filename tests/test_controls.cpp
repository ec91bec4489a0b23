// Keyboard and mouse controls: mouse look, the keystroke of a frame and its
// rules, and the mouse buttons.
#include "app/program/controls.h"
#include "app/program/main_loop.h"
#include "app/program/program.h"
#include "platform/keycodes.h"
#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"
#include "platform/session.h"
#include "render/view.h"
#include "support/test_support.h"
#include "world/notes.h"
#include "world/situation.h"
#include "world/turns.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <string>

using testing_support::file_exists;
using testing_support::read_file;
using testing_support::TempDir;

namespace {

// Drives the keyboard, mouse look and mouse button steps of a frame and checks their effects on
// the program's global state. Each case resets that state, sets the few globals it depends on,
// feeds input through the platform layer, runs one or more steps and then reads the results back
// from the same globals. Since world, loop, mouse and notes are shared by all tests and rows,
// start() has to come before a row's own values, or the resets would wipe them. Table rows are
// named through SCOPED_TRACE, so a failure tells which case broke.
void start() {
    reset_session();
    reset_program_state();
    scripted::reset();
    build_trig_tables();
    // A one-pixel world far from the origin.
    world.type_count = 1;
    // The count sets the expected model numbers further down: valid indices run from 0 to 12, so a
    // step down from 0 wraps to 12.
    world.model_count = 13;
    world.pixel_count = 1;
    world.pixel_x[0] = 100000;
    // Far outside the 15000 at which models can be chosen, so digits and PgUp choose nothing
    // unless a test brings the distance down.
    measures.origin_distance = 50000;
}

// One keystroke in the buffer (a character, or 0 and a scan code), then the
// keyboard step of a frame.
void press(uint8_t character, uint8_t scan = 0) {
    platform_push_keystroke(character, scan);
    keyboard_step();
}

// Waits for n changes of the tick counter, polling it between one-millisecond sleeps. The first
// change may come almost at once, because the wait can begin in the middle of a tick. Testing for
// inequality rather than order keeps the loop correct when the 16-bit counter wraps. Zero or a
// negative n returns immediately.
void advance_ticks(int n) {
    for (int i = 0; i < n; ++i) {
        const uint16_t t = clock_ticks();
        while (clock_ticks() == t) {
            backend_sleep_ns(1000000);
        }
    }
}

} // namespace

TEST(Controls, LettersSwitchesAndSituations) {
    // One keystroke with the modifier state it is typed under. key and frame_key differ only where
    // Caps Lock is on: 'E' typed without Shift reaches the frame as 'e', while 'e' typed with
    // Shift reaches it as 'E'. That is why the commands depend on Shift and not on the Caps Lock
    // state.
    struct Row {
        const char* name;
        uint8_t flags;
        char key;        // as the keyboard gives it (case is Shift XOR Caps Lock)
        char frame_key;  // after the Caps Lock undo
        uint8_t options; // view_options after (1 before)
        bool saved;      // QUORVELT.<letter>IT written
        bool restored;   // the situation saved under E came back
        char letter;     // situation letter involved
    };
    // view_options starts at 1, so toggling bit 0 gives 0, while toggling bit 1, 2 or 3 gives 3, 5
    // or 9. With both Shift keys down the right one wins, so the situation is restored and the
    // file stays as it was.
    static const Row rows[] = {
        {"caps on: plain e toggles bit 0", kCapsLock, 'E', 'e', 0, false, false, 'E'},
        {"caps on: right shift e restores E", kCapsLock | kRightShift, 'e', 'E', 1, false, true,
         'E'},
        {"caps on: left shift e saves E", kCapsLock | kLeftShift, 'e', 'E', 1, true, false, 'E'},
        {"caps off: left shift E saves", kLeftShift, 'E', 'E', 1, true, false, 'E'},
        {"caps off: right shift E restores", kRightShift, 'E', 'E', 1, false, true, 'E'},
        {"both shifts restore", kLeftShift | kRightShift, 'E', 'E', 1, false, true, 'E'},
        {"E without a shift does nothing", 0, 'E', 'E', 1, false, false, 'E'},
        {"shifted * names situation *", kLeftShift, '*', '*', 1, true, false, '*'},
        {"x toggles bit 1", 0, 'x', 'x', 1 | 2, false, false, 'E'},
        {"caps on: X is x", kCapsLock, 'X', 'x', 1 | 2, false, false, 'E'},
        {"i toggles bit 3", 0, 'i', 'i', 1 | 8, false, false, 'E'},
        {"Tab toggles bit 2", 0, '\t', '\t', 1 | 4, false, false, 'E'},
        {"a letter without a rule", 0, 'q', 'q', 1, false, false, 'E'},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        TempDir dir;
        // A situation E with a marked position, so a restore shows.
        world.viewer.x = 123.0;
        ASSERT_TRUE(save_situation('E'));
        // The file already exists before the key is pressed, so its presence proves nothing. A
        // save by the keystroke happens with viewer.x at 0 instead of 123 and therefore writes
        // different contents, which the comparison below detects.
        const std::string saved_e = read_file("QUORVELT.EIT");
        world.viewer.x = 0.0;
        world.flight.view_options = 1;
        set_keyboard_flags(row.flags);

        press(static_cast<uint8_t>(row.key));

        EXPECT_EQ(loop.frame_key, static_cast<uint8_t>(row.frame_key));
        EXPECT_EQ(world.flight.view_options, row.options);
        EXPECT_EQ(world.viewer.x, row.restored ? 123.0 : 0.0);
        const std::string name = situation_file_name(row.letter);
        if (row.letter == 'E') {
            EXPECT_EQ(read_file(name) != saved_e, row.saved);
        } else {
            // The setup saves only situation E, so for another letter the existence of the file is
            // enough to show a save.
            EXPECT_EQ(file_exists(name), row.saved);
        }
        // The keystroke is used up even when no command answers it; otherwise it would come back
        // in the next frame.
        EXPECT_FALSE(key_ready());
    }
}

// The letter commands take the Shift and Caps Lock states of the moment
// the key was typed, not of the frame that reads it: a quick Shift + letter
// may be over before the frame comes.
TEST(Controls, LettersTakeTheShiftTheyWereTypedWith) {
    struct Row {
        const char* name;
        uint8_t typed_with; // keyboard_flags() when the key went down
        uint8_t at_frame;   // keyboard_flags() when the frame reads it
        char key;
        uint8_t options; // view_options after (1 before)
        bool saved, restored;
    };
    static const Row rows[] = {
        {"left Shift up again: E saves", kLeftShift, 0, 'E', 1, true, false},
        {"right Shift up again: E restores", kRightShift, 0, 'E', 1, false, true},
        {"Shift pressed after the key: nothing", 0, kLeftShift, 'E', 1, false, false},
        {"right Shift changed to left: restores", kRightShift, kLeftShift, 'E', 1, false, true},
        {"caps on, right Shift up again: e restores", kCapsLock | kRightShift, kCapsLock, 'e', 1,
         false, true},
        {"caps on, Shift pressed after the key: e toggles", kCapsLock, kCapsLock | kLeftShift, 'e',
         0, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        TempDir dir;
        world.viewer.x = 123.0;
        ASSERT_TRUE(save_situation('E'));
        const std::string saved_e = read_file("QUORVELT.EIT");
        world.viewer.x = 0.0;
        world.flight.view_options = 1;
        // The order matters: the flags set here are the ones in force when the keystroke enters
        // the buffer, and they are replaced before keyboard_step reads it. With left Shift here
        // and none at the frame, 'E' must still save.
        set_keyboard_flags(row.typed_with);
        platform_push_keystroke(static_cast<uint8_t>(row.key), 0);
        set_keyboard_flags(row.at_frame);
        keyboard_step();
        EXPECT_EQ(world.flight.view_options, row.options);
        EXPECT_EQ(world.viewer.x, row.restored ? 123.0 : 0.0);
        EXPECT_EQ(read_file("QUORVELT.EIT") != saved_e, row.saved);
    }
}

TEST(Controls, DigitsAndPageUpChooseModelsNearTheOrigin) {
    // A selected model of -1 means empty hands. The expected choices follow digit * count / 10
    // with the fraction dropped: 5 * 13 / 10 gives 6, 9 * 13 / 10 gives 11, and for the preview 9
    // * 250 / 10 gives 225. At exactly 15000 PgUp still hands out the last model to empty hands,
    // but no longer steps a model already chosen.
    struct Row {
        const char* name;
        double origin_distance;
        uint8_t flags;
        int16_t selected_before;
        uint8_t character, scan;
        int16_t selected_after;
        int16_t preview_after;
        uint8_t grab_request;
    };
    // 13 models, 250 types; a preview pixel of type 0 exists.
    static const Row rows[] = {
        {"digit 5 in the zone", 100, 0, 0, '5', 0, 6, 0, 0},
        {"digit 9 in the zone", 100, 0, 0, '9', 0, 11, 0, 0},
        {"digit 0 in the zone", 100, 0, 7, '0', 0, 0, 0, 0},
        {"digit outside the zone", 20000, 0, 3, '5', 0, 3, 0, 0},
        {"caps on: digit 9 picks the preview type", 100, kCapsLock, 0, '9', 0, 11, 225, 0},
        {"a letter never chooses", 100, 0, 4, 'q', 0, 4, 0, 0},
        {"PgUp, empty hands, at exactly 15000", 15000, 0, -1, 0, kScanPageUp, 12, 0, 0},
        {"PgUp, a model, at exactly 15000", 15000, 0, 5, 0, kScanPageUp, 5, 0, 0},
        {"PgUp counts down", 100, 0, 5, 0, kScanPageUp, 4, 0, 0},
        {"PgUp wraps from 0", 100, 0, 0, 0, kScanPageUp, 12, 0, 0},
        {"PgUp far out asks to pick up", 20000, 0, -1, 0, kScanPageUp, -1, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        world.type_count = 250;
        world.pixel_count = 2;
        world.flight.preview_type = 0;
        world.pixel_type[1] = 0;
        measures.origin_distance = row.origin_distance;
        set_keyboard_flags(row.flags);
        world.flight.selected_model = row.selected_before;
        press(row.character, row.scan);
        EXPECT_EQ(world.flight.selected_model, row.selected_after);
        EXPECT_EQ(world.flight.preview_type, row.preview_after);
        // The preview pixel has to follow the preview type: both go from 0 to 225 in the Caps Lock
        // row and both stay 0 in the others.
        EXPECT_EQ(world.pixel_type[1], row.preview_after);
        EXPECT_EQ(world.flight.grab_request, row.grab_request);
    }
}

TEST(Controls, ExtendedKeys) {
    // thrust starts at 7, so a key that leaves it alone shows 7 and not 0, which is the result of
    // braking. The rates, object_count and spin_turn are expected to be 0 after start() unless the
    // key changes them.
    struct Row {
        const char* name;
        double dock_progress;
        uint8_t walking;
        int16_t selected_model;
        uint8_t scan;
        int16_t pitch_rate, yaw_rate;
        double thrust; // from 7
        int16_t object_count;
        uint8_t spin_turn;
    };
    // Steering and the F1 turn are refused once dock_progress is above 0, but walking makes the
    // arrow keys work again even at 23. PgDn adds an object only when a model is chosen.
    static const Row rows[] = {
        {"Up", 0, 0, -1, 72, -1, 0, 7, 0, 0},
        {"Down", 0, 0, -1, 80, 1, 0, 7, 0, 0},
        {"Left", 0, 0, -1, 75, 0, 1, 7, 0, 0},
        {"Right", 0, 0, -1, 77, 0, -1, 7, 0, 0},
        {"Up while docking", 4, 0, -1, 72, 0, 0, 7, 0, 0},
        {"Left while docked", 23, 0, -1, 75, 0, 0, 7, 0, 0},
        {"Left while walking", 23, 1, -1, 75, 0, 1, 7, 0, 0},
        {"Ctrl+Up", 0, 0, -1, 141, 0, 0, 15, 0, 0},
        {"Ctrl+Down", 0, 0, -1, 145, 0, 0, 0, 0, 0},
        {"PgDn with empty hands", 0, 0, -1, 81, 0, 0, 7, 0, 0},
        {"PgDn drops the chosen model", 0, 0, 4, 81, 0, 0, 7, 1, 0},
        {"F1 turns about", 0, 0, -1, 59, 0, 0, 7, 0, 1},
        {"F1 while docked", 23, 0, -1, 59, 0, 0, 7, 0, 0},
        {"a key without a command", 0, 0, -1, 71, 0, 0, 7, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        world.flight.dock_progress = row.dock_progress;
        world.flight.walking = row.walking;
        world.flight.selected_model = row.selected_model;
        world.flight.thrust = 7;
        press(0, row.scan);
        // With a character of 0 the scan code becomes the frame key, whether or not a command
        // answers it; the last row still expects 71.
        EXPECT_EQ(loop.frame_key, row.scan);
        EXPECT_EQ(world.flight.pitch_rate, row.pitch_rate);
        EXPECT_EQ(world.flight.yaw_rate, row.yaw_rate);
        EXPECT_EQ(world.flight.thrust, row.thrust);
        EXPECT_EQ(world.object_count, row.object_count);
        EXPECT_EQ(world.flight.spin_turn, row.spin_turn);
    }
}

TEST(Controls, OneKeystrokePerFrame) {
    start();
    world.flight.view_options = 0;
    // A held arrow key fills the buffer; only one step is taken per frame.
    for (int i = 0; i < 5; ++i) {
        platform_push_keystroke(0, kScanLeft);
    }
    keyboard_step();
    EXPECT_EQ(world.flight.yaw_rate, 1);
    // One step leaves the buffer empty, so the view does not go on turning from stored repeats
    // after the arrow key is let go.
    EXPECT_FALSE(key_ready());
    keyboard_step();
    // A frame without a keystroke clears frame_key but leaves the yaw rate as it was.
    EXPECT_EQ(loop.frame_key, 0);
    EXPECT_EQ(world.flight.yaw_rate, 1);
}

TEST(Controls, KeyboardTakenSkipsOneFrame) {
    start();
    world.flight.view_options = 0;
    loop.frame_key = 0;
    notes.keyboard_taken = 1;
    platform_push_keystroke('x', 0);
    keyboard_step();
    EXPECT_EQ(loop.frame_key, 0);
    EXPECT_EQ(world.flight.view_options, 0);
    // The flag holds for one frame only: the step that honours it also clears it, and leaves the
    // keystroke in the buffer.
    EXPECT_EQ(notes.keyboard_taken, 0);
    keyboard_step(); // the key is still there for the next frame
    EXPECT_EQ(loop.frame_key, 'x');
    EXPECT_EQ(world.flight.view_options, 2);
}

TEST(Controls, MouseLookToggle) {
    start();
    world.viewer.yaw = 40;
    world.viewer.pitch = 350;
    world.flight.pitch_rate = 2;
    world.flight.yaw_rate = -3;
    mouse.mouse_buttons = 2;
    press('m');
    EXPECT_EQ(world.flight.mouse_look, 0);
    EXPECT_EQ(mouse.mouse_buttons, 0);
    EXPECT_EQ(world.flight.pitch_rate, 0);
    EXPECT_EQ(world.flight.yaw_rate, 0);
    // The look counters are loaded from the current view at five counts per degree: 40 * 5 = 200
    // and 350 * 5 = 1750. Mouse look can then carry on from where the viewer is facing, without a
    // jump.
    EXPECT_EQ(mouse.look_x, 200);
    EXPECT_EQ(mouse.look_y, 1750);
    press('m');
    EXPECT_EQ(world.flight.mouse_look, 1);
}

// M pressed while a turn runs: the turn still ends, F1, F2 and F5 answer
// again, and the mouse look after it is the one M chose.
TEST(Controls, MouseLookKeyDuringATurn) {
    // Mouse look is on when the turn begins, so one press must leave it off and two must leave it
    // on again.
    struct Row {
        const char* name;
        uint8_t turn_scan;
        int presses; // of M during the turn
        uint8_t mouse_look_after;
    };
    static const Row rows[] = {
        {"SPIN, M once", kScanF1, 1, 0},
        {"LEAD, M once", kScanF2, 1, 0},
        {"ORIG, M twice", kScanF5, 2, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        world.viewer.x = 300.0;
        world.viewer.y = 200.0;
        world.viewer.z = -700.0;
        world.viewer.yaw = 30;
        world.viewer.pitch = 10;
        world.flight.velocity_x = -5.0;
        world.flight.mouse_look = 1;
        press(0, row.turn_scan);
        ASSERT_TRUE(turn_under_way());
        // Each pass is one frame of the turn with M pressed in it, so the toggle always falls
        // while the turn is in progress.
        for (int i = 0; i < row.presses; ++i) {
            turn_frame();
            press('m');
            mouse_look_step();
        }
        int frames = 0;
        // The limit of 200 frames turns a turn that never ends into a failed check instead of a
        // hanging test.
        while (turn_under_way() && frames < 200) {
            turn_frame();
            mouse_look_step();
            ++frames;
        }
        EXPECT_FALSE(turn_under_way()) << "the turn never ended";
        EXPECT_EQ(world.flight.mouse_look, row.mouse_look_after);
        press(0, kScanF1);
        EXPECT_TRUE(turn_under_way()) << "F1 did not answer after the turn";
    }
}

TEST(Controls, MouseLook) {
    // Motion is subtracted from the counters, which are kept within 0 to 1799, and a fifth of each
    // is the angle. From 5, a dx of 10 gives -5, which wraps to 1795 and yaw 359. From 0, a dx of
    // 2000 needs 1800 added twice to reach 1600, or yaw 320. When docked, look_x becomes 1300,
    // which is -100 * 5 brought into range from cockpit_asc, and yaw stays 7.
    struct Row {
        const char* name;
        double dock_progress;
        uint8_t walking, mouse_look, boarding;
        int16_t look_x, look_y;
        int32_t dx, dy;
        int16_t look_x_after, look_y_after, yaw_after, pitch_after;
    };
    // yaw 7 and pitch 9 before; cockpit_asc 100.
    static const Row rows[] = {
        {"free flight", 0, 0, 1, 0, 100, 200, 10, -5, 90, 205, 18, 41},
        {"wraps below 0", 0, 0, 1, 0, 5, 1795, 10, -10, 1795, 5, 359, 1},
        {"a very fast flick stays in range", 0, 0, 1, 0, 0, 0, 2000, 0, 1600, 0, 320, 0},
        {"walking", 23, 1, 1, 0, 100, 200, 10, -5, 90, 205, 18, 41},
        {"docking: yaw only", 5, 0, 1, 0, 100, 200, 10, -5, 90, 0, 18, 9},
        {"docked: the cockpit's heading", 23, 0, 1, 0, 100, 200, 10, -5, 1300, 0, 7, 9},
        {"mouse look off: nothing read", 0, 0, 0, 0, 100, 200, 10, -5, 100, 200, 7, 9},
        {"boarding: nothing read", 23, 1, 1, 3, 100, 200, 10, -5, 100, 200, 7, 9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        world.viewer.yaw = 7;
        world.viewer.pitch = 9;
        world.flight.cockpit_asc = 100;
        world.flight.dock_progress = row.dock_progress;
        world.flight.walking = row.walking;
        world.flight.mouse_look = row.mouse_look;
        world.flight.boarding = row.boarding;
        mouse.look_x = row.look_x;
        mouse.look_y = row.look_y;
        mouse.mouse_buttons = 4; // stale: cleared by a read
        scripted::mouse_at_frame(0, row.dx, row.dy);
        mouse_look_step();
        EXPECT_EQ(mouse.look_x, row.look_x_after);
        EXPECT_EQ(mouse.look_y, row.look_y_after);
        EXPECT_EQ(world.viewer.yaw, row.yaw_after);
        EXPECT_EQ(world.viewer.pitch, row.pitch_after);
        // When the mouse is not read, the old button value must survive along with the counters
        // and angles.
        const bool read = row.mouse_look != 0 && row.boarding == 0;
        EXPECT_EQ(mouse.mouse_buttons, read ? 0 : 4);
    }
}

TEST(Controls, MouseButtons) {
    // In buttons, 1 is left, 2 is right, 3 is both and 4 is middle. Some actions also leave a scan
    // code in frame_key, as if the matching key had been pressed.
    struct Row {
        const char* name;
        double dock_progress;
        uint8_t walking;
        uint8_t mouse_look;
        int16_t buttons;
        double thrust_after;     // from 7
        int16_t frame_key_after; // from 0
        uint8_t walking_after;
        uint8_t grab_request_after;
    };
    static const Row rows[] = {
        {"left thrusts", 0, 0, 1, 1, 15, 0, 0, 0},
        {"right brakes", 0, 0, 1, 2, 0, 0, 0, 0},
        {"right while docked leaves the cockpit", 23, 0, 1, 2, 0, kScanF3, 1, 0},
        {"both while walking ask to pick up", 23, 1, 1, 3, 7, 62, 1, 1},
        {"middle does nothing", 0, 0, 1, 4, 7, 0, 0, 0},
        {"stale left without mouse look", 0, 0, 0, 1, 7, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        world.flight.dock_progress = row.dock_progress;
        world.flight.walking = row.walking;
        world.flight.mouse_look = row.mouse_look;
        world.flight.thrust = 7;
        loop.frame_key = 0;
        // These must come through unchanged. If the scripted motion were applied the way mouse
        // look does it, they would become 267 and 356.
        mouse.look_x = 300;
        mouse.look_y = 400;
        mouse.mouse_buttons = row.buttons;
        // Motion made while a button is held is thrown away by the wait for
        // the release.
        scripted::mouse_at_frame(0, 33, 44);
        mouse_button_step();
        EXPECT_EQ(world.flight.thrust, row.thrust_after);
        EXPECT_EQ(loop.frame_key, row.frame_key_after);
        EXPECT_EQ(world.flight.walking, row.walking_after);
        EXPECT_EQ(world.flight.grab_request, row.grab_request_after);
        EXPECT_EQ(mouse.look_x, 300);
        EXPECT_EQ(mouse.look_y, 400);
    }
}

TEST(Controls, BothButtonsDockInFreeFlight) {
    start();
    // A pixel 100 units below the viewer, docking eye 16 above it.
    world.pixel_x[0] = 0;
    world.pixel_y[0] = 100;
    // Has to agree with the position above, since the test sets the distance by hand: 100 along y
    // from the viewer.
    world.pixel_distance[0] = 100;
    mouse.mouse_buttons = 3;
    mouse_button_step();
    EXPECT_EQ(loop.frame_key, 62);
    EXPECT_EQ(world.flight.dock_step, 1.0);
    EXPECT_EQ(mouse.mouse_buttons, 0); // the wait for the release read them up
}

TEST(Controls, RightButtonHeldStartsSpinAfterFiveTicks) {
    start();
    world.flight.thrust = 7;
    loop.frame_key = 0;
    for (int tick = 0; tick <= 5; ++tick) {
        SCOPED_TRACE(tick);
        // Set again on every pass, because the wait for the release inside mouse_button_step
        // leaves the buttons at 0.
        mouse.mouse_buttons = 2;
        mouse_button_step();
        EXPECT_EQ(world.flight.spin_turn, 0);
        EXPECT_EQ(loop.frame_key, 0);
        // Braking takes effect on the first call, so holding the button for the turn also stops
        // the thrust.
        EXPECT_EQ(world.flight.thrust, 0.0);
        advance_ticks(1);
    }
    // Six ticks have passed since the first call. The loop showed that the hold at tick 5 is still
    // too short, so the turn needs more than five.
    mouse.mouse_buttons = 2;
    mouse_button_step();
    EXPECT_EQ(world.flight.spin_turn, 1);
    EXPECT_EQ(loop.frame_key, 59);

    // Let go: the next hold counts afresh.
    start();
    mouse.mouse_buttons = 2;
    mouse_button_step();
    advance_ticks(4);
    // The call with no button down ends the hold. Without it the two waits of four ticks would add
    // up to eight, past the limit, and the last call would start a turn.
    mouse.mouse_buttons = 0;
    mouse_button_step();
    advance_ticks(4);
    mouse.mouse_buttons = 2;
    mouse_button_step();
    EXPECT_EQ(world.flight.spin_turn, 0);
}
