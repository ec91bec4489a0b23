// Object drawing: the built-in models, and models from their definitions
// followed by their text notes.
#include "world/object_drawing.h"
#include "world/close_definitions.h"

#include "deflang/compiler.h"
#include "deflang/interpreter.h"
#include "platform/platform.h"
#include "render/shapes.h"
#include "render/view.h"
#include "world/model_roles.h"
#include "world/notes.h"
#include "world/world.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// The flat pad of model 0: one record (x1, y1, z1, x2, y2, z2) per segment
// in the plane y = 0; a record whose first byte is 10 ends the table.
static const int8_t kPadSegments[][6] = {
    /*  0 */ {-6, 0, 6, -4, 0, 8},
    /*  1 */ {-4, 0, 8, -2, 0, 8},
    /*  2 */ {-2, 0, 8, -2, 0, 6},
    /*  3 */ {-2, 0, 6, 0, 0, 7},
    /*  4 */ {0, 0, 7, 2, 0, 6},
    /*  5 */ {2, 0, 6, 2, 0, 8},
    /*  6 */ {2, 0, 8, 4, 0, 8},
    /*  7 */ {4, 0, 8, 6, 0, 6},
    /*  8 */ {6, 0, 6, 6, 0, 4},
    /*  9 */ {6, 0, 4, 4, 0, 4},
    /* 10 */ {4, 0, 4, 4, 0, 2},
    /* 11 */ {4, 0, 2, 2, 0, 1},
    /* 12 */ {2, 0, 1, 4, 0, 0},
    /* 13 */ {4, 0, 0, 5, 0, -2},
    /* 14 */ {5, 0, -2, 4, 0, -4},
    /* 15 */ {4, 0, -4, 4, 0, -6},
    /* 16 */ {4, 0, -6, 2, 0, -8},
    /* 17 */ {2, 0, -8, 0, 0, -7},
    /* 18 */ {0, 0, -7, -2, 0, -8},
    /* 19 */ {-2, 0, -8, -4, 0, -6},
    /* 20 */ {-4, 0, -6, -4, 0, -4},
    /* 21 */ {-4, 0, -4, -5, 0, -2},
    /* 22 */ {-5, 0, -2, -4, 0, 0},
    /* 23 */ {-4, 0, 0, -2, 0, 1},
    /* 24 */ {-2, 0, 1, -4, 0, 2},
    /* 25 */ {-4, 0, 2, -4, 0, 4},
    /* 26 */ {-4, 0, 4, -6, 0, 4},
    /* 27 */ {-6, 0, 4, -6, 0, 6},
    /* 28 */ {-2, 0, 0, -1, 0, -2},
    /* 29 */ {-1, 0, -2, -2, 0, -4},
    /* 30 */ {-2, 0, -4, 0, 0, -5},
    /* 31 */ {0, 0, -5, 2, 0, -4},
    /* 32 */ {2, 0, -4, 1, 0, -2},
    /* 33 */ {1, 0, -2, 2, 0, 0},
    /* 34 */ {-4, 0, -4, -2, 0, -4},
    /* 35 */ {2, 0, -4, 4, 0, -4},
    /* 36 */ {0, 0, -5, 0, 0, -7},
    /* 37 */ {-2, 0, 1, -2, 0, 3},
    /* 38 */ {-2, 0, 3, 0, 0, 4},
    /* 39 */ {0, 0, 4, 2, 0, 3},
    /* 40 */ {2, 0, 3, 2, 0, 1},
    /* 41 */ {2, 0, 1, 0, 0, 0},
    /* 42 */ {0, 0, 0, -2, 0, 1},
    /* 43 */ {-1, 0, 3, 1, 0, 3},
    /* 44 */ {1, 0, 3, 0, 0, 1},
    /* 45 */ {0, 0, 1, -1, 0, 3},
    /* end */ {10, 0, 0, 0, 0, 0},
};
constexpr int8_t kPadEnd = 10;

// The rotor of model 1: four diameters of this radius, 45 degrees apart,
// turning one degree per clock tick.
constexpr double kRotorRadius = 25.0;
// Model 2 has no drawing of its own: a small three-axis cross of this
// half-length marks it.
constexpr double kMarkArm = 3.0;

int pad_segment_count() {
    int n = 0;
    while (kPadSegments[n][0] != kPadEnd) {
        ++n;
    }
    return n;
}

static void draw_pad() {
    for (int n = 0; kPadSegments[n][0] != kPadEnd; ++n) {
        const int8_t* s = kPadSegments[n];
        draw_local_line(s[0], s[1], s[2], s[3], s[4], s[5]);
    }
    draw_local_rectangle(-2, 0, 4, 0.5, 0.5, 1);
    draw_local_rectangle(2, 0, 4, 0.5, 0.5, 1);
}

static void draw_rotor() {
    const int t = clock_ticks() % 45;
    for (int j = t; j <= t + 135; j += 45) {
        const double c = kRotorRadius * trig.cos[j];
        const double s = kRotorRadius * trig.sin[j];
        draw_local_line(-c, 0, s, c, 0, -s);
    }
}

static void draw_mark() {
    draw_local_line(-kMarkArm, 0, 0, kMarkArm, 0, 0);
    draw_local_line(0, -kMarkArm, 0, 0, kMarkArm, 0);
    draw_local_line(0, 0, -kMarkArm, 0, 0, kMarkArm);
}

void draw_object_model(int16_t m) {
    aim_camera(0);
    if (m < 0 || m >= kModels) {
        return;
    }
    if (m == 0) {
        draw_pad();
        return;
    }
    if (m == 1) {
        draw_rotor();
        return;
    }
    if (m == 2) {
        draw_mark();
        return;
    }
    const int slot = kFirstModelSlot + m;
    draw_definition(static_cast<int16_t>(slot));
    if (interp.detail_level == 0 && (keyboard_flags() & kScrollLock) != 0 &&
        name_has_role(defs.associated_name[slot], kNoteRole)) {
        draw_note(m);
    }
}
