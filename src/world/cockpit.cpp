// The targeting marks and the cockpit: panel, window frame and nose, the rear
// of the vessel while walking, the eight readouts, two dials and five
// buttons. All of it is glowing wire-frame drawn through the 3D line.
#include "world/cockpit.h"

#include "platform/keycodes.h"
#include "render/glow.h"
#include "render/view.h"
#include "world/cockpit_space.h"
#include "world/docking.h"
#include "world/world.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

static constexpr double kUnitsPerKm = 33333.33333;
static constexpr double kUnitsPerMetre = 33.33333333;
static constexpr double kKmhPerUnit = 1.9656; // one unit per frame in km/h
static constexpr double kPanelDepth = 12.01;

struct CockpitSegment {
    double x1, y1, z1, x2, y2, z2;
};

// The window frame and the nose, drawn after the window rectangle.
static const CockpitSegment kWindowFrame[19] = {
    /*  1 */ {-10, 16, 16, 10, 16, 16},
    /*  2 */ {-10, -5, 16, -10, 16, 16},
    /*  3 */ {10, -5, 16, 10, 16, 16},
    /*  4 */ {-10, 1, 25, -4, 11, 58},
    /*  5 */ {-10, 1, 25, -10, -5, 16},
    /*  6 */ {-10, 1, 25, -8.7, 16, 25},
    /*  7 */ {4, 11, 58, 10, 1, 25},
    /*  8 */ {10, 1, 25, 10, -5, 16},
    /*  9 */ {10, 1, 25, 8.7, 16, 25},
    /* 10 */ {4, 16, 58, 10, 16, 16},
    /* 11 */ {-4, 16, 58, -10, 16, 16},
    /* 12 */ {-4, 16, 58, 0, 16, 83},
    /* 13 */ {0, 16, 83, 4, 16, 58},
    /* 14 */ {0, 16, 83, -4, 11, 58},
    /* 15 */ {0, 16, 83, 4, 11, 58},
    /* 16 */ {0, 13, 64, -4, 11, 58},
    /* 17 */ {0, 13, 64, 4, 11, 58},
    /* 18 */ {0, 13, 64, -4, 16, 58},
    /* 19 */ {0, 13, 64, 4, 16, 58},
};

// The rear of the vessel and its wings, seen only while walking outside.
static const CockpitSegment kRearOfVessel[31] = {
    /*  1 */ {-10, -5, 16, -14, -10, -31},
    /*  2 */ {10, -5, 16, 14, -10, -31},
    /*  3 */ {-10, 16, 16, -14, 16, -31},
    /*  4 */ {10, 16, 16, 14, 16, -31},
    /*  5 */ {-14, -10, -31, 14, -10, -31},
    /*  6 */ {-14, -10, -31, -10, 0, -43},
    /*  7 */ {14, -10, -31, 10, 0, -43},
    /*  8 */ {0, 16, -69, -10, 0, -43},
    /*  9 */ {0, 16, -69, 10, 0, -43},
    /* 10 */ {0, 16, -69, -10, 16, -43},
    /* 11 */ {0, 16, -69, 10, 16, -43},
    /* 12 */ {-10, 16, -43, -14, 16, -31},
    /* 13 */ {10, 16, -43, 14, 16, -31},
    /* 14 */ {-10, 0, -43, 10, 0, -43},
    /* 15 */ {-10, 16, -43, 10, 16, -43},
    /* 16 */ {-10, 0, -43, -10, 16, -43},
    /* 17 */ {10, 0, -43, 10, 16, -43},
    /* 18 */ {-14, -10, -31, -14, 16, -31},
    /* 19 */ {14, -10, -31, 14, 16, -31},
    /* 20 */ {-10, -5, 16, -6, -9, 8},
    /* 21 */ {-6, -9, 8, 6, -9, 8},
    /* 22 */ {6, -9, 8, 10, -5, 16},
    /* 23 */ {-6, -9, 8, -10, -14, -26},
    /* 24 */ {-10, -14, -26, -14, -10, -31},
    /* 25 */ {-10, -14, -26, 10, -14, -26},
    /* 26 */ {6, -9, 8, 10, -14, -26},
    /* 27 */ {10, -14, -26, 14, -10, -31},
    /* 28 */ {-10, 16, 16, -40, 16, -55},
    /* 29 */ {-40, 16, -55, -10, 16, -43},
    /* 30 */ {10, 16, 16, 40, 16, -55},
    /* 31 */ {40, 16, -55, 10, 16, -43},
};

// Where each readout stands on the panel's front face and how large it is.
struct ReadoutPlace {
    double x, y, sx, sy;
};
static const ReadoutPlace kReadoutPlaces[kReadoutCount] = {
    /* F= */ {-5.5, 4.5, 0.07, 0.12},
    /* V= */ {-5.5, 5.4, 0.07, 0.12},
    /* ASC= */ {-2.25, 4.5, 0.07, 0.12},
    /* DEC= */ {-2.25, 5.4, 0.07, 0.12},
    /* H= */ {0.35, 4.5, 0.06, 0.12},
    /* D= */ {0.35, 5.4, 0.06, 0.12},
    /* X= */ {3.1, 4.5, 0.07, 0.12},
    /* Z= */ {3.1, 5.4, 0.07, 0.12},
};

