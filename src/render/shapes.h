// Local shapes around view.draw_origin.
#pragma once

#include <cstdint>

void draw_local_line(double x1, double y1, double z1, double x2, double y2, double z2);
// plane 0: x-y plane (h1 along x, h2 along y); 1: x-z plane; any other value:
// y-z plane with h1 along z and h2 along y.
void draw_local_rectangle(double cx, double cy, double cz, double h1, double h2, uint8_t plane);
void draw_local_box(double cx, double cy, double cz, double hx, double hy, double hz);
void draw_local_dot(double x, double y, double z);
