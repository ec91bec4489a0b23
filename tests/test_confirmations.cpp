// The confirmations: which line each change gives, the line laid out in the
// stroke font, and the frame step putting it over the picture for two
// seconds only when the settings ask for it (never in the picture); the
// typing line while a note editor has the keyboard, the dock sign while F4
// would dock, and the F8 key that turns them off and on without touching a
// frame.
#include "recording_flights.h"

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
#include "platform/window_image.h"
#include "render/font.h"
#include "render/snapshot.h"
#include "render/view.h"
#include "world/backdrop.h"
#include "world/cockpit.h"
#include "world/docking.h"
#include "world/notes.h"
#include "world/situation.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
            // Above the panel's back face (row 156), below the dials.
            EXPECT_GE(y, 60.0f);
            EXPECT_LT(y, 154.0f);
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
    // Apart from the line above the panel.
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

namespace {

// The rows the readouts' lettering takes in the frame as it stands: where
// the cockpit drawn alone differs with another thrust, speed and distance
// to the nearest pixel (the readouts F=, V= and D=, in both rows of
// lettering). The world is left as it was.
struct Rows {
    int first = -1;
    int last = -1;
};
Rows readout_rows() {
    static uint8_t alone[2][kImageBytes];
    uint8_t* const target = frame.draw_target;
    const double thrust = world.flight.thrust;
    const double speed = measures.speed;
    const int nearest = world.flight.nearest_pixel;
    const bool has_nearest = nearest >= 0 && nearest < world.pixel_count;
    const double distance = has_nearest ? world.pixel_distance[nearest] : 0.0;
    const double origin[3] = {view.draw_origin[0], view.draw_origin[1], view.draw_origin[2]};
    const CameraBasis camera = view.camera;
    for (int k = 0; k < 2; ++k) {
        frame.draw_target = alone[k];
        std::memset(alone[k], 0, kImageBytes);
        world.flight.thrust = k == 0 ? 0.0 : 8888.0;
        measures.speed = k == 0 ? 0.0 : 8888.0;
        if (has_nearest) {
            world.pixel_distance[nearest] = k == 0 ? 0.0 : 8.8e7;
        }
        draw_cockpit(0, false);
    }
    frame.draw_target = target;
    world.flight.thrust = thrust;
    measures.speed = speed;
    if (has_nearest) {
        world.pixel_distance[nearest] = distance;
    }
    std::memcpy(view.draw_origin, origin, sizeof origin);
    view.camera = camera;
    Rows rows;
    for (int i = 0; i < kImageBytes; ++i) {
        if (alone[0][i] != alone[1][i]) {
            const int row = i / kScreenWidth;
            rows.first = rows.first < 0 ? row : std::min(rows.first, row);
            rows.last = std::max(rows.last, row);
        }
    }
    return rows;
}

} // namespace

// Every line and the dock sign, with their backings, stay clear of the
// rows the readouts take in every frame of a flight that docks on a harbour,
// climbs out and walks (the panel moves with the docking), and of a flight
// in open space.
TEST(ConfirmationPlace, NoLineCoversAReadout) {
    harness::ScratchDir dir{"confirm-place"};
    harness::copy_universe();
    std::vector<std::string> lines = {"CONFIRMATIONS ON (F8)",
                                      "SNAPSHOT SAVED AS SNAP.BMP",
                                      "SNAPSHOT NOT SAVED",
                                      "CAPS LOCK: THROW, DIGITS PREVIEW",
                                      "DEMO - ANY KEY RETURNS TO THE TITLE",
                                      typing_text(300),
                                      "SITUATION W NOT RESTORED"};
    for (const char* toggle :
         {"COCKPIT HIDDEN (X)", "TARGET MARKS SHOWN (I)", "OBJECTS BLOCK THE WALKER (TAB)"}) {
        lines.push_back(toggle);
    }
    std::vector<OverlayBox> boxes;
    for (const std::string& line : lines) {
        boxes.push_back(backing_of(confirmation_segments(line)));
    }
    boxes.push_back(backing_of(dock_sign_segments()));
    Rows everywhere;
    int frames_with_readouts = 0;
    const auto check_frame = [&](int k) {
        const Rows r = readout_rows();
        if (r.first < 0) {
            return; // no readout in sight (walking away from the craft)
        }
        ++frames_with_readouts;
        everywhere.first = everywhere.first < 0 ? r.first : std::min(everywhere.first, r.first);
        everywhere.last = std::max(everywhere.last, r.last);
        for (size_t i = 0; i < boxes.size(); ++i) {
            const bool apart = boxes[i].y2 < r.first || boxes[i].y1 > r.last + 1;
            EXPECT_TRUE(apart) << "frame " << k << ": box " << i << " rows " << boxes[i].y1 << ".."
                               << boxes[i].y2 << ", readouts " << r.first << ".." << r.last;
        }
    };
    flights::harbour_start();
    flights::harbour_inputs();
    bool docked = false;
    bool walked = false;
    for (int k = 0; k < 139; ++k) {
        run_frame();
        docked = docked || world.flight.dock_progress > 0;
        walked = walked || world.flight.walking;
        check_frame(k);
    }
    EXPECT_TRUE(docked && walked);
    flights::start_universe_directly();
    world.flight.thrust = 500;
    for (int k = 0; k < 20; ++k) {
        run_frame();
        check_frame(k);
    }
    EXPECT_GT(frames_with_readouts, 80);
    // The readouts were found where the panel has them.
    EXPECT_GE(everywhere.first, 160);
    EXPECT_LE(everywhere.last, 199);
}