struct CockpitButton {
    const char* label;
    double x;    // left edge
    uint8_t key; // function-key scan code
};
static const CockpitButton kButtons[5] = {
    {"SPIN", -6, kScanF1},
    {"LEAD", -4.9, kScanF2},
    {"EXTR", -3.8, kScanF3},
    {"DOCK", -2.7, kScanF4},
    {"ORIG", -1.6, kScanF5},
};

// The nearest pixel, or -1 when the table holds none.
static int nearest_pixel_index() {
    const int p = world.flight.nearest_pixel;
    if (world.pixel_count <= 0 || p >= world.pixel_count || p >= kMaxPixels) {
        return -1;
    }
    return p;
}

// The thrust as the panel shows it: truncated toward zero and wrapped to 16
// bits. A restored situation can hold any double here, so the wrap is made
// exactly in floating point rather than by a conversion that a value beyond
// 32 bits would leave undefined; something that is not a number shows as 0.
static int16_t shown_thrust(double thrust) {
    if (!std::isfinite(thrust)) {
        return 0;
    }
    const double wrapped = std::fmod(std::trunc(thrust), 65536.0);
    return static_cast<int16_t>(static_cast<int32_t>(wrapped));
}

void format_readout(int index, char* text, size_t size) {
    const FlightState& f = world.flight;
    switch (index) {
    case 0:
        std::snprintf(text, size, "F=%04d/CEG", static_cast<int>(shown_thrust(f.thrust)));
        break;
    case 1:
        if (f.dock_progress == 0) {
            std::snprintf(text, size, "V=%04.0f:K/H", measures.speed * kKmhPerUnit);
        } else {
            std::snprintf(text, size, "--DOCKED--");
        }
        break;
    case 2:
        std::snprintf(text, size, "ASC=%03d`", static_cast<int>(f.cockpit_asc));
        break;
    case 3:
        std::snprintf(text, size, "DEC=%03d`", static_cast<int>(f.cockpit_dec));
        break;
    case 4:
        std::snprintf(text, size, "H=%1.1f:KM", -world.viewer.y / kUnitsPerKm);
        break;
    case 5: {
        const int p = nearest_pixel_index();
        const double d = p < 0 ? 0.0 : world.pixel_distance[p] / kUnitsPerMetre;
        if (d > 1000) {
            std::snprintf(text, size, "D=%1.1f:KM", d / 1000);
        } else {
            std::snprintf(text, size, "D=%1.1f:MT", d);
        }
        break;
    }
    case 6:
        std::snprintf(text, size, "X=%1.1f:KM", world.viewer.x / kUnitsPerKm);
        break;
    case 7:
        std::snprintf(text, size, "Z=%1.1f:KM", world.viewer.z / kUnitsPerKm);
        break;
    default:
        if (size > 0) {
            text[0] = '\0';
        }
        break;
    }
}

// Draws the X of the velocity marker, or the hash sign of the retro marker
// when the point ahead is not visible, and the cross on a far nearest pixel.
static void draw_motion_marks() {
    const FlightState& f = world.flight;
    const double* o = docking.cockpit_origin;
    if (const auto ahead =
            project_point(o[0] + f.velocity_x, o[1] + f.velocity_y, o[2] + f.velocity_z)) {
        const int px = ahead->column;
        const int py = ahead->row;
        if (px > 5 && px < 315 && py > 5 && py < 195) {
            glow_line(px - 5, py - 5, px + 5, py + 5);
            glow_line(px + 5, py - 5, px - 5, py + 5);
        }
    } else if (const auto behind =
                   project_point(o[0] - f.velocity_x, o[1] - f.velocity_y, o[2] - f.velocity_z)) {
        const int px = behind->column;
        const int py = behind->row;
        if (px > 10 && px < 310 && py > 10 && py < 190) {
            glow_line(px - 9, py - 5, px + 9, py - 5);
            glow_line(px - 9, py + 5, px + 9, py + 5);
            glow_line(px - 5, py - 9, px - 5, py + 9);
            glow_line(px + 5, py - 9, px + 5, py + 9);
        }
    }
    const int p = nearest_pixel_index();
    if (p < 0 || !(world.pixel_distance[p] > 8000)) {
        return;
    }
    if (const auto nearest = project_point(world.pixel_x[p], world.pixel_y[p], world.pixel_z[p])) {
        const int px = nearest->column;
        const int py = nearest->row;
        if (px > 20 && px < 300 && py > 20 && py < 180) {
            glow_line(px, py - 19, px, py + 19);
            glow_line(px - 19, py, px + 19, py);
        }
    }
}

