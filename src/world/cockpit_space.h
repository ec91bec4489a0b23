// Drawing in the cockpit's own frame (cockpit_origin, cockpit_dec,
// cockpit_asc of the flight and docking state).
#pragma once

#include <cstdint>

// Maps a cockpit point to world coordinates.
void cockpit_to_world(double x, double y, double z, double* wx, double* wy, double* wz);
void cockpit_line(double x1, double y1, double z1, double x2, double y2, double z2);
void cockpit_rectangle(double cx, double cy, double z, double hx, double hy);
void cockpit_text(const char* text, double x, double y, double z, double sx, double sy);
void cockpit_button(const char* label, double x, uint8_t key, uint8_t current_key);
