// The element interpreter: runs the element list of a pixel type or object
// model from the close cache with a level of detail, and draws far pixels as
// a single glowing point (with a globe of dots around pixels that have an
// associated file).
#include "deflang/interpreter.h"

#include "deflang/compiler.h"
#include "deflang/definition_problems.h"
#include "platform/platform.h"
#include "platform/system.h"
#include "render/font.h"
#include "render/glow.h"
#include "render/kernels.h"
#include "render/shapes.h"
#include "render/view.h"

#include <cmath>
#include <cstdio>
#include <string>

InterpreterState interp;
ElementTrace element_trace;

// The associated-file globe: drawn around far pixels beyond this distance,
// with at least this radius, and an angular step limited to 18..45 degrees.
constexpr double kGlobeMinDistance = 512.0;
constexpr double kGlobeMinRadius = 628.0;
constexpr int kGlobeMinStep = 18;
constexpr int kGlobeMaxStep = 45;
// Brightest far point.
constexpr uint8_t kFarPointMax = 32;
// Pixels coarsen one level every this many units.
constexpr double kPixelDetailUnit = 8000.0;
// The near distance grows with the pixel's distance, up to this.
constexpr double kMaxNearDistance = 1000.0;
// Level used for a model whose total mass gives no meaningful level.
constexpr int16_t kCoarsestLevel = 3;

static void record(TraceKind kind, double a, double b, double c, double d = 0, double e = 0,
                   double f = 0) {
    if (!element_trace.recording) {
        return;
    }
    TraceItem& item = element_trace.items.emplace_back();
    item.kind = kind;
    item.v[0] = a;
    item.v[1] = b;
    item.v[2] = c;
    item.v[3] = d;
    item.v[4] = e;
    item.v[5] = f;
    item.near_distance = view.near_distance;
    item.blast_countdown = view.blast_countdown;
    for (int i = 0; i < 3; ++i) {
        item.origin[i] = view.draw_origin[i];
    }
}

// The low 8 bits of the integer part (toward zero) of v; 0 for a value that
// is not finite.
static uint8_t low8_of_integer_part(double v) {
    if (!std::isfinite(v)) {
        return 0;
    }
    double r = std::fmod(std::trunc(v), 256.0);
    if (r < 0) {
        r += 256.0;
    }
    return static_cast<uint8_t>(r);
}

// The integer part of v as an angle index of the trig tables. Values the
// tables hold (0..719) are kept as they are; any other whole number is
// brought into 0..359, so that no angle ever reads outside the tables.
static int16_t table_angle(double v) {
    if (!std::isfinite(v)) {
        return 0;
    }
    double t = std::trunc(v);
    if (t >= 0 && t <= 719) {
        return static_cast<int16_t>(t);
    }
    double r = std::fmod(t, 360.0);
    if (r < 0) {
        r += 360.0;
    }
    return static_cast<int16_t>(r);
}

// A globe of haloed dots around a far pixel that has an associated file; it
// grows with the distance D and gets sparser.
static void draw_globe(double distance) {
    double radius = distance * 0.01;
    if (radius < kGlobeMinRadius) {
        radius = kGlobeMinRadius;
    }
    // Bounded before the conversion: a viewer restored very far away (or at
    // an infinite distance) gets the sparsest globe.
    const double steps = std::trunc(distance / 700.0);
    int step = kGlobeMaxStep;
    if (steps < kGlobeMinStep) {
        step = kGlobeMinStep;
    } else if (steps < kGlobeMaxStep) {
        step = static_cast<int>(steps);
    }
    const double* o = view.draw_origin;
    for (int a = 0; a < 360; a += step) {
        for (int b = step; b < 180; b += step) {
            const double sin_b = trig.sin[b];
            const double dx = radius * (sin_b * trig.cos[a]);
            const double dy = radius * trig.cos[b];
            const double dz = radius * (-sin_b * trig.sin[a]);
            if (const auto s = project_point(o[0] + dx, o[1] + dy, o[2] + dz)) {
                record(kTraceGlobeDot, dx, dy, dz);
                halo_kernel(s->column, s->row);
            }
        }
    }
}

void plus_dot(double x, double y, double z) {
    record(kTracePlusDot, x, y, z);
    if (element_trace.undrawn) {
        return;
    }
    if (const auto s = project_point(view.draw_origin[0] + x, view.draw_origin[1] + y,
                                     view.draw_origin[2] + z)) {
        plus_kernel(s->column, s->row);
    }
}

void element_line(double x1, double y1, double z1, double x2, double y2, double z2) {
    record(kTraceLine, x1, y1, z1, x2, y2, z2);
    if (!element_trace.undrawn) {
        draw_local_line(x1, y1, z1, x2, y2, z2);
    }
}

// The program's message, and check's line for the element under it.
void zero_parameter_failure(int16_t slot, int element_index) {
    const std::string where = refused_step_check_line(slot, element_index);
    fatal_error(
        FatalScreen::kLeaveGraphics, 1,
        "In pixel type %d, element nr. %d, has been specified\na parameter which value is 0, "
        "invalid in that circumstance.\n%s",
        slot, element_index + 1, where.c_str());
}

// TEXT: "%d" becomes the current pixel's index, "%%" one '%'; every other
// character is copied. The result goes into interp.shown_text.
static void format_text(const char* text, int pixel) {
    char* out = interp.shown_text;
    const size_t capacity = sizeof interp.shown_text - 1;
    size_t n = 0;
    for (size_t i = 0; text[i] != 0 && n < capacity; ++i) {
        if (text[i] == '%' && text[i + 1] == 'd') {
            char number[16];
            std::snprintf(number, sizeof number, "%d", pixel);
            for (size_t j = 0; number[j] != 0 && n < capacity; ++j) {
                out[n++] = number[j];
            }
            ++i;
        } else if (text[i] == '%' && text[i + 1] == '%') {
            out[n++] = '%';
            ++i;
        } else {
            out[n++] = text[i];
        }
    }
    out[n] = 0;
}

