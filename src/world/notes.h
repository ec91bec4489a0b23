// Text notes on objects and their editor.
#pragma once

#include <cstdint>
#include <string>

// Bytes of a note file: 16 lines of 32 characters, no line ends.
constexpr int kNoteLines = 16;
constexpr int kNoteColumns = 32;
constexpr int kNoteBytes = kNoteLines * kNoteColumns;
// The editor works while the viewer is nearer than this to the note (or
// carries it).
constexpr double kNoteEditRange = 15.0;

struct NoteState {
    // Set by the note editor when it took the keyboard this frame; the next
    // keyboard step then reads nothing and clears it.
    uint8_t keyboard_taken;
    // The model whose note editor had the keyboard in the last frame drawn,
    // 0 when none; kept past the keyboard step (which clears it only after
    // a frame in which no editor took the keyboard), for whoever says so.
    int16_t editor_model;
};
extern NoteState notes;

// The note file of model m (3 and up): "TEXT-%03u.FIX" with its section
// number m - 3.
std::string note_file_name(int16_t m);

// The text note of model m (3 and up), at view.draw_origin: read from its
// file every frame, drawn as 16 lines in front of the object (upright or
// flat as the model's associated name says), edited from the keyboard when
// the viewer is within kNoteEditRange or carries it, and written back as
// soon as it changes. Esc in the editor ends the program as Esc in flight
// does; F6 saves a snapshot.
void draw_note(int16_t m);

void reset_notes_state();