// WCAG's relative luminance and contrast ratio of two colours.
double luminance(OverlayColour c) {
    const auto linear = [](uint8_t v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}
double contrast(OverlayColour a, OverlayColour b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// On the brightest palette (the tint at its highest, the picture all its
// brightest colour) the line reads: under its backing nothing of the picture
// shows, and the line's colour stands out from the backing's as black text
// on white would nearly (the picture alone would give it no contrast).
TEST(ConfirmationPlace, LinesReadOnTheBrightestPalette) {
    reset_session();
    reset_program_state();
    build_palette(63);
    OverlayColour brightest{0, 0, 0};
    uint8_t brightest_index = 0;
    for (int i = 0; i < 256; ++i) {
        const OverlayColour c{widen_component(current_palette[3 * i]),
                              widen_component(current_palette[3 * i + 1]),
                              widen_component(current_palette[3 * i + 2])};
        if (luminance(c) > luminance(brightest)) {
            brightest = c;
            brightest_index = static_cast<uint8_t>(i);
        }
    }
    EXPECT_GT(luminance(brightest), 0.9);
    EXPECT_LT(contrast(kOverlayLine, brightest), 1.5) << "the picture alone would hide it";
    EXPECT_GE(contrast(kOverlayLine, kOverlayBacking), 7.0);

    user_session.settings.confirmations = true;
    confirmations_frame();
    world.flight.view_options ^= kHideMarks;
    confirmations_frame();
    ASSERT_EQ(window_overlay.backings.size(), 1u);

    // The picture in a 960 x 720 window, and the overlay over it.
    const auto pack = [](OverlayColour c) {
        return 0xFF000000u | (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
    };
    std::vector<uint8_t> image(kImageBytes, brightest_index);
    uint32_t colours[256];
    for (uint32_t& c : colours) {
        c = pack(brightest);
    }
    std::vector<uint32_t> pixels(960 * 720, 0);
    const WindowPixels window{pixels.data(), 960 * 4, 960, 720};
    const PixelRect place = image_place(960, 720, false);
    WindowScaler scaler;
    scaler.draw(image.data(), colours, nullptr, window, place);
    draw_overlay_pixels(
        window_overlay, window, place,
        OverlayPixels{pack(kOverlayLine), pack(kOverlayBacking), pack(kOverlayMark)});
    const PixelRect box = overlay_box_pixels(window_overlay.backings[0], place);
    int line_pixels = 0;
    int backing_pixels = 0;
    for (int y = box.y; y < box.y + box.h; ++y) {
        for (int x = box.x; x < box.x + box.w; ++x) {
            const uint32_t p = pixels[static_cast<size_t>(y) * 960 + static_cast<size_t>(x)];
            line_pixels += p == pack(kOverlayLine) ? 1 : 0;
            backing_pixels += p == pack(kOverlayBacking) ? 1 : 0;
        }
    }
    EXPECT_EQ(line_pixels + backing_pixels, box.w * box.h) << "the picture shows through";
    EXPECT_GT(line_pixels, 200);
    EXPECT_GT(backing_pixels, line_pixels);
    // Every line pixel lies within the backing.
    int outside = 0;
    for (int y = 0; y < 720; ++y) {
        for (int x = 0; x < 960; ++x) {
            const bool in_box = x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
            outside += !in_box && pixels[static_cast<size_t>(y) * 960 + static_cast<size_t>(x)] ==
                                      pack(kOverlayLine)
                           ? 1
                           : 0;
        }
    }
    EXPECT_EQ(outside, 0);
    reset_session();
    reset_program_state();
}

// The program's line and a writer's tool's message (--live) share the
// overlay: each keeps its own backing, and taking one away leaves the
// other's lines and backing as they were.
TEST(ConfirmationPlace, EachPartOfTheOverlayKeepsItsBacking) {
    reset_session();
    reset_program_state();
    const std::vector<OverlaySegment> line = confirmation_segments("SITUATION A SAVED");
    const OverlayBox box = backing_of(line);
    const std::vector<OverlaySegment> message = {{10, 10, 50, 10}};
    set_window_overlay(line, {box});
    set_writer_overlay(message);
    EXPECT_EQ(window_overlay.segments.size(), line.size() + message.size());
    ASSERT_EQ(window_overlay.backings.size(), 1u);
    EXPECT_EQ(window_overlay.backings[0].y1, box.y1);
    set_writer_overlay({});
    EXPECT_EQ(window_overlay.segments.size(), line.size());
    EXPECT_EQ(window_overlay.backings.size(), 1u);
    set_writer_overlay(message);
    set_window_overlay({}, {box});
    EXPECT_EQ(window_overlay.segments, message);
    EXPECT_TRUE(window_overlay.backings.empty()) << "a backing without its line";
    reset_program_state();
    EXPECT_TRUE(window_overlay.segments.empty() && window_overlay.backings.empty());
}
