// The stroke font and 3D text.
#pragma once

#include "platform/overlay.h"

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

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

// Calls stroke(x1, y1, x2, y2) for every stroke of `text` laid flat on the
// image, two image pixels a font unit, the first character centred at
// (x, y), at most `max_chars` characters (8 pixels each). Lower case is
// drawn as upper case; characters the font lacks are left out.
template <class Stroke>
void for_each_flat_stroke(int x, int y, const std::string& text, int max_chars, Stroke stroke) {
    constexpr int kScale = 2;
    for (int i = 0; i < static_cast<int>(text.size()) && i < max_chars; ++i) {
        const int code = std::toupper(static_cast<unsigned char>(text[i]));
        if (code < 32 || code > 96) {
            continue;
        }
        const Glyph& g = font_glyphs[code - 32];
        const int cx = x + i * kCharacterPitch * kScale;
        for (int k = 0; k < g.stroke_count; ++k) {
            stroke(cx + g.strokes[k][0] * kScale, y + g.strokes[k][1] * kScale,
                   cx + g.strokes[k][2] * kScale, y + g.strokes[k][3] * kScale);
        }
    }
}

// `text` laid flat as above in the glow of glow_line, over whatever the
// image holds: each stroke must lie inside the image.
void draw_glow_text(int x, int y, const std::string& text, int max_chars);

// `text` laid flat as above, as lines over the picture (platform/overlay.h)
// instead of in it, appended to `out`.
void append_flat_text_segments(int x, int y, const std::string& text, int max_chars,
                               std::vector<OverlaySegment>& out);
