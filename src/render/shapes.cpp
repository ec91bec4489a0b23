// Local shapes: lines, rectangles, boxes and dots placed relative to
// view.draw_origin. Every segment goes through draw_line_3d, first point
// first, in the order listed: where glow patterns overlap and saturate, the
// order decides which one lands.
#include "render/shapes.h"

#include "driver/platform.h"
#include "render/glow.h"
#include "render/kernel_record.h"
#include "render/view.h"

#include <initializer_list>

void draw_local_line(double x1, double y1, double z1, double x2, double y2, double z2) {
    const double* o = view.draw_origin;
    draw_line_3d(o[0] + x1, o[1] + y1, o[2] + z1, o[0] + x2, o[1] + y2, o[2] + z2);
}

void draw_local_rectangle(double cx, double cy, double cz, double h1, double h2, uint8_t plane) {
    const double x = view.draw_origin[0] + cx;
    const double y = view.draw_origin[1] + cy;
    const double z = view.draw_origin[2] + cz;
    if (plane == 0) {
        // In the plane z = Z: h1 along x, h2 along y.
        draw_line_3d(x - h1, y - h2, z, x + h1, y - h2, z);
        draw_line_3d(x + h1, y - h2, z, x + h1, y + h2, z);
        draw_line_3d(x + h1, y + h2, z, x - h1, y + h2, z);
        draw_line_3d(x - h1, y + h2, z, x - h1, y - h2, z);
    } else if (plane == 1) {
        // In the plane y = Y: h1 along x, h2 along z.
        draw_line_3d(x - h1, y, z + h2, x + h1, y, z + h2);
        draw_line_3d(x + h1, y, z + h2, x + h1, y, z - h2);
        draw_line_3d(x + h1, y, z - h2, x - h1, y, z - h2);
        draw_line_3d(x - h1, y, z - h2, x - h1, y, z + h2);
    } else {
        // In the plane x = X: h1 along z, h2 along y.
        draw_line_3d(x, y - h2, z - h1, x, y - h2, z + h1);
        draw_line_3d(x, y - h2, z + h1, x, y + h2, z + h1);
        draw_line_3d(x, y + h2, z + h1, x, y + h2, z - h1);
        draw_line_3d(x, y + h2, z - h1, x, y - h2, z - h1);
    }
}

void draw_local_box(double cx, double cy, double cz, double hx, double hy, double hz) {
    const double x = view.draw_origin[0] + cx;
    const double y = view.draw_origin[1] + cy;
    const double z = view.draw_origin[2] + cz;
    // The four corners of a face, by their (x, z) signs, in drawing order.
    const double corner_x[4] = {x - hx, x + hx, x + hx, x - hx};
    const double corner_z[4] = {z + hz, z + hz, z - hz, z - hz};
    const double low = y - hy;
    const double high = y + hy;

    for (int i = 0; i < 4; ++i) {
        draw_line_3d(corner_x[i], low, corner_z[i], corner_x[i], high, corner_z[i]);
    }
    for (double face : {low, high}) {
        for (int i = 0; i < 4; ++i) {
            const int j = (i + 1) % 4;
            draw_line_3d(corner_x[i], face, corner_z[i], corner_x[j], face, corner_z[j]);
        }
    }
}

// The dot kernel, +2 +4 +2 / +4 +8 +4 / +2 +4 +2: each byte on its own, so a
// byte that overflows wraps without touching its neighbour.
static void add_byte(uint8_t* p, int value) {
    *p = static_cast<uint8_t>(*p + value);
}

void draw_local_dot(double x, double y, double z) {
    const double* o = view.draw_origin;
    if (!project_point(o[0] + x, o[1] + y, o[2] + z)) {
        return;
    }
    const int c = view.projected_x;
    const int r = view.projected_y;
    settle_glow();
    RECORD_KERNEL(kKernelDot, c, r, 0);
    uint8_t* image = frame.draw_target;
    uint8_t* centre = image + row_offsets[r] + c;
    if (*centre >= 32) {
        return;
    }
    uint8_t* above = image + row_offsets[r - 1] + c;
    uint8_t* below = image + row_offsets[r + 1] + c;
    add_byte(above - 1, 2);
    add_byte(above, 4);
    add_byte(above + 1, 2);
    add_byte(centre - 1, 4);
    add_byte(centre, 8);
    add_byte(centre + 1, 4);
    add_byte(below - 1, 2);
    add_byte(below, 4);
    add_byte(below + 1, 2);
}
