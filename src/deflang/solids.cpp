// Not built yet: placeholder so that the program links while this module is written.
#include "deflang/solids.h"

void draw_column(const ElementArgs&) {}
void draw_asterisk(const ElementArgs&) {}
void draw_sphere(const ElementArgs&) {}
void draw_grid_sphere(const ElementArgs&) {}
void draw_donut(const ElementArgs&) {}
