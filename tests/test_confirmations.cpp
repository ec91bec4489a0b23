// The confirmations: which line each change gives, the line laid out in the
// stroke font, and the frame step putting it over the picture for two
// seconds only when the settings ask for it (never in the picture); the
// typing line while a note editor has the keyboard, the dock sign while F4
// would dock, and the F8 key that turns them off and on without touching a
// frame.
#include "app/program/confirmations.h"
#include "app/program/controls.h"
#include "app/program/main_loop.h"
#include "app/program/program.h"
#include "harness/scratch_dir.h"
#include "harness/universe.h"
#include "platform/backend.h"
#include "platform/keycodes.h"
#include "platform/overlay.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"
#include "platform/session.h"
#include "render/font.h"
#include "render/snapshot.h"
#include "world/docking.h"
#include "world/notes.h"
#include "world/situation.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

struct TextRow {
    const char* name;
    void (*change)(ConfirmationWatch&);
    const char* text;
};

ConfirmationWatch situation(SituationEvent e, char letter) {
    ConfirmationWatch w{};
    w.situation_serial = 1;
    w.situation_event = static_cast<uint8_t>(e);
    w.situation_letter = letter;
    return w;
}

TEST(Confirmations, EachChangeGivesItsLine) {
    const TextRow rows[] = {
        {"nothing", [](ConfirmationWatch&) {}, ""},
        {"save", [](ConfirmationWatch& w) { w = situation(SituationEvent::kSaved, 'A'); },
         "SITUATION A SAVED"},
        {"refused save",
         [](ConfirmationWatch& w) { w = situation(SituationEvent::kNotSaved, 'D'); },
         "SITUATION D NOT SAVED"},
        {"restore", [](ConfirmationWatch& w) { w = situation(SituationEvent::kRestored, 'B'); },
         "SITUATION B RESTORED"},
        {"failed restore",
         [](ConfirmationWatch& w) { w = situation(SituationEvent::kNotRestored, 'C'); },
         "SITUATION C NOT RESTORED"},
        {"a restore also brings toggles back: the restore is told",
         [](ConfirmationWatch& w) {
             w = situation(SituationEvent::kRestored, '*');
             w.view_options = kHideCockpit;
             w.caps_lock = true;
         },
         "SITUATION * RESTORED"},
        {"snapshot", [](ConfirmationWatch& w) { w.snapshots_saved = 1; },
         "SNAPSHOT SAVED AS SNAP.BMP"},
        {"failed snapshot", [](ConfirmationWatch& w) { w.snapshots_failed = 1; },
         "SNAPSHOT NOT SAVED"},
        {"x", [](ConfirmationWatch& w) { w.view_options = kHideCockpit; }, "COCKPIT HIDDEN (X)"},
        {"i", [](ConfirmationWatch& w) { w.view_options = kHideMarks; }, "TARGET MARKS HIDDEN (I)"},
        {"Tab", [](ConfirmationWatch& w) { w.view_options = kObjectsObstruct; },
         "OBJECTS BLOCK THE WALKER (TAB)"},
        {"e", [](ConfirmationWatch& w) { w.view_options = kViewE; }, "OPTION E ON"},
        {"Caps Lock", [](ConfirmationWatch& w) { w.caps_lock = true; },
         "CAPS LOCK: THROW, DIGITS PREVIEW"},
    };
    for (const TextRow& row : rows) {
        SCOPED_TRACE(row.name);
        const ConfirmationWatch before{};
        ConfirmationWatch now{};
        row.change(now);
        EXPECT_EQ(confirmation_text(before, now), row.text);
    }
    // And back again.
    ConfirmationWatch on{};
    on.view_options = kHideCockpit | kHideMarks;
    on.caps_lock = true;
    ConfirmationWatch off = on;
    off.view_options = kHideMarks;
    EXPECT_EQ(confirmation_text(on, off), "COCKPIT SHOWN (X)");
    off.view_options = kHideCockpit;
    EXPECT_EQ(confirmation_text(on, off), "TARGET MARKS SHOWN (I)");
    off = on;
    off.caps_lock = false;
    EXPECT_EQ(confirmation_text(on, off), "CAPS LOCK OFF");
}

