// The confirmations: which line each change gives, the line laid out in the
// stroke font, and the frame step putting it over the picture for two
// seconds only when the settings ask for it (never in the picture).
#include "app/confirmations.h"
#include "app/program.h"
#include "harness/scratch_dir.h"
#include "platform/backend.h"
#include "platform/overlay.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"
#include "platform/settings.h"
#include "render/font.h"
#include "render/snapshot.h"
#include "world/situation.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <algorithm>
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
        reset_program_state();
        scripted::reset();
    }
    void TearDown() override {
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
    settings.confirmations = true;
    keyboard_flags |= kCapsLock; // as the desktop had it at the start: no news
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

} // namespace
