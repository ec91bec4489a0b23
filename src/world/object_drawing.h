// Object drawing: the built-in models and models from their definitions.
#pragma once

#include <cstdint>

// Draws object model m at view.draw_origin: the built-in pad (0), rotor (1)
// and mark (2), or the model's definition (3 and up) followed, at full
// detail with Scroll Lock on, by its text note when it has one. Called for
// resting, free and carried objects and by the title screen. May read and
// write the note file, consume one keystroke, and end the program (Esc in
// the note editor).
void draw_object_model(int16_t m);

// Number of segments of the built-in pad, model 0.
int pad_segment_count();
