// The small pixel kernels besides the glow of glow_line. Each adds into
// draw_target at (col, row) only when the byte there is below 32; the caller
// keeps (col, row) inside the image as project_point does (at least one
// pixel from the border, two for the far point).
#pragma once

#include <cstdint>

// While draw_tally counts (render/draw_tally.h), the dot and the plus are
// counted as one point each instead of drawn.
//
// +2 +4 +2 / +4 +8 +4 / +2 +4 +2, each byte on its own (DOT).
void dot_kernel(int col, int row);
// +8 in the centre, +4 on its four sides (dotted ellipses and spheres).
void plus_kernel(int col, int row);
// +3 +5 +3 / +5 +7 +5 / +3 +5 +3 (the dots of the associated-file globe).
void halo_kernel(int col, int row);
// The 5 x 5 diamond of a far point of brightness b: b in the centre, b / 2
// beside it, b / 4 at the tips.
void far_point_kernel(int col, int row, uint8_t b);
