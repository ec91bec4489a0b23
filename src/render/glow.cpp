// Not built yet: placeholder so that the program links while this module is written.
#include "render/glow.h"

void glow_line(int32_t, int32_t, int32_t, int32_t) {}
void glow_kernel(int32_t, int32_t) {}
void draw_line_3d(double, double, double, double, double, double) {}
