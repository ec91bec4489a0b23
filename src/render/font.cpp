// The stroke font and 3D text: strings laid out on a plane that can be
// turned and tilted freely, drawn as glowing world-space strokes, thinned out
// with distance.
#include "render/font.h"

#include "render/glow.h"
#include "render/view.h"

#include <cmath>
#include <cstring>

// One record per character code 32..96: the stroke count, then each stroke as
// its two ends (x1, y1, x2, y2) on a grid centred on the character cell, x to
// the right, y downward (capitals span -2..2). Code 96 is the small loop the
// display writes after angles as a degree mark.
// clang-format off
const Glyph font_glyphs[65] = {
    /* 32 space */ {0, {}},
    /* 33 ! */ {3, {{0, -2, 0, 1}, {-1, 1, 1, 2}, {1, 1, -1, 2}}},
    /* 34 " */ {2, {{-1, -2, -1, -1}, {1, -2, 1, -1}}},
    /* 35 # */ {4, {{-1, -2, -1, 2}, {1, -2, 1, 2}, {-2, 1, 2, 1}, {-2, -1, 2, -1}}},
    /* 36 $ */ {8, {{1, -2, -1, -2}, {-1, -2, -2, -1}, {-2, -1, -2, 0}, {-2, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 0, 2}, {0, 2, -2, 2}, {0, -3, 0, 3}}},
    /* 37 % */ {7, {{-2, -1, -1, -1}, {-1, -1, -1, -2}, {-1, -2, -2, -1}, {-1, 2, 1, -2}, {1, 2, 2, 1}, {2, 1, 2, 2}, {2, 2, 1, 2}}},
    /* 38 & */ {6, {{2, 0, 0, 2}, {0, 2, -1, 1}, {-1, 1, 1, -1}, {1, -1, 0, -2}, {0, -2, -1, -1}, {-1, -1, 2, 2}}},
    /* 39 ' */ {1, {{0, -2, -1, -1}}},
    /* 40 ( */ {4, {{1, -3, 0, -2}, {0, -2, -1, 0}, {-1, 0, 0, 2}, {0, 2, 1, 3}}},
    /* 41 ) */ {4, {{-1, -3, 0, -2}, {0, -2, 1, 0}, {1, 0, 0, 2}, {0, 2, -1, 3}}},
    /* 42 asterisk */ {4, {{-3, 0, 3, 0}, {0, -3, 0, 3}, {-2, -2, 2, 2}, {2, -2, -2, 2}}},
    /* 43 + */ {2, {{-1, 0, 1, 0}, {0, -1, 0, 1}}},
    /* 44 , */ {1, {{-1, 1, -2, 2}}},
    /* 45 - */ {1, {{-1, 0, 1, 0}}},
    /* 46 . */ {4, {{-1, 2, 0, 2}, {0, 2, 0, 1}, {0, 1, -1, 1}, {-1, 1, -1, 2}}},
    /* 47 slash */ {1, {{1, -2, -1, 2}}},
    /* 48 0 */ {9, {{-1, -2, 1, -2}, {1, -2, 2, -1}, {2, -1, 2, 1}, {2, 1, 1, 2}, {1, 2, -1, 2}, {-1, 2, -2, 1}, {-2, 1, -2, -1}, {-2, -1, -1, -2}, {0, -1, 0, 1}}},
    /* 49 1 */ {2, {{-1, -1, 0, -2}, {0, -2, 0, 2}}},
    /* 50 2 */ {5, {{-2, -1, -1, -2}, {-1, -2, 0, -2}, {0, -2, 1, -1}, {1, -1, -2, 2}, {-2, 2, 1, 2}}},
    /* 51 3 */ {6, {{-2, -2, 0, -2}, {0, -2, 1, -1}, {1, -1, -1, 0}, {-1, 0, 1, 1}, {1, 1, 0, 2}, {0, 2, -2, 2}}},
    /* 52 4 */ {3, {{0, 2, 0, -2}, {0, -2, -2, 1}, {-2, 1, 1, 1}}},
    /* 53 5 */ {5, {{1, -2, -2, -2}, {-2, -2, -2, 0}, {-2, 0, 1, 0}, {1, 0, 1, 2}, {1, 2, -2, 2}}},
    /* 54 6 */ {8, {{1, -2, -1, -2}, {-1, -2, -2, -1}, {-2, -1, -2, 1}, {-2, 1, -1, 2}, {-1, 2, 0, 2}, {0, 2, 1, 1}, {1, 1, 0, 0}, {0, 0, -2, 0}}},
    /* 55 7 */ {2, {{-2, -2, 1, -2}, {1, -2, 0, 2}}},
    /* 56 8 */ {10, {{-1, -2, 1, -2}, {1, -2, 2, -1}, {2, -1, 1, 0}, {1, 0, 2, 1}, {2, 1, 1, 2}, {1, 2, -1, 2}, {-1, 2, -2, 1}, {-2, 1, -1, 0}, {-1, 0, -2, -1}, {-2, -1, -1, -2}}},
    /* 57 9 */ {8, {{-2, -1, -1, -2}, {-1, -2, 0, -2}, {0, -2, 1, -1}, {1, -1, 1, 1}, {1, 1, 0, 2}, {0, 2, -2, 2}, {-2, -1, -1, 0}, {-1, 0, 1, 0}}},
    /* 58 : */ {6, {{0, 0, 0, -1}, {0, -1, -1, 0}, {-1, 0, 0, 0}, {0, 2, -1, 2}, {-1, 2, 0, 1}, {0, 1, 0, 2}}},
    /* 59 ; */ {6, {{0, 0, 1, 0}, {1, 0, -1, 2}, {-1, 2, 0, 0}, {0, -2, 1, -2}, {1, -2, 0, -1}, {0, -1, 0, -2}}},
    /* 60 < */ {2, {{-1, 0, 1, -1}, {-1, 0, 1, 1}}},
    /* 61 = */ {2, {{-1, -1, 1, -1}, {-1, 1, 1, 1}}},
    /* 62 > */ {2, {{-1, -1, 1, 0}, {-1, 1, 1, 0}}},
    /* 63 ? */ {7, {{-2, -2, -1, -3}, {-1, -3, 0, -3}, {0, -3, 1, -2}, {1, -2, 1, -1}, {1, -1, 0, -1}, {0, -1, 0, 0}, {0, 1, 0, 2}}},
    /* 64 @ */ {10, {{0, 1, 1, 0}, {1, 0, 0, -1}, {0, -1, -1, 0}, {-1, 0, 0, 1}, {0, 1, 2, 0}, {2, 0, 1, -2}, {1, -2, -1, -2}, {-1, -2, -2, 0}, {-2, 0, -1, 2}, {-1, 2, 1, 2}}},
    /* 65 A */ {3, {{-2, 2, 0, -2}, {0, -2, 2, 2}, {-1, 0, 1, 0}}},
    /* 66 B */ {8, {{-2, -2, 0, -2}, {0, -2, 1, -1}, {1, -1, 0, 0}, {0, 0, 1, 1}, {1, 1, 0, 2}, {0, 2, -2, 2}, {-2, 2, -2, -2}, {-2, 0, 0, 0}}},
    /* 67 C */ {5, {{1, -2, -1, -2}, {-1, -2, -2, -1}, {-2, -1, -2, 1}, {-2, 1, -1, 2}, {-1, 2, 1, 2}}},
    /* 68 D */ {6, {{-2, -2, 0, -2}, {0, -2, 1, -1}, {1, -1, 1, 1}, {1, 1, 0, 2}, {0, 2, -2, 2}, {-2, 2, -2, -2}}},
    /* 69 E */ {4, {{1, -2, -2, -2}, {-2, -2, -2, 2}, {-2, 2, 1, 2}, {-2, 0, 0, 0}}},
    /* 70 F */ {3, {{-2, -2, 1, -2}, {-2, -2, -2, 2}, {-2, 0, 0, 0}}},
    /* 71 G */ {7, {{1, -2, -1, -2}, {-1, -2, -2, -1}, {-2, -1, -2, 1}, {-2, 1, -1, 2}, {-1, 2, 1, 2}, {1, 2, 1, 0}, {1, 0, 0, 0}}},
    /* 72 H */ {3, {{-2, -2, -2, 2}, {1, -2, 1, 2}, {-2, 0, 1, 0}}},
    /* 73 I */ {3, {{-1, -2, 1, -2}, {0, -2, 0, 2}, {-1, 2, 1, 2}}},
    /* 74 J */ {5, {{-2, 1, -1, 2}, {-1, 2, 0, 2}, {0, 2, 1, 1}, {1, 1, 1, -2}, {0, -2, 2, -2}}},
    /* 75 K */ {3, {{-2, -2, -2, 2}, {-2, 0, 1, -2}, {-2, 0, 1, 2}}},
    /* 76 L */ {3, {{-2, -2, -1, -2}, {-1, -2, -1, 2}, {-2, 2, 1, 2}}},
    /* 77 M */ {4, {{-2, 2, -2, -2}, {-2, -2, 0, 0}, {0, 0, 2, -2}, {2, -2, 2, 2}}},
    /* 78 N */ {3, {{-2, 2, -2, -2}, {-2, -2, 2, 2}, {2, 2, 2, -2}}},
    /* 79 O */ {8, {{-1, -2, 1, -2}, {1, -2, 2, -1}, {2, -1, 2, 1}, {2, 1, 1, 2}, {1, 2, -1, 2}, {-1, 2, -2, 1}, {-2, 1, -2, -1}, {-2, -1, -1, -2}}},
    /* 80 P */ {5, {{-2, -2, 0, -2}, {0, -2, 1, -1}, {1, -1, 1, 0}, {1, 0, -2, 0}, {-2, 2, -2, -2}}},
    /* 81 Q */ {10, {{-1, -2, 1, -2}, {1, -2, 2, -1}, {2, -1, 2, 1}, {2, 1, 1, 2}, {1, 2, -1, 2}, {-1, 2, -2, 1}, {-2, 1, -2, -1}, {-2, -1, -1, -2}, {1, 1, 2, 2}, {2, 2, 3, 2}}},
    /* 82 R */ {6, {{-2, -2, 0, -2}, {0, -2, 1, -1}, {1, -1, 1, 0}, {1, 0, -2, 0}, {-2, 2, -2, -2}, {-1, 0, 1, 2}}},
    /* 83 S */ {7, {{1, -2, -1, -2}, {-1, -2, -2, -1}, {-2, -1, -2, 0}, {-2, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 0, 2}, {0, 2, -2, 2}}},
    /* 84 T */ {2, {{-2, -2, 2, -2}, {0, -2, 0, 2}}},
    /* 85 U */ {4, {{-2, -2, -2, 1}, {-2, 1, -1, 2}, {-1, 2, 1, 2}, {1, 2, 1, -2}}},
    /* 86 V */ {2, {{-2, -2, 0, 2}, {0, 2, 2, -2}}},
    /* 87 W */ {4, {{-2, -2, -1, 2}, {-1, 2, 1, -1}, {-1, -1, 1, 2}, {1, 2, 2, -2}}},
    /* 88 X */ {2, {{-2, -2, 2, 2}, {2, -2, -2, 2}}},
    /* 89 Y */ {2, {{-2, -2, 0, 0}, {1, -2, -1, 2}}},
    /* 90 Z */ {3, {{-2, -2, 2, -2}, {2, -2, -2, 2}, {-2, 2, 2, 2}}},
    /* 91 [ */ {3, {{0, -2, -1, -2}, {-1, -2, -1, 2}, {-1, 2, 0, 2}}},
    /* 92 backslash */ {1, {{-1, -2, 1, 2}}},
    /* 93 ] */ {3, {{0, -2, 1, -2}, {1, -2, 1, 2}, {1, 2, 0, 2}}},
    /* 94 ^ */ {2, {{-1, -1, 0, -2}, {0, -2, 1, -1}}},
    /* 95 _ */ {1, {{-2, 2, 2, 2}}},
    /* 96 ` */ {4, {{-1, -2, 1, -1}, {1, -1, 0, -1}, {0, -1, -1, -1}, {-1, -1, -1, -2}}},
};
// clang-format on

