// The additive glow rasteriser and the clipped 3D line.
#pragma once

#include <cstdint>

// Adds the 3 x 3 glow kernel along the line. Points should lie in columns
// 0..319 and rows 0..199; a kernel on the border of the image (the cockpit's
// marks reach the last row and column) adds only into the image's bytes.
void glow_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// Applies the 3 x 3 glow kernel once at (column, row) of draw_target when the
// centre byte is below 32.
void glow_kernel(int32_t column, int32_t row);

// Draws a world-space segment: blast displacement, transform, near cut,
// window clip, glow line.
void draw_line_3d(double x1, double y1, double z1, double x2, double y2, double z2);