TEST(Confirmations, LinesFitThePictureInTheStrokeFont) {
    const std::string text = "SITUATION A SAVED";
    const std::vector<OverlaySegment> segments = confirmation_segments(text);
    size_t strokes = 0;
    for (char c : text) {
        strokes += static_cast<size_t>(font_glyphs[c - 32].stroke_count);
    }
    EXPECT_EQ(segments.size(), strokes);
    float left = 320;
    float right = 0;
    for (const OverlaySegment& s : segments) {
        for (float x : {s.x1, s.x2}) {
            EXPECT_GE(x, 0.0f);
            EXPECT_LE(x, 320.0f);
            left = std::min(left, x);
            right = std::max(right, x);
        }
        for (float y : {s.y1, s.y2}) {
            EXPECT_GE(y, 150.0f);
            EXPECT_LE(y, 200.0f);
        }
    }
    // Centred: as far from the left edge as from the right.
    EXPECT_NEAR(left, 320.0f - right, 2.0f);
    // The longest line fits across.
    for (const OverlaySegment& s : confirmation_segments("OBJECTS BLOCK THE WALKER (TAB)")) {
        EXPECT_GE(std::min(s.x1, s.x2), 0.0f);
        EXPECT_LE(std::max(s.x1, s.x2), 320.0f);
    }
}

class ConfirmationFrames : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_session();
        reset_program_state();
        scripted::reset();
    }
    void TearDown() override {
        reset_session();
        reset_program_state();
    }
    harness::ScratchDir dir_{"confirm"};
};

TEST_F(ConfirmationFrames, OffLeavesNothingOverThePicture) {
    confirmations_frame();
    world.flight.view_options ^= kHideCockpit;
    confirmations_frame();
    EXPECT_TRUE(window_overlay.segments.empty());
    EXPECT_EQ(window_overlay.version, 0u);
}

TEST_F(ConfirmationFrames, OnShowsTheLineForTwoSeconds) {
    user_session.settings.confirmations = true;
    set_keyboard_flags(keyboard_flags() | kCapsLock); // as the desktop had it at the start: no news
    confirmations_frame();
    EXPECT_TRUE(window_overlay.segments.empty());
    ASSERT_FALSE(restore_situation('Q')); // there is no QUORVELT.QIT
    confirmations_frame();
    const auto expected = confirmation_segments("SITUATION Q NOT RESTORED");
    ASSERT_EQ(window_overlay.segments.size(), expected.size());
    EXPECT_EQ(window_overlay.segments[0].x1, expected[0].x1);
    // Still up a second later, gone after two.
    backend_sleep_ns(1000000000ull);
    confirmations_frame();
    EXPECT_FALSE(window_overlay.segments.empty());
    backend_sleep_ns(1100000000ull);
    confirmations_frame();
    EXPECT_TRUE(window_overlay.segments.empty());
    // A snapshot, then a toggle in the same frame as nothing else.
    save_snapshot();
    confirmations_frame();
    EXPECT_EQ(window_overlay.segments.size(),
              confirmation_segments("SNAPSHOT SAVED AS SNAP.BMP").size());
    world.flight.view_options ^= kHideMarks;
    confirmations_frame();
    EXPECT_EQ(window_overlay.segments.size(),
              confirmation_segments("TARGET MARKS HIDDEN (I)").size());
}

// The overlay holds exactly these segments, in this order.
void expect_overlay(const std::vector<OverlaySegment>& expected) {
    ASSERT_EQ(window_overlay.segments.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(window_overlay.segments[i].x1, expected[i].x1);
        EXPECT_EQ(window_overlay.segments[i].y1, expected[i].y1);
        EXPECT_EQ(window_overlay.segments[i].x2, expected[i].x2);
        EXPECT_EQ(window_overlay.segments[i].y2, expected[i].y2);
    }
}

std::vector<OverlaySegment> with_dock_sign(std::vector<OverlaySegment> segments) {
    const std::vector<OverlaySegment> sign = dock_sign_segments();
    segments.insert(segments.end(), sign.begin(), sign.end());
    return segments;
}

