// Drawing in the cockpit's own frame. In flight the frame is glued to the
// viewer (cockpit_dec = 360 - pitch, cockpit_asc = 360 - yaw), so cockpit x,
// y and z are screen-right, screen-down and straight ahead; while walking it
// stays at the docking point and the vessel is seen from outside.
#include "world/cockpit_space.h"

#include "render/font.h"
#include "render/glow.h"
#include "render/view.h"
#include "world/docking.h"
#include "world/world.h"

#include <cmath>

// Turns a cockpit point by the cockpit's two angles, without its origin.
static void turn_cockpit_point(double x, double y, double z, double* wx, double* wy, double* wz) {
    const int a = wrap_degrees(world.flight.cockpit_dec);
    const int b = wrap_degrees(world.flight.cockpit_asc);
    const double t = trig.cos[a] * z + trig.sin[a] * y;
    *wy = trig.cos[a] * y - trig.sin[a] * z;
    *wx = trig.cos[b] * x + trig.sin[b] * t;
    *wz = trig.cos[b] * t - trig.sin[b] * x;
}

void cockpit_to_world(double x, double y, double z, double* wx, double* wy, double* wz) {
    turn_cockpit_point(x, y, z, wx, wy, wz);
    *wx += docking.cockpit_origin[0];
    *wy += docking.cockpit_origin[1];
    *wz += docking.cockpit_origin[2];
}

void cockpit_line(double x1, double y1, double z1, double x2, double y2, double z2) {
    double a[3];
    double b[3];
    cockpit_to_world(x1, y1, z1, &a[0], &a[1], &a[2]);
    cockpit_to_world(x2, y2, z2, &b[0], &b[1], &b[2]);
    draw_line_3d(a[0], a[1], a[2], b[0], b[1], b[2]);
}

void cockpit_rectangle(double cx, double cy, double z, double hx, double hy) {
    cockpit_line(cx - hx, cy - hy, z, cx + hx, cy - hy, z);
    cockpit_line(cx + hx, cy - hy, z, cx + hx, cy + hy, z);
    cockpit_line(cx + hx, cy + hy, z, cx - hx, cy + hy, z);
    cockpit_line(cx - hx, cy + hy, z, cx - hx, cy - hy, z);
}

void cockpit_text(const char* text, double x, double y, double z, double sx, double sy) {
    double p[3];
    double next[3];
    turn_cockpit_point(x, y, z, &p[0], &p[1], &p[2]);
    turn_cockpit_point(x + 4.0 * sx, y, z, &next[0], &next[1], &next[2]);
    const double d[3] = {next[0] - p[0], next[1] - p[1], next[2] - p[2]};
    // One character per call: the distance thinning of 3D text then never
    // drops a cockpit character.
    char one[2] = {0, 0};
    for (const char* c = text; *c != '\0'; ++c) {
        one[0] = *c;
        draw_text_3d(one, p[0], p[1], p[2], sx, sy, world.flight.cockpit_dec,
                     world.flight.cockpit_asc);
        p[0] += d[0];
        p[1] += d[1];
        p[2] += d[2];
    }
}

void cockpit_button(const char* label, double x, uint8_t key, uint8_t current_key) {
    bool pressed = key == current_key;
    if (world.flight.walking) {
        // Out of reach of the panel, the walker cannot press a button.
        const double dz = world.flight.walker_z + 10.0;
        const double dx = world.flight.walker_x;
        if (std::sqrt(dz * dz + dx * dx) > 25.0) {
            pressed = false;
        }
    }
    if (!pressed) {
        cockpit_line(x, 3.5, 12.01, x + 1, 3.5, 12.01);
        cockpit_line(x, 3.5, 12.01, x, 4, 12.01);
        cockpit_line(x + 1, 3.5, 12.01, x + 1, 4, 12.01);
        cockpit_line(x, 3.5, 12.01, x, 4, 12.2);
        cockpit_line(x + 1, 3.5, 12.01, x + 1, 4, 12.2);
        cockpit_line(x, 4, 12.2, x + 1, 4, 12.2);
        cockpit_line(x, 4, 12.01, x, 4, 12.2);
        cockpit_line(x + 1, 4, 12.01, x + 1, 4, 12.2);
        cockpit_text(label, x + 0.2, 3.7, 12.01, 0.05, 0.05);
        return;
    }
    // Pressed: the face sits 0.3 units deeper.
    cockpit_rectangle(x + 0.5, 3.75, 12.31, 0.5, 0.25);
    cockpit_line(x, 3.5, 12.31, x, 4, 12.5);
    cockpit_line(x + 1, 3.5, 12.31, x + 1, 4, 12.5);
    cockpit_line(x, 4, 12.5, x + 1, 4, 12.5);
    cockpit_line(x, 4, 12.31, x, 4, 12.5);
    cockpit_line(x + 1, 4, 12.31, x + 1, 4, 12.5);
    cockpit_text(label, x + 0.2, 3.7, 12.31, 0.05, 0.05);
}
