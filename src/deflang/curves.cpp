// Not built yet: placeholder so that the program links while this module is written.
#include "deflang/curves.h"

void draw_spiral(const ElementArgs&) {}
void draw_grid(const ElementArgs&) {}
void draw_dotted_ellipse(const ElementArgs&) {}
void draw_wave(const ElementArgs&) {}
void draw_ellipse(const ElementArgs&) {}