// Glyph strokes are drawn at this fraction of the pitch scale, leaving a gap
// between neighbouring capitals.
static constexpr double kGlyphScale = 0.8;

// Beyond 50 character pitches per step of thinning, only every step-th
// character is drawn.
static constexpr double kThinningPitches = 50.0;

// Angles are 0..359 by contract; anything the tables cannot index is folded
// into a full turn.
static int angle_index(int16_t angle) {
    return fold_angle(angle, 719);
}

// How many characters the pen moves between two drawn characters. Distant
// text keeps every step-th character on its own place. A zero size (whose
// pitch would divide by zero), a negative size or a quotient that is not a
// number keeps the string whole; a step beyond the string's length draws the
// first character only, as any larger step would.
static size_t thinning_step(double dist, double pitch, size_t length) {
    const double divisor = kThinningPitches * pitch;
    if (divisor == 0.0) {
        return 1;
    }
    const double q = std::trunc(dist / divisor);
    if (!(q >= 1.0)) {
        return 1;
    }
    if (q >= static_cast<double>(length)) {
        return length > 0 ? length : 1;
    }
    return static_cast<size_t>(q);
}

void draw_text_3d(const char* text, double x, double y, double z, double sx, double sy,
                  int16_t tilt, int16_t turn) {
    double px = view.draw_origin[0] + x;
    double py = view.draw_origin[1] + y;
    double pz = view.draw_origin[2] + z;
    const size_t length = std::strlen(text);

    const double ex = px - view.camera.x;
    const double ey = py - view.camera.y;
    const double ez = pz - view.camera.z;
    const double dist = std::sqrt(ex * ex + ey * ey + ez * ez);
    const double pitch = kCharacterPitch * sx;
    const size_t step = thinning_step(dist, pitch, length);

    const int ti = angle_index(tilt);
    const int tu = angle_index(turn);
    const double cos_turn = trig.cos[tu];
    const double sin_turn = trig.sin[tu];
    const double cos_tilt = trig.cos[ti];
    const double sin_tilt = trig.sin[ti];

    // The pen advance along the text's horizontal axis (cos turn, 0, -sin turn).
    const double advance_x = cos_turn * pitch * static_cast<double>(step);
    const double advance_z = -sin_turn * pitch * static_cast<double>(step);

    for (size_t i = 0; i < length; i += step) {
        const int code = static_cast<unsigned char>(text[i]);
        if (code >= 32 && code <= 96) {
            const Glyph& g = font_glyphs[code - 32];
            for (int k = 0; k < g.stroke_count; ++k) {
                double end[2][3];
                for (int e = 0; e < 2; ++e) {
                    const double u = g.strokes[k][2 * e] * kGlyphScale * sx;
                    const double v = g.strokes[k][2 * e + 1] * kGlyphScale * sy;
                    const double t = sin_tilt * v;
                    end[e][0] = px + cos_turn * u + sin_turn * t;
                    end[e][1] = py + cos_tilt * v;
                    end[e][2] = pz + cos_turn * t - sin_turn * u;
                }
                draw_line_3d(end[0][0], end[0][1], end[0][2], end[1][0], end[1][1], end[1][2]);
            }
        }
        px += advance_x;
        pz += advance_z;
    }
}

void draw_glow_text(int x, int y, const std::string& text, int max_chars) {
    for_each_flat_stroke(x, y, text, max_chars,
                         [](int x1, int y1, int x2, int y2) { glow_line(x1, y1, x2, y2); });
}

void append_flat_text_segments(int x, int y, const std::string& text, int max_chars,
                               std::vector<OverlaySegment>& out) {
    for_each_flat_stroke(x, y, text, max_chars, [&out](int x1, int y1, int x2, int y2) {
        out.push_back(OverlaySegment{static_cast<float>(x1), static_cast<float>(y1),
                                     static_cast<float>(x2), static_cast<float>(y2)});
    });
}
