// What a key did, said in a line over the picture.
#include "app/program/confirmations.h"

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/session.h"
#include "render/font.h"
#include "render/snapshot.h"
#include "world/docking.h"
#include "world/notes.h"
#include "world/situation.h"
#include "world/world.h"

#include <algorithm>

ConfirmationState confirmations;

void reset_confirmations_state() {
    confirmations = ConfirmationState{};
}

namespace {

// About two seconds of the 18.2 Hz clock.
constexpr uint16_t kShowTicks = 36;
// Image pixels per font unit, and where the line's middle is: above the
// panel, whose back face begins on row 156 (its readouts from row 167).
constexpr float kScale = 2.0f;
constexpr float kCentreX = 160.0f;
constexpr float kBaseY = 146.0f;
// The backing's margin around what it is under, in image pixels.
constexpr float kBackingMargin = 2.0f;
// The dock sign: smaller, its right end near the picture's top right corner.
constexpr float kSignScale = 1.5f;
constexpr float kSignRight = 314.0f;
constexpr float kSignY = 9.0f;
constexpr const char* kDockSign = "DOCK (F4)";

ConfirmationWatch look() {
    ConfirmationWatch w{};
    w.view_options = world.flight.view_options;
    w.caps_lock = (keyboard_flags() & kCapsLock) != 0;
    w.situation_serial = situation_news.serial;
    w.situation_event = static_cast<uint8_t>(situation_news.event);
    w.situation_letter = situation_news.letter;
    w.snapshots_saved = snapshot_state.saved;
    w.snapshots_failed = snapshot_state.failed;
    return w;
}

struct Toggle {
    uint8_t bit;
    const char* on;
    const char* off;
};

const Toggle kToggles[] = {
    {kHideCockpit, "COCKPIT HIDDEN (X)", "COCKPIT SHOWN (X)"},
    {kHideMarks, "TARGET MARKS HIDDEN (I)", "TARGET MARKS SHOWN (I)"},
    {kObjectsObstruct, "OBJECTS BLOCK THE WALKER (TAB)", "OBJECTS DO NOT BLOCK (TAB)"},
    {kViewE, "OPTION E ON", "OPTION E OFF"},
};

} // namespace

std::string confirmation_text(const ConfirmationWatch& before, const ConfirmationWatch& now) {
    if (now.situation_serial != before.situation_serial) {
        const std::string letter(1, now.situation_letter);
        switch (static_cast<SituationEvent>(now.situation_event)) {
        case SituationEvent::kSaved:
            return "SITUATION " + letter + " SAVED";
        case SituationEvent::kNotSaved:
            return "SITUATION " + letter + " NOT SAVED";
        case SituationEvent::kRestored:
            return "SITUATION " + letter + " RESTORED";
        case SituationEvent::kNotRestored:
            return "SITUATION " + letter + " NOT RESTORED";
        default:
            return "";
        }
    }
    if (now.snapshots_saved != before.snapshots_saved) {
        return "SNAPSHOT SAVED AS SNAP.BMP";
    }
    if (now.snapshots_failed != before.snapshots_failed) {
        return "SNAPSHOT NOT SAVED";
    }
    for (const Toggle& t : kToggles) {
        if (((now.view_options ^ before.view_options) & t.bit) != 0) {
            return (now.view_options & t.bit) != 0 ? t.on : t.off;
        }
    }
    if (now.caps_lock != before.caps_lock) {
        return now.caps_lock ? "CAPS LOCK: THROW, DIGITS PREVIEW" : "CAPS LOCK OFF";
    }
    return "";
}

// `text` in the stroke font at `scale`, its first character centred on
// (first, y), appended to `segments`.
static void lay_out(const std::string& text, float first, float y, float scale,
                    std::vector<OverlaySegment>& segments) {
    const float pitch = kCharacterPitch * scale;
    for (size_t i = 0; i < text.size(); ++i) {
        const int code = static_cast<unsigned char>(text[i]);
        if (code < 32 || code > 96) {
            continue;
        }
        const Glyph& g = font_glyphs[code - 32];
        const float x = first + pitch * static_cast<float>(i);
        for (int s = 0; s < g.stroke_count; ++s) {
            const int8_t* k = g.strokes[s];
            segments.push_back(OverlaySegment{x + scale * k[0], y + scale * k[1], x + scale * k[2],
                                              y + scale * k[3]});
        }
    }
}