void draw_targeting_marks() {
    if ((world.flight.view_options & kHideMarks) != 0 || world.flight.dock_progress != 0) {
        return;
    }
    aim_camera(0);
    // Four short diagonal ticks pointing at the screen centre.
    cockpit_line(-1, -1, 18, -0.5, -0.5, 18);
    cockpit_line(-1, 1, 18, -0.5, 0.5, 18);
    cockpit_line(1, -1, 18, 0.5, -0.5, 18);
    cockpit_line(1, 1, 18, 0.5, 0.5, 18);
    // Each mark gets its glow twice, which makes it stand out of the scene.
    draw_motion_marks();
    draw_motion_marks();
}

static void draw_segments(const CockpitSegment* segments, int count) {
    for (int i = 0; i < count; ++i) {
        const CockpitSegment& s = segments[i];
        cockpit_line(s.x1, s.y1, s.z1, s.x2, s.y2, s.z2);
    }
}

static void draw_dials(bool blink) {
    const int asc = wrap_degrees(world.flight.cockpit_asc);
    const int dec = wrap_degrees(world.flight.cockpit_dec);
    const double z = kPanelDepth;
    const double size = 0.07;

    // Heading: the needle points to N at yaw 0 and turns with the view.
    cockpit_text("N", -4, -4.5, z, size, size);
    cockpit_text("S", -4, -3.5, z, size, size);
    cockpit_text("E", -3.5, -4, z, size, size);
    cockpit_text("W", -4.5, -4, z, size, size);
    const int h = asc + 270;
    cockpit_line(-4 - trig.cos[h] / 2, -4 - trig.sin[h] / 2, z, -4 + trig.cos[h], -4 + trig.sin[h],
                 z);
    const int g = asc + 180;
    cockpit_line(-4 - trig.cos[g] / 2, -4 - trig.sin[g] / 2, z, -4 + trig.cos[g] / 2,
                 -4 + trig.sin[g] / 2, z);

    // Pitch: level at "-", down at "N", up at "Z"; "*" blinks upside down.
    cockpit_text("Z", 4, -4.5, z, size, size);
    cockpit_text("N", 4, -3.5, z, size, size);
    cockpit_text("-", 4.5, -4, z, size, size);
    if (world.viewer.pitch > 90 && world.viewer.pitch < 270 && blink) {
        cockpit_text("*", 3.5, -4, z, size, size);
    }
    const int v = 359 - dec;
    cockpit_line(4 - trig.cos[v] / 2, -4 - trig.sin[v] / 2, z, 4 + trig.cos[v], -4 + trig.sin[v],
                 z);
    const int u = v + 90;
    cockpit_line(4 - trig.cos[u] / 2, -4 - trig.sin[u] / 2, z, 4 + trig.cos[u] / 2,
                 -4 + trig.sin[u] / 2, z);
}

void draw_cockpit(int16_t frame_key, bool blink) {
    const FlightState& f = world.flight;
    if ((f.view_options & kHideCockpit) != 0) {
        return;
    }
    // Aboard, the cockpit is drawn with the magnified focal lengths; a
    // walker sees it from outside with those of the scene.
    aim_camera(f.walking ? 0 : 1);

    // The panel: a box x -6..6, y 4..5.9, z 12.01..14.
    cockpit_rectangle(0, 4.95, kPanelDepth, 6, 0.95);
    cockpit_rectangle(0, 4.95, 14, 6, 0.95);
    cockpit_line(-6, 4, kPanelDepth, -6, 4, 14);
    cockpit_line(6, 4, kPanelDepth, 6, 4, 14);
    cockpit_line(-6, 5.9, kPanelDepth, -6, 5.9, 14);
    cockpit_line(6, 5.9, kPanelDepth, 6, 5.9, 14);

    cockpit_rectangle(0, 13.5, 58, 4, 2.5);
    draw_segments(kWindowFrame, 19);
    if (f.walking) {
        draw_segments(kRearOfVessel, 31);
    }

    // 3D text adds draw_origin to its positions.
    view.draw_origin[0] = docking.cockpit_origin[0];
    view.draw_origin[1] = docking.cockpit_origin[1];
    view.draw_origin[2] = docking.cockpit_origin[2];

    char text[kReadoutBytes];
    for (int i = 0; i < kReadoutCount; ++i) {
        const ReadoutPlace& r = kReadoutPlaces[i];
        format_readout(i, text, sizeof text);
        cockpit_text(text, r.x, r.y, kPanelDepth, r.sx, r.sy);
    }

    if (f.dock_progress == 0) {
        draw_dials(blink);
    }

    const uint8_t current = static_cast<uint8_t>(frame_key);
    for (const CockpitButton& b : kButtons) {
        cockpit_button(b.label, b.x, b.key, current);
    }

    // What is drawn next is seen with the scene's focal lengths again.
    aim_camera(0);
}
