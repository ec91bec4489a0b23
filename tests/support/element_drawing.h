// Drawing one element of the definition language on its own, with the
// element trace on, for the tests of the curves and the solids.
#pragma once

#include "base/exit.h"
#include "deflang/interpreter.h"
#include "deflang/layer_state.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"
#include "render/view.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace element_drawing {

using Draw = void (*)(const ElementArgs&);

// The element's numbers p1, p2, ... at level of detail m - 1, as element
// `index` of definition `slot`.
inline ElementArgs args(const std::vector<double>& p, int slot, int index, int m) {
    ElementArgs a{};
    for (size_t i = 0; i < p.size() && i < 7; ++i) {
        a.p[i + 1] = p[i];
    }
    a.slot = slot;
    a.index = index;
    a.m = m;
    return a;
}

// A fresh definition layer drawing offscreen around `origin`, in front of
// the viewer, with the trace recording.
inline void start(const double (&origin)[3]) {
    reset_deflang_layer();
    scripted::reset();
    build_trig_tables();
    frame.draw_target = frame.offscreen_image;
    std::memset(frame.offscreen_image, 0, kImageBytes);
    view.near_distance = 1.0;
    for (int k = 0; k < 3; ++k) {
        view.draw_origin[k] = origin[k];
    }
    element_trace.recording = true;
}

struct Counts {
    size_t lines = 0;
    size_t dots = 0;
};

// The lines and dots the trace holds.
inline Counts traced_counts() {
    Counts c;
    for (const TraceItem& item : element_trace.items) {
        if (item.kind == kTraceLine) {
            ++c.lines;
        } else if (item.kind == kTracePlusDot) {
            ++c.dots;
        }
    }
    return c;
}

// The lines and dots of one draw around `origin`, from a fresh start.
inline Counts count_drawn(Draw draw, const ElementArgs& a, const double (&origin)[3]) {
    start(origin);
    draw(a);
    return traced_counts();
}

inline const TraceItem& item(size_t i) {
    return element_trace.items.at(i);
}

// The exit code the draw ends the program with, -1 when it returns.
inline int exit_code_of(Draw draw, const ElementArgs& a) {
    try {
        draw(a);
    } catch (const ProgramExit& e) {
        return e.code;
    }
    return -1;
}

} // namespace element_drawing