void draw_dot_element(const ElementArgs& a) {
    const double* p = a.p;
    if (interp.detail_level == 0) {
        record(kTraceLocalDot, p[1], p[2], p[3]);
        if (!element_trace.undrawn) {
            draw_local_dot(p[1], p[2], p[3]);
        }
    }
}

void draw_line_element(const ElementArgs& a) {
    const double* p = a.p;
    element_line(p[1], p[2], p[3], p[4], p[5], p[6]);
}

void draw_rectangle_element(const ElementArgs& a) {
    const double* p = a.p;
    // Any integer part chooses a plane: one beyond 0, 1, 2 draws in another.
    const uint8_t plane = low8_of_integer_part(plane_selector(a, kRectangle));
    if (element_trace.recording) {
        record(kTraceRectangle, p[1], p[2], p[3], p[4], p[5]);
        element_trace.items.back().plane = plane;
    }
    if (!element_trace.undrawn) {
        draw_local_rectangle(p[1], p[2], p[3], p[4], p[5], plane);
    }
}

void draw_box_element(const ElementArgs& a) {
    const double* p = a.p;
    record(kTraceBox, p[1], p[2], p[3], p[4], p[5], p[6]);
    if (!element_trace.undrawn) {
        draw_local_box(p[1], p[2], p[3], p[4], p[5], p[6]);
    }
}

void draw_text_element(const ElementArgs& a) {
    const double* p = a.p;
    format_text(a.text, interp.current_pixel);
    const int16_t tilt = table_angle(p[6]);
    const int16_t turn = table_angle(p[7]);
    if (element_trace.recording) {
        record(kTraceText, p[1], p[2], p[3], p[4], p[5]);
        element_trace.items.back().plane = tilt;
        element_trace.items.back().turn = turn;
        element_trace.items.back().text = interp.shown_text;
    }
    if (!element_trace.undrawn) {
        draw_text_3d(interp.shown_text, p[1], p[2], p[3], p[4], p[5], tilt, turn);
    }
}

// The level of detail 0..3 for a quotient of distance by its unit.
static int16_t detail_from(double quotient) {
    if (!(quotient <= kCoarsestLevel)) {
        return kCoarsestLevel;
    }
    return static_cast<int16_t>(std::trunc(quotient));
}

int16_t pixel_detail_level(double distance) {
    return detail_from(distance / kPixelDetailUnit);
}

int16_t model_detail_level(double distance, double mass) {
    if (mass > 0) {
        return detail_from(distance / mass);
    }
    return kCoarsestLevel;
}

bool draw_far_pixel(int16_t slot, const double origin[3], double distance) {
    view.draw_origin[0] = origin[0];
    view.draw_origin[1] = origin[1];
    view.draw_origin[2] = origin[2];
    if (defs.associated_name[slot][0] != 0 && distance > kGlobeMinDistance) {
        draw_globe(distance);
    }
    if (!(distance > defs.total_mass[slot])) {
        return false;
    }
    if (const auto s =
            project_point(view.draw_origin[0], view.draw_origin[1], view.draw_origin[2])) {
        uint8_t b = low8_of_integer_part(defs.total_mass[slot] / 1000.0);
        if (b > kFarPointMax) {
            b = kFarPointMax;
        }
        far_point_kernel(s->column, s->row, b);
    }
    return true;
}

void draw_cached_definition(int16_t slot, int entry, double distance) {
    const double remembered_near = std::trunc(view.near_distance);

    int16_t level;
    if (slot > 249) {
        const double dx = view.draw_origin[0] - view.camera.x;
        const double dy = view.draw_origin[1] - view.camera.y;
        const double dz = view.draw_origin[2] - view.camera.z;
        level = model_detail_level(std::sqrt(dx * dx + dy * dy + dz * dz), defs.total_mass[slot]);
    } else {
        level = pixel_detail_level(distance);
        view.near_distance += distance / 100.0;
        if (view.near_distance > kMaxNearDistance) {
            view.near_distance = kMaxNearDistance;
        }
    }
    draw_entry_at_level(slot, entry, level);

    view.near_distance = remembered_near;
    view.blast_countdown = 0;
}

void draw_entry_at_level(int16_t slot, int entry, int16_t level) {
    interp.detail_level = level;
    int countdown = 3;
    const int base = entry * kEntryElements;
    for (int k = 0; k < defs.cache_length[entry]; ++k) {
        const int q = base + k;
        const uint8_t code = defs.element_code[q];
        if (code == kDetail) {
            if (interp.detail_level == countdown) {
                break;
            }
            --countdown;
            continue;
        }
        ElementArgs args{};
        for (int n = 1; n <= kElementNumbers; ++n) {
            args.p[n] = element_number(q, n);
        }
        args.text = defs.element_text[q];
        args.slot = slot;
        args.index = k;
        args.m = interp.detail_level + 1;
        if (element_trace.recording || element_trace.marking || draw_tally.counting) {
            element_trace.elements.push_back(
                TracedElement{k, element_trace.items.size(), draw_tally});
            if (element_trace.marking) {
                continue;
            }
        }
        // Collision volumes and unknown codes draw nothing.
        const Keyword* row = keyword_row(code);
        if (row != nullptr && row->draw != nullptr) {
            row->draw(args);
        }
    }
}

void reset_interpreter_state() {
    interp = InterpreterState{};
    element_trace.recording = false;
    element_trace.marking = false;
    element_trace.undrawn = false;
    element_trace.items.clear();
    element_trace.elements.clear();
}
