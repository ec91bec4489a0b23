// Object drawing and text notes.
#pragma once

#include <cstdint>

// Draws object model m at view.draw_origin; may run the note editor.
void draw_object_model(int16_t m);
