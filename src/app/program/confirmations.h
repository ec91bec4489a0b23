// Short confirmations of what a key did (a save, a restore, a snapshot, a
// toggle, Caps Lock), shown for two seconds as a line of the stroke font
// over the picture by the desktop window (platform/overlay.h), never in the
// picture itself; while a note editor has the keyboard, a line saying so
// instead; and a small DOCK (F4) sign while F4 would dock. Shown only when
// the settings ask for it (the desktop program does by default, scripted
// runs never); F8 turns them off and on. The switch is the session's
// (user_session.settings.confirmations, platform/session.h): it outlasts
// the program's reset, and a flight played for show gives it back as it was.
#pragma once

#include "platform/overlay.h"

#include <cstdint>
#include <string>
#include <vector>

// The state a confirmation is told from, looked at once a frame.
struct ConfirmationWatch {
    uint8_t view_options;
    bool caps_lock;
    uint32_t situation_serial;
    uint8_t situation_event; // SituationEvent
    char situation_letter;
    uint32_t snapshots_saved;
    uint32_t snapshots_failed;
};

struct ConfirmationState {
    bool watching; // `last` holds the previous frame's look
    ConfirmationWatch last;
    bool showing;        // `line` is up
    std::string line;    // what a key did
    uint16_t shown_tick; // clock_ticks when `line` went up
    bool announce;       // just turned on by the key: say so
    // A line that stands while nothing else is said (the attract flight's
    // "any key" line); empty: none.
    std::string banner;
    // What the overlay was last given.
    std::string drawn_line;
    bool drawn_dock_sign;
};

extern ConfirmationState confirmations;

void reset_confirmations_state();

// The line for what changed from `before` to `now`, or empty. A save or
// restore goes first (a restore also brings back toggles and Caps Lock),
// then a snapshot, then a toggle, then Caps Lock.
std::string confirmation_text(const ConfirmationWatch& before, const ConfirmationWatch& now);

// The line while the note editor of model `editor_model` has the keyboard,
// or empty for 0.
std::string typing_text(int16_t editor_model);

// `text` (upper case, the stroke font's characters) as segments centred
// across the 320 x 200 picture just above the cockpit's panel, clear of the
// rows of its readouts (167 to 195) and of the dials at the top.
std::vector<OverlaySegment> confirmation_segments(const std::string& text);

// The dark box that goes under `segments` (a line or the sign): around
// them with a margin, so that they read on the brightest picture.
OverlayBox backing_of(const std::vector<OverlaySegment>& segments);

// The small DOCK (F4) sign in the top right corner of the picture.
std::vector<OverlaySegment> dock_sign_segments();

// The F8 key: confirmations off, or on again (which says so).
void toggle_confirmations();

// Once a frame, after the controls: puts up the line for what the frame's
// key did and takes it down after two seconds, else shows the typing line
// while a note editor has the keyboard; the dock sign while F4 would dock.
void confirmations_frame();
