// Local shapes: lines, rectangles, boxes and dots placed relative to
// view.draw_origin. Every segment goes through draw_line_3d, first point
// first, in the order listed: where glow patterns overlap and saturate, the
// order decides which one lands.
#include "render/shapes.h"

#include "platform/platform.h"
#include "render/glow.h"
#include "render/kernels.h"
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

void draw_local_dot(double x, double y, double z) {
    const double* o = view.draw_origin;
    if (const auto s = project_point(o[0] + x, o[1] + y, o[2] + z)) {
        dot_kernel(s->column, s->row);
    }
}