TEST(Confirmations, TypingLineNamesTheNoteAndFits) {
    EXPECT_EQ(typing_text(0), "");
    EXPECT_EQ(typing_text(3), "TYPING ON TEXT-000.FIX, F12 TO STOP");
    EXPECT_EQ(typing_text(6), "TYPING ON TEXT-003.FIX, F12 TO STOP");
    const std::string text = typing_text(6);
    size_t strokes = 0;
    for (char c : text) {
        strokes += static_cast<size_t>(font_glyphs[c - 32].stroke_count);
    }
    const std::vector<OverlaySegment> segments = confirmation_segments(text);
    EXPECT_EQ(segments.size(), strokes); // the comma and the digits included
    for (const OverlaySegment& s : segments) {
        EXPECT_GE(std::min(s.x1, s.x2), 0.0f);
        EXPECT_LE(std::max(s.x1, s.x2), 320.0f);
    }
}

TEST(Confirmations, DockSignSitsInTheTopRightCorner) {
    const std::vector<OverlaySegment> sign = dock_sign_segments();
    ASSERT_FALSE(sign.empty());
    float left = 320;
    for (const OverlaySegment& s : sign) {
        for (float x : {s.x1, s.x2}) {
            EXPECT_LE(x, 320.0f);
            left = std::min(left, x);
        }
        for (float y : {s.y1, s.y2}) {
            EXPECT_GE(y, 0.0f);
            EXPECT_LE(y, 20.0f);
        }
    }
    EXPECT_GT(left, 240.0f);
    // Apart from the line at the bottom.
    for (const OverlaySegment& s : confirmation_segments("SITUATION A SAVED")) {
        EXPECT_GT(std::min(s.y1, s.y2), 20.0f);
    }
}

TEST_F(ConfirmationFrames, TypingLineStaysWhileTheEditorHasTheKeyboard) {
    user_session.settings.confirmations = true;
    confirmations_frame();
    EXPECT_TRUE(window_overlay.segments.empty());
    // The editor of model 6 took the keyboard in the frame drawn before;
    // the keyboard step that skips its read keeps the model.
    notes.keyboard_taken = 1;
    notes.editor_model = 6;
    keyboard_step();
    EXPECT_EQ(notes.keyboard_taken, 0);
    EXPECT_EQ(notes.editor_model, 6);
    confirmations_frame();
    const std::vector<OverlaySegment> typing = confirmation_segments(typing_text(6));
    expect_overlay(typing);
    // Long after two seconds it is still up.
    backend_sleep_ns(5000000000ull);
    confirmations_frame();
    expect_overlay(typing);
    // A key's line goes over it for two seconds, then it is back.
    world.flight.view_options ^= kHideCockpit;
    confirmations_frame();
    expect_overlay(confirmation_segments("COCKPIT HIDDEN (X)"));
    backend_sleep_ns(2100000000ull);
    confirmations_frame();
    expect_overlay(typing);
    // A frame drawn without the editor: the next keyboard step forgets the
    // model and the line goes.
    keyboard_step();
    EXPECT_EQ(notes.editor_model, 0);
    confirmations_frame();
    EXPECT_TRUE(window_overlay.segments.empty());
}

TEST_F(ConfirmationFrames, F8TurnsThemOffAndOnAgain) {
    user_session.settings.confirmations = true;
    confirmations_frame();
    world.flight.view_options ^= kHideMarks;
    confirmations_frame();
    ASSERT_FALSE(window_overlay.segments.empty());
    // Off: the line goes at once, and changes meanwhile are not told.
    scripted::key_at_frame(0, 0, kScanF8);
    keyboard_step();
    EXPECT_FALSE(user_session.settings.confirmations);
    confirmations_frame();
    EXPECT_TRUE(window_overlay.segments.empty());
    world.flight.view_options ^= kHideCockpit;
    confirmations_frame();
    EXPECT_TRUE(window_overlay.segments.empty());
    // On again: it says so, and tells what comes next.
    scripted::key_at_frame(0, 0, kScanF8);
    keyboard_step();
    EXPECT_TRUE(user_session.settings.confirmations);
    confirmations_frame();
    expect_overlay(confirmation_segments("CONFIRMATIONS ON (F8)"));
    world.flight.view_options ^= kHideCockpit;
    confirmations_frame();
    expect_overlay(confirmation_segments("COCKPIT SHOWN (X)"));
}

// A universe of the sample definitions, flown frame by frame.
class ConfirmationFlights : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_session();
        reset_program_state();
        scripted::reset();
        harness::copy_universe();
        ASSERT_EQ(harness::start_new_universe(120, 300), -1) << scripted::output();
    }
    void TearDown() override {
        reset_session();
        reset_program_state();
    }
    harness::ScratchDir dir_{"confirm-flight"};
};

