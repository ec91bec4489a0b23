// Not built yet: placeholder so that the program links while this module is written.
#include "render/shapes.h"

void draw_local_line(double, double, double, double, double, double) {}
void draw_local_rectangle(double, double, double, double, double, uint8_t) {}
void draw_local_box(double, double, double, double, double, double) {}
void draw_local_dot(double, double, double) {}
