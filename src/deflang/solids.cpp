// Solids of revolution: COLUMN, ASTERISK, SPHERE, GRIDSPHERE and DONUT,
// around the element's point. Angles are whole degrees of the trig tables;
// the multiplier m widens the walk at coarser levels of detail.
#include "deflang/solids.h"

#include "render/view.h"

#include <cmath>

// Steps are capped at 90 degrees. A step below one degree would never
// advance the angle; it is taken as one degree, the finest walk the tables
// allow.
static double solid_step(double raw) {
    if (raw > 90) {
        raw = 90;
    }
    if (!(raw >= 1)) {
        raw = 1;
    }
    return raw;
}

// The same for the globes, whose step is a whole number of degrees.
static int whole_step(double raw) {
    return static_cast<int>(std::trunc(solid_step(std::trunc(raw))));
}

static int next_angle(int angle, double step) {
    return static_cast<int>(std::trunc(angle + step));
}

struct Point {
    double x, y, z;
};

static void line(const Point& a, const Point& b) {
    element_line(a.x, a.y, a.z, b.x, b.y, b.z);
}

// SPHERE, GRIDSPHERE and DONUT are drawn around their own point: the drawing
// origin moves there for the element and comes back afterwards, so that
// during a bomb's countdown their segments fly away from the element's own
// centre.
//
// It comes back by hand, not in a guard's destructor: a cleanup to run on
// unwinding makes the WebAssembly build send every call under it through
// JavaScript (Emscripten's exceptions), a few per cent of the page's busiest
// frame. Unwinding needs no restore: every drawing sets the origin first.
namespace {
struct SavedOrigin {
    double at[3];
};

SavedOrigin move_origin_to_element(const double* p) {
    SavedOrigin saved{};
    for (int i = 0; i < 3; ++i) {
        saved.at[i] = view.draw_origin[i];
        view.draw_origin[i] += p[i + 1];
    }
    return saved;
}

void put_origin_back(const SavedOrigin& saved) {
    for (int i = 0; i < 3; ++i) {
        view.draw_origin[i] = saved.at[i];
    }
}
} // namespace

void draw_column(const ElementArgs& a) {
    const double* p = a.p;
    const double step = solid_step(widened_step(a, kColumn));
    const double r1 = p[4]; // at y + h/2, the lower end (y grows downward)
    const double r2 = p[5]; // at y - h/2
    const double h = p[6];
    auto lower = [&](int t) -> Point {
        return {p[1] + r2 * trig.cos[t], p[2] - h / 2, p[3] + r2 * trig.sin[t]};
    };
    auto upper = [&](int t) -> Point {
        return {p[1] + r1 * trig.cos[t], p[2] + h / 2, p[3] + r1 * trig.sin[t]};
    };
    Point prev_l = lower(0);
    Point prev_u = upper(0);
    // The last pass closes the rings at 0 degrees.
    bool closing = false;
    int t = static_cast<int>(std::trunc(step));
    for (;;) {
        if (t >= 360) {
            t = 0;
            closing = true;
        }
        const Point cur_l = lower(t);
        const Point cur_u = upper(t);
        line(cur_l, cur_u);
        if (r2 != 0) {
            line(cur_l, prev_l);
        }
        if (r1 != 0) {
            line(prev_u, cur_u);
        }
        if (closing) {
            break;
        }
        prev_l = cur_l;
        prev_u = cur_u;
        t = next_angle(t, step);
    }
}

void draw_asterisk(const ElementArgs& a) {
    const double* p = a.p;
    const double step = solid_step(widened_step(a, kAsterisk));
    const double r = p[4];
    // Full diameters, so half a turn of a covers the sphere; b = 0 (the
    // vertical) is left out.
    for (int ai = 0; ai < 180; ai = next_angle(ai, step)) {
        for (int b = static_cast<int>(std::trunc(step)); b < 180; b = next_angle(b, step)) {
            const double sin_b = trig.sin[b];
            const double dx = r * (sin_b * trig.cos[ai]);
            const double dy = r * trig.cos[b];
            const double dz = r * (-sin_b * trig.sin[ai]);
            line({p[1] + dx, p[2] + dy, p[3] + dz}, {p[1] - dx, p[2] - dy, p[3] - dz});
        }
    }
}

void draw_sphere(const ElementArgs& a) {
    const double* p = a.p;
    const int step = whole_step(widened_step(a, kSphere));
    const double r = p[4];
    const double k = p[5];
    const SavedOrigin saved = move_origin_to_element(p);
    // The poles get no dot.
    for (int ai = 0; ai < 360; ai += step) {
        for (int b = step; b < 180; b += step) {
            plus_dot(-r * trig.sin[b] * trig.cos[ai], -r * k * trig.cos[b],
                     r * trig.sin[b] * trig.sin[ai]);
        }
    }
    put_origin_back(saved);
}

void draw_grid_sphere(const ElementArgs& a) {
    const double* p = a.p;
    const int step = whole_step(widened_step(a, kGridSphere));
    const double r = p[4];
    const double k = p[5];
    const SavedOrigin saved = move_origin_to_element(p);
    auto q = [&](int ai, int b) -> Point {
        return {-r * trig.sin[b] * trig.cos[ai], -r * k * trig.cos[b],
                -r * trig.sin[b] * trig.sin[ai]};
    };
    // Per cell: the meridian edge on a and the diagonal to the next meridian.
    for (int ai = 0; ai < 360; ai += step) {
        Point prev = q(ai, step);
        for (int b = 2 * step; b < 180; b += step) {
            const Point cur = q(ai, b);
            line(cur, prev);
            line(q(ai + step, b), prev);
            prev = cur;
        }
    }
    put_origin_back(saved);
}

void draw_donut(const ElementArgs& a) {
    const double* p = a.p;
    const double step = solid_step(widened_step(a, kDonut));
    const int plane = element_plane(a, kDonut);
    if (plane < 0) {
        return;
    }
    const SavedOrigin saved = move_origin_to_element(p);
    const double ring = p[4];
    const double tube = p[5];
    // A point of the tube ring at tube angle theta on the meridian at angle
    // index ai; c and s are cos and sin of theta.
    auto at = [&](int ai, double c, double s) -> Point {
        const double rho = tube * c - ring;
        const double u = rho * trig.cos[ai];
        const double v = -rho * trig.sin[ai];
        const double w = tube * s;
        if (plane == 0) {
            return {u, v, w};
        }
        if (plane == 1) {
            return {u, w, v};
        }
        return {w, v, u};
    };
    // The tube ring uses twice the meridian step; the meridians run on past
    // 360 by up to one step so that the last one meets the first.
    for (int ai = static_cast<int>(std::trunc(step)); ai < 360 + step; ai = next_angle(ai, step)) {
        const int before = static_cast<int>(std::trunc(ai - step));
        const Point first = at(ai, 1.0, 0.0);
        Point prev = first;
        for (int theta = static_cast<int>(std::trunc(step)); theta < 360;
             theta = next_angle(theta, 2 * step)) {
            const Point cur = at(ai, trig.cos[theta], trig.sin[theta]);
            line(cur, prev);
            line(cur, at(before, trig.cos[theta], trig.sin[theta]));
            prev = cur;
        }
        line(prev, first);
    }
    put_origin_back(saved);
}
