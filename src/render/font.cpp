// Not built yet: placeholder so that the program links while this module is written.
#include "render/font.h"

const Glyph font_glyphs[65] = {};
void draw_text_3d(const char*, double, double, double, double, double, int16_t, int16_t) {}
