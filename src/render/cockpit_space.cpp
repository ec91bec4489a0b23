// Not built yet: placeholder so that the program links while this module is written.
#include "render/cockpit_space.h"

void cockpit_to_world(double x, double y, double z, double* wx, double* wy, double* wz) { *wx = x; *wy = y; *wz = z; }
void cockpit_line(double, double, double, double, double, double) {}
void cockpit_rectangle(double, double, double, double, double) {}
void cockpit_text(const char*, double, double, double, double, double) {}
void cockpit_button(const char*, double, uint8_t, uint8_t) {}
