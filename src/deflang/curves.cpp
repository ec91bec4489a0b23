// Planar curves: SPIRAL, GRID, DOTTEDELLIPSE, WAVE and ELLIPSE, each in one
// of the three axis planes through the element's point. Angles are whole
// degrees of the trig tables; the multiplier m widens the walk at coarser
// levels of detail.
#include "deflang/curves.h"

#include "render/view.h"

#include <cmath>
#include <cstdint>

// Steps of the closed figures are capped at 90 degrees (four vertices a turn
// at least). A step below one degree would never advance the angle; it is
// taken as one degree, the finest walk the tables allow.
static double figure_step(double raw) {
    if (raw > 90) {
        raw = 90;
    }
    if (!(raw >= 1)) {
        raw = 1;
    }
    return raw;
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

void draw_spiral(const ElementArgs& a) {
    const double* p = a.p;
    // A whole-degree step, not capped. A step between 0 and 1 is taken as 1;
    // a negative step, or one of 720 or more, would index outside the tables
    // and draws nothing.
    const double raw = widened_step(a, kSpiral);
    int step;
    if (raw > 0 && raw < 1) {
        step = 1;
    } else if (raw >= 1 && raw < 720) {
        step = static_cast<int>(std::trunc(raw));
    } else {
        return;
    }
    const double growth = a.m * p[4];
    const int plane = element_plane(a, kSpiral);
    if (plane < 0) {
        return;
    }
    auto point = [&](double r, int phi) -> Point {
        const double c = r * trig.cos[phi];
        const double s = r * trig.sin[phi];
        if (plane == 0) {
            return {p[1] + c, p[2] + s, p[3]};
        }
        if (plane == 1) {
            return {p[1] + c, p[2], p[3] + s};
        }
        return {p[1], p[2] + c, p[3] + s};
    };
    // Three turns of chords; both ends of a chord share one radius.
    double r = 0;
    int phi = step;
    int phi_prev = 0;
    for (int turned = step; turned < 1080; turned += step) {
        line(point(r, phi), point(r, phi_prev));
        phi_prev = phi;
        phi += step;
        if (phi > 359) {
            phi -= 360;
        }
        r += growth;
    }
}

void draw_grid(const ElementArgs& a) {
    const double* p = a.p;
    // A count must be a whole number of lines (its row refuses one below 1 or
    // beyond an int).
    const double count = std::trunc(element_step(a, kGrid));
    // Coarser levels keep the lattice's extent and draw fewer lines.
    double g = count;
    double s1 = p[4];
    double s2 = p[5];
    const int level = a.m - 1;
    if (level > 0) {
        g = count / level;
        if (g < 1) {
            g = 1;
        }
        s1 = s1 * count / g;
        s2 = s2 * count / g;
    }
    const int plane = element_plane(a, kGrid);
    if (plane < 0) {
        return;
    }
    // u and v are the in-plane axes: x and y, x and z, or z and y.
    const double u = plane == 2 ? p[3] : p[1];
    const double v = plane == 1 ? p[3] : p[2];
    const double ua = u - g * s1 / 2;
    const double ub = ua + g * s1;
    const double va = v - g * s2 / 2;
    const double vb = va + g * s2;
    auto at = [&](double uu, double vv) -> Point {
        if (plane == 0) {
            return {uu, vv, p[3]};
        }
        if (plane == 1) {
            return {uu, p[2], vv};
        }
        return {p[1], vv, uu};
    };
    for (long i = 0; i <= g; ++i) {
        const double uu = ua + i * s1;
        line(at(uu, va), at(uu, vb));
    }
    for (long i = 0; i <= g; ++i) {
        const double vv = va + i * s2;
        line(at(ua, vv), at(ub, vv));
    }
}

void draw_dotted_ellipse(const ElementArgs& a) {
    const double* p = a.p;
    const double step = figure_step(widened_step(a, kDottedEllipse));
    const int plane = element_plane(a, kDottedEllipse);
    if (plane < 0) {
        return;
    }
    const double sa = p[4];
    const double sb = p[5];
    for (int t = 0; t < 360; t = next_angle(t, step)) {
        if (plane == 0) {
            plus_dot(p[1] + sa * trig.cos[t], p[2] + sb * trig.sin[t], p[3]);
        } else if (plane == 1) {
            plus_dot(p[1] + sa * trig.cos[t], p[2], p[3] + sb * trig.sin[t]);
        } else {
            plus_dot(p[1], p[2] + sb * trig.sin[t], p[3] + sa * trig.cos[t]);
        }
    }
}

void draw_wave(const ElementArgs& a) {
    const double* p = a.p;
    const double step = figure_step(widened_step(a, kWave));
    const int plane = element_plane(a, kWave);
    if (plane < 0) {
        return;
    }
    const double w = p[4];
    const double h = p[5];
    // The wave runs along t and swings along s: x and y, z and x, or z and y.
    const double t0 = plane == 0 ? p[1] : p[3];
    const double s0 = plane == 1 ? p[1] : p[2];
    auto at = [&](double t, double s) -> Point {
        if (plane == 0) {
            return {t, s, p[3]};
        }
        if (plane == 1) {
            return {s, p[2], t};
        }
        return {p[1], s, t};
    };
    double t_prev = t0 - 180 * w;
    double s_prev = s0;
    double t_cur = t_prev + step * w;
    for (int theta = static_cast<int>(std::trunc(step)); theta <= 360;
         theta = next_angle(theta, step)) {
        const double s_cur = s0 + h * trig.sin[theta];
        line(at(t_cur, s_cur), at(t_prev, s_prev));
        t_prev = t_cur;
        s_prev = s_cur;
        t_cur = t_cur + step * w;
    }
}

void draw_ellipse(const ElementArgs& a) {
    const double* p = a.p;
    const double step = figure_step(widened_step(a, kEllipse));
    const int plane = element_plane(a, kEllipse);
    if (plane < 0) {
        return;
    }
    const double sa = p[4];
    const double sb = p[5];
    auto at = [&](double c, double s) -> Point {
        if (plane == 0) {
            return {p[1] + sa * c, p[2] + sb * s, p[3]};
        }
        if (plane == 1) {
            return {p[1] + sa * c, p[2], p[3] + sb * s};
        }
        return {p[1], p[2] + sa * c, p[3] + sb * s};
    };
    const Point start = at(1.0, 0.0);
    Point prev = start;
    for (int t = static_cast<int>(std::trunc(step)); t < 360; t = next_angle(t, step)) {
        const Point cur = at(trig.cos[t], trig.sin[t]);
        line(prev, cur);
        prev = cur;
    }
    line(prev, start);
}
