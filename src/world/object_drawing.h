// Object drawing and text notes.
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

// Draws object model m at view.draw_origin: the built-in pad (0), rotor (1)
// and mark (2), or the model's definition (3 and up) followed, at full
// detail with Scroll Lock on, by its text note when it has one. Called for
// resting, free and carried objects and by the title screen. May read and
// write the note file, consume one keystroke, and end the program (Esc in
// the note editor).
void draw_object_model(int16_t m);

// The note file of model m (3 and up): "TEXT-%03u.FIX" with its section
// number m - 3.
std::string note_file_name(int16_t m);

// Number of segments of the built-in pad, model 0.
int pad_segment_count();