TEST_F(ConfirmationFlights, DockSignWhileF4WouldDock) {
    user_session.settings.confirmations = true;
    harness::rest_before_docking_point(0);
    ASSERT_FALSE(harness::run_frames(2).ended());
    // Near the docking point: the sign is up, and F4 docks.
    ASSERT_TRUE(dock_would_start());
    confirmations_frame();
    expect_overlay(with_dock_sign({}));
    // Asking changed nothing.
    EXPECT_EQ(world.flight.dock_step, 0.0);
    EXPECT_EQ(world.flight.dock_progress, 0.0);
    // Along with a key's line.
    world.flight.view_options ^= kHideMarks;
    confirmations_frame();
    expect_overlay(with_dock_sign(confirmation_segments("TARGET MARKS HIDDEN (I)")));
    dock_command();
    EXPECT_EQ(world.flight.dock_step, 1.0);
    // The approach asked for: the sign goes at once, and once it moves F4
    // would not start it again.
    confirmations_frame();
    expect_overlay(confirmation_segments("TARGET MARKS HIDDEN (I)"));
    ASSERT_FALSE(harness::run_frames(1).ended());
    EXPECT_GT(world.flight.dock_progress, 0.0);
    EXPECT_FALSE(dock_would_start());

    // Far from every pixel: no sign, and F4 does nothing.
    reset_session();
    reset_program_state();
    scripted::reset();
    ASSERT_EQ(harness::start_new_universe(120, 300), -1);
    user_session.settings.confirmations = true;
    harness::rest_at(0, -3.0e6, 0);
    ASSERT_FALSE(harness::run_frames(2).ended());
    EXPECT_FALSE(dock_would_start());
    confirmations_frame();
    EXPECT_TRUE(window_overlay.segments.empty());
    dock_command();
    EXPECT_EQ(world.flight.dock_step, 0.0);
}

// Every frame's image and palette, and the situation at the end, of 40
// frames flown with these keys (scan codes of extended keys, by frame from
// the first one flown).
struct Flown {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> situation;
};

Flown fly(const std::vector<std::pair<int, uint8_t>>& keys) {
    Flown flown;
    const int first = scripted::frames_presented();
    for (const auto& k : keys) {
        scripted::key_at_frame(first + k.first, 0, k.second);
    }
    // A held turn keeps the picture moving under the cockpit.
    scripted::observe_frames([&](int, const uint8_t* image, const uint8_t* palette) {
        std::vector<uint8_t> bytes(image, image + kImageBytes);
        bytes.insert(bytes.end(), palette, palette + 768);
        flown.frames.push_back(bytes);
    });
    const harness::FrameEnd end = harness::run_frames(40);
    scripted::observe_frames(nullptr);
    EXPECT_FALSE(end.ended()) << end.what();
    flown.situation = situation_bytes();
    return flown;
}

TEST_F(ConfirmationFlights, F8ChangesNoFrameByteNorTheWorld) {
    // The cockpit is shown (its buttons light for the frame's key), and the
    // craft turns so that every frame is new.
    ASSERT_EQ(world.flight.view_options & kHideCockpit, 0);
    const std::vector<std::pair<int, uint8_t>> turns = {{2, kScanLeft}, {12, kScanLeft}};
    const Flown plain = fly(turns);
    EXPECT_FALSE(user_session.settings.confirmations);

    reset_session();
    reset_program_state();
    scripted::reset();
    ASSERT_EQ(harness::start_new_universe(120, 300), -1);
    std::vector<std::pair<int, uint8_t>> with_f8 = turns;
    with_f8.push_back({5, kScanF8});
    with_f8.push_back({20, kScanF8});
    with_f8.push_back({30, kScanF8});
    const Flown toggled = fly(with_f8);
    // The key was read (three times: on at the end, and saying so) ...
    EXPECT_TRUE(user_session.settings.confirmations);
    EXPECT_FALSE(window_overlay.segments.empty());
    // ... and no frame differs in a byte, nor the world.
    ASSERT_EQ(toggled.frames.size(), plain.frames.size());
    for (size_t i = 0; i < plain.frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(toggled.frames[i] == plain.frames[i]);
    }
    EXPECT_EQ(toggled.situation, plain.situation);
}

} // namespace
