// Short confirmations of what a key did (a save, a restore, a snapshot, a
// toggle, Caps Lock), shown for two seconds as a line of the stroke font
// over the picture by the desktop window (platform/overlay.h), never in the
// picture itself. Shown only when the settings ask for it: the desktop
// program does by default, scripted runs never.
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
    bool showing;
    uint16_t shown_tick; // clock_ticks when the line went up
};

extern ConfirmationState confirmations;

void reset_confirmations_state();

// The line for what changed from `before` to `now`, or empty. A save or
// restore goes first (a restore also brings back toggles and Caps Lock),
// then a snapshot, then a toggle, then Caps Lock.
std::string confirmation_text(const ConfirmationWatch& before, const ConfirmationWatch& now);

// `text` (upper case, the stroke font's characters) as segments centred
// near the bottom of the 320 x 200 picture.
std::vector<OverlaySegment> confirmation_segments(const std::string& text);

// Once a frame, after the controls: puts up the line for what the frame's
// key did, and takes it down after two seconds.
void confirmations_frame();