std::string typing_text(int16_t editor_model) {
    if (editor_model == 0) {
        return "";
    }
    return "TYPING ON " + note_file_name(editor_model) + ", F12 TO STOP";
}

std::vector<OverlaySegment> confirmation_segments(const std::string& text) {
    std::vector<OverlaySegment> segments;
    const float pitch = kCharacterPitch * kScale;
    lay_out(text, kCentreX - 0.5f * pitch * static_cast<float>(text.size() - 1), kBaseY, kScale,
            segments);
    return segments;
}

OverlayBox backing_of(const std::vector<OverlaySegment>& segments) {
    OverlayBox box{320.0f, 200.0f, 0.0f, 0.0f};
    for (const OverlaySegment& s : segments) {
        box.x1 = std::min({box.x1, s.x1, s.x2});
        box.y1 = std::min({box.y1, s.y1, s.y2});
        box.x2 = std::max({box.x2, s.x1, s.x2});
        box.y2 = std::max({box.y2, s.y1, s.y2});
    }
    box.x1 = std::max(0.0f, box.x1 - kBackingMargin);
    box.y1 = std::max(0.0f, box.y1 - kBackingMargin);
    box.x2 = std::min(320.0f, box.x2 + kBackingMargin);
    box.y2 = std::min(200.0f, box.y2 + kBackingMargin);
    return box;
}

std::vector<OverlaySegment> dock_sign_segments() {
    std::vector<OverlaySegment> segments;
    const std::string text = kDockSign;
    const float pitch = kCharacterPitch * kSignScale;
    // The glyphs reach 3 units either side of their centre.
    const float last = kSignRight - 3.0f * kSignScale;
    lay_out(text, last - pitch * static_cast<float>(text.size() - 1), kSignY, kSignScale, segments);
    return segments;
}

void toggle_confirmations() {
    user_session.settings.confirmations = !user_session.settings.confirmations;
    confirmations.announce = user_session.settings.confirmations;
}

void confirmations_frame() {
    if (!user_session.settings.confirmations) {
        if (confirmations.watching) {
            // Turned off: nothing stays over the picture.
            set_window_overlay({});
            confirmations = ConfirmationState{};
        }
        return;
    }
    const ConfirmationWatch now = look();
    std::string text;
    if (!confirmations.watching) {
        // What was so before the first frame (a restore at start-up, the
        // lock keys as the desktop had them) is not news.
        confirmations.watching = true;
        if (confirmations.announce) {
            text = "CONFIRMATIONS ON (F8)";
        }
    } else {
        text = confirmation_text(confirmations.last, now);
    }
    confirmations.announce = false;
    confirmations.last = now;
    // The line's two seconds are the window's business, not the program's:
    // read from the backend's own clock, not through the tap, so that a
    // flight takes the same input with confirmations on or off and a
    // recording made without them replays with them.
    const uint16_t tick = static_cast<uint16_t>(ticks_from_ns(backend_clock_ns()) & 0xFFFFu);
    if (!text.empty()) {
        confirmations.line = text;
        confirmations.showing = true;
        confirmations.shown_tick = tick;
    } else if (confirmations.showing &&
               static_cast<uint16_t>(tick - confirmations.shown_tick) >= kShowTicks) {
        confirmations.line.clear();
        confirmations.showing = false;
    }
    const std::string line = confirmations.showing           ? confirmations.line
                             : !confirmations.banner.empty() ? confirmations.banner
                                                             : typing_text(notes.editor_model);
    // An approach that F4 started this frame moves from the next one on;
    // the sign goes at once.
    const bool dock_sign = dock_would_start() && world.flight.dock_step == 0.0;
    if (line == confirmations.drawn_line && dock_sign == confirmations.drawn_dock_sign) {
        return;
    }
    std::vector<OverlaySegment> segments = confirmation_segments(line);
    std::vector<OverlayBox> backings;
    if (!segments.empty()) {
        backings.push_back(backing_of(segments));
    }
    if (dock_sign) {
        const std::vector<OverlaySegment> sign = dock_sign_segments();
        segments.insert(segments.end(), sign.begin(), sign.end());
        backings.push_back(backing_of(sign));
    }
    set_window_overlay(segments, backings);
    confirmations.drawn_line = line;
    confirmations.drawn_dock_sign = dock_sign;
}
