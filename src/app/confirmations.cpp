// What a key did, said in a line over the picture.
#include "app/confirmations.h"

#include "platform/platform.h"
#include "platform/settings.h"
#include "render/font.h"
#include "render/snapshot.h"
#include "world/situation.h"
#include "world/world.h"

ConfirmationState confirmations;

// Clears watching too, so the next frame only records a new starting point and announces nothing.
// It does not take down a line already on the window.
void reset_confirmations_state() {
    confirmations = ConfirmationState{};
}

namespace {

// About two seconds of the 18.2 Hz clock.
constexpr uint16_t kShowTicks = 36;
// Image pixels per font unit, and where the line's middle is.
constexpr float kScale = 2.0f;
// The middle of the 320 pixel wide picture; the line is laid out evenly to both sides of it.
constexpr float kCentreX = 160.0f;
constexpr float kBaseY = 186.0f;

// Gathers the watched values from the flight, the keyboard, the situations and the snapshots into
// one copy that can be compared a frame later. The serial is kept beside event and letter so that
// saving the same letter twice still counts as two events.
ConfirmationWatch look() {
    ConfirmationWatch w{};
    w.view_options = world.flight.view_options;
    w.caps_lock = (keyboard_flags & kCapsLock) != 0;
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

// The order decides which line is shown when several bits change in one frame: the first match
// wins. For the two hide bits, a set bit means the thing is gone, so their on text says HIDDEN.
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
        // An event without a line still returns here, so toggles changed in the same frame are not
        // announced in its place.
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
        // The exclusive or leaves just the bits that differ between the two frames; the new value
        // of the bit then picks the text.
        if (((now.view_options ^ before.view_options) & t.bit) != 0) {
            return (now.view_options & t.bit) != 0 ? t.on : t.off;
        }
    }
    if (now.caps_lock != before.caps_lock) {
        return now.caps_lock ? "CAPS LOCK: THROW, DIGITS PREVIEW" : "CAPS LOCK OFF";
    }
    return "";
}

std::vector<OverlaySegment> confirmation_segments(const std::string& text) {
    std::vector<OverlaySegment> segments;
    const float pitch = kCharacterPitch * kScale;
    // Centres the middles of the first and last characters around kCentreX: three characters start
    // one pitch to the left, at 160 - pitch, 160 and 160 + pitch.
    const float first = kCentreX - 0.5f * pitch * static_cast<float>(text.size() - 1);
    for (size_t i = 0; i < text.size(); ++i) {
        const int code = static_cast<unsigned char>(text[i]);
        // The font covers codes 32 to 96, glyphs 0 to 64. Another character draws nothing but
        // keeps its place, since x comes from the index i.
        if (code < 32 || code > 96) {
            continue;
        }
        const Glyph& g = font_glyphs[code - 32];
        const float x = first + pitch * static_cast<float>(i);
        for (int s = 0; s < g.stroke_count; ++s) {
            const int8_t* k = g.strokes[s];
            segments.push_back(OverlaySegment{x + kScale * k[0], kBaseY + kScale * k[1],
                                              x + kScale * k[2], kBaseY + kScale * k[3]});
        }
    }
    return segments;
}

void confirmations_frame() {
    if (!settings.confirmations) {
        return;
    }
    const ConfirmationWatch now = look();
    if (!confirmations.watching) {
        // What was so before the first frame (a restore at start-up, the
        // lock keys as the desktop had them) is not news.
        confirmations.watching = true;
        confirmations.last = now;
        return;
    }
    const std::string text = confirmation_text(confirmations.last, now);
    // Updated on every watched frame, with or without a line, so that a change is announced once
    // and not again on the next frame.
    confirmations.last = now;
    // The age of the line is taken modulo 65536, so it survives the clock's wrap: shown at tick
    // 65530 and looked at on tick 30, it is 36 ticks old and comes down.
    const uint16_t tick = clock_ticks();
    if (!text.empty()) {
        // A new line replaces the one still showing and starts its time again.
        set_window_overlay(confirmation_segments(text));
        confirmations.showing = true;
        confirmations.shown_tick = tick;
    } else if (confirmations.showing &&
               static_cast<uint16_t>(tick - confirmations.shown_tick) >= kShowTicks) {
        set_window_overlay({});
        confirmations.showing = false;
    }
}
