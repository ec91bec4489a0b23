// The stroke font and 3D text.
#pragma once

#include <cstdint>

struct Glyph {
    int8_t stroke_count;
    int8_t strokes[10][4]; // x1, y1, x2, y2
};
// Glyphs for character codes 32..96 (index code - 32).
extern const Glyph font_glyphs[65];
constexpr int8_t kCharacterPitch = 4;

// Lays `text` out on a plane turned by tilt and turn, first character
// centred on draw_origin + (x, y, z); sx, sy are the world size of one font
// unit; distant text is thinned.
void draw_text_3d(const char* text, double x, double y, double z, double sx, double sy,
                  int16_t tilt, int16_t turn);
