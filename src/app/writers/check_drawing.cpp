// check's drawing analysis: each definition that compiled is drawn through
// the program's own interpreter, counted instead of shown, at the levels of
// detail the program draws it at; what a widened step leaves of an element
// and how much work the finest level is come from that drawing.
#include "app/writers/check_checker.h"

#include "app/writers/sheet_command.h"
#include "deflang/compiler.h"
#include "deflang/interpreter.h"
#include "render/draw_tally.h"
#include "render/view.h"
#include "world/objects.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace checker {

namespace {

// One definition at one level of detail: which elements it draws (DETAIL
// cuts the list at the coarser levels) and, when counted, the work of each.
struct LevelWork {
    int16_t level;
    std::vector<TracedElement> elements;
    DrawTally work; // of the whole drawing
};

// Runs the definition in cache entry 0 at `level` with draw_tally counting
// (nothing reaches the image), from the view as it stands; or, with
// `marking`, only marks the elements it draws.
LevelWork run_level(int slot, int16_t level, bool marking) {
    element_trace.elements.clear();
    element_trace.marking = marking;
    draw_tally = DrawTally{};
    draw_tally.counting = true;
    draw_entry_at_level(static_cast<int16_t>(slot), 0, level);
    element_trace.marking = false;
    LevelWork w{level, std::move(element_trace.elements), draw_tally};
    element_trace.elements.clear();
    return w;
}

// Whether a level drew the element at position k.
bool drew(const LevelWork& w, int k) {
    return std::any_of(w.elements.begin(), w.elements.end(),
                       [k](const TracedElement& e) { return e.index == k; });
}

// The work of element i of a level.
DrawTally work_of(const LevelWork& w, size_t i) {
    const DrawTally& from = w.elements[i].tally;
    const DrawTally& to = i + 1 < w.elements.size() ? w.elements[i + 1].tally : w.work;
    DrawTally d{};
    d.segments = to.segments - from.segments;
    d.dots = to.dots - from.dots;
    d.points = to.points - from.points;
    return d;
}

// Cache entry 1 holds one element at a time, so that it can be drawn alone.
constexpr int kAloneEntry = 1;

// The items element k of the definition in entry 0 hands to the renderer at
// `level`, drawn alone by the interpreter (copied into kAloneEntry as its
// only element: its drawing depends on nothing but its own numbers and m).
// They are element_trace.items, until the next trace.
const std::vector<TraceItem>& trace_alone(int slot, int k, int16_t level) {
    const int from = k;
    const int to = kAloneEntry * kEntryElements;
    copy_element(to, from);
    defs.cache_length[kAloneEntry] = 1;
    element_trace.items.clear();
    element_trace.recording = true;
    element_trace.undrawn = true;
    draw_entry_at_level(static_cast<int16_t>(slot), kAloneEntry, level);
    element_trace.recording = false;
    element_trace.undrawn = false;
    element_trace.elements.clear();
    return element_trace.items;
}

struct Point3 {
    double x, y, z;
};

// Calls f with every point the items put light at, while it returns true:
// both ends of each segment, each dot (the drawing origin added, which
// SPHERE, GRIDSPHERE and DONUT move to their own point).
template <typename F> void for_each_point(const std::vector<TraceItem>& items, F f) {
    for (const TraceItem& item : items) {
        const double* o = item.origin;
        if (!f(Point3{o[0] + item.v[0], o[1] + item.v[1], o[2] + item.v[2]})) {
            return;
        }
        if (item.kind == kTraceLine &&
            !f(Point3{o[0] + item.v[3], o[1] + item.v[4], o[2] + item.v[5]})) {
            return;
        }
    }
}

double distance_between(const Point3& a, const Point3& b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    const double dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The items' reach, extent and spread; `scale` sets the tolerance (the trig
// tables' values are floats), 0 for the items' own extent.
AloneDrawing analyse(const std::vector<TraceItem>& items, double scale) {
    AloneDrawing d{traced_reach(items), 0, Spread::kNothing};
    if (items.empty()) {
        return d;
    }
    // The box around the points, and the point farthest from the first
    // (squared distances).
    const double* o = items.front().origin;
    const Point3 a{o[0] + items.front().v[0], o[1] + items.front().v[1], o[2] + items.front().v[2]};
    Point3 b = a;
    Point3 lo = a;
    Point3 hi = a;
    double far2 = 0;
    for_each_point(items, [&](const Point3& p) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        const double dx = p.x - a.x;
        const double dy = p.y - a.y;
        const double dz = p.z - a.z;
        const double d2 = dx * dx + dy * dy + dz * dz;
        if (d2 > far2) {
            far2 = d2;
            b = p;
        }
        return true;
    });
    d.extent = distance_between(lo, hi);
    const double tolerance = 1e-9 + 1e-6 * (scale > 0 ? scale : d.extent);
    const double tolerance2 = tolerance * tolerance;
    if (!(far2 > tolerance2)) {
        d.spread = Spread::kPoint;
        return d;
    }
    const double far = std::sqrt(far2);
    const Point3 u{(b.x - a.x) / far, (b.y - a.y) / far, (b.z - a.z) / far};
    bool off_line = false;
    for_each_point(items, [&](const Point3& p) {
        const Point3 r{p.x - a.x, p.y - a.y, p.z - a.z};
        const double along = r.x * u.x + r.y * u.y + r.z * u.z;
        const Point3 off{r.x - along * u.x, r.y - along * u.y, r.z - along * u.z};
        off_line = off.x * off.x + off.y * off.y + off.z * off.z > tolerance2;
        return !off_line;
    });
    d.spread = off_line ? Spread::kShape : Spread::kLine;
    return d;
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& words) {
    std::string out;
    for (size_t i = 0; i < words.size(); ++i) {
        out += (i == 0 ? "" : i + 1 == words.size() ? " and " : ", ") + words[i];
    }
    return out;
}

const char* spread_words(Spread s) {
    switch (s) {
    case Spread::kNothing:
        return "nothing";
    case Spread::kPoint:
        return "a single point";
    case Spread::kLine:
        return "only along one straight line";
    default:
        return "a figure";
    }
}

// The time of a frame's drawing work on an ordinary machine, fitted to the
// heavy elements of bench/bench_drawing_cost.cpp, each drawn at level 0 by
// the glow rasteriser from the sheet's view in a Release build: a segment
// handed to draw_line_3d costs its transform, clip and set-up, a glow point
// its kernel, a dot its projection and kernel. Each case's time was taken
// as a multiple of the busiest frame's (bench_frame) in the same round, the
// median of six rounds, and scaled to that frame's 0.42 ms of
// bench/README.md, so that the machine's load while fitting does not enter:
// from 0.03 ms for a SPIRAL of step 1 to 5.3 ms for an ASTERISK of step 1
// (12.6 busiest frames), the fit within 10 % for the heavy ones.
constexpr double kSecondsPerSegment = 30e-9;
constexpr double kSecondsPerLinePoint = 1.7e-9;
constexpr double kSecondsPerDot = 15e-9;
// A definition whose drawing at its finest level takes longer than this is
// warned of: a tenth of a second, under ten frames a second while it is in
// view (the program paces itself at two frames a tick, 27 ms, and the
// sample's busiest frame takes 0.42 ms). A whole second cannot be reached:
// the heaviest element, an ASTERISK of step 1, takes about 6 ms, and a
// section of 119 of them, the most a section holds, 0.7 s; a GRID of 1000
// cells takes 0.27 ms.
constexpr double kHeavyDrawingSeconds = 0.1;

// A count in words a reader takes in at a glance: 1234 or 1.23 million.
std::string count_text(int64_t n) {
    if (n < 1000000) {
        return std::to_string(n);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.3g million", static_cast<double>(n) / 1e6);
    return text;
}

// "1.3 s", "0.14 s", "5.8 ms", "0.25 ms".
std::string seconds_text(double s) {
    char text[32];
    if (s >= 1) {
        std::snprintf(text, sizeof text, "%.1f s", s);
    } else if (s >= 0.1) {
        std::snprintf(text, sizeof text, "%.2f s", s);
    } else {
        std::snprintf(text, sizeof text, "%.2g ms", s * 1e3);
    }
    return text;
}

// The elements whose step the interpreter widens by m = level + 1 at the
// coarser levels. GRID is not one of them: its count is divided by the
// level instead, keeping the lattice's extent and at least two lines each
// way.
bool widens_step(uint8_t code) {
    const Keyword* row = keyword_row(code);
    return row != nullptr && row->step > 0 && row->scale == StepScale::kWidened;
}

} // namespace

// The levels of detail the program draws `slot` at, finest first. A pixel
// type is drawn in full only within its total mass (farther it is a far
// point); a model at the distance of its objects, which are drawn when
// their pixel is within kObjectDrawRange, standing at most the widest
// walking area of a type away from the pixel's origin. A model of total
// mass 0 or less is always drawn at the coarsest level.
std::vector<int16_t> Checker::drawn_levels(int slot) {
    const double mass = defs.total_mass[slot];
    int16_t finest = 0;
    int16_t coarsest = 0;
    if (slot <= 249) {
        if (mass < 0) {
            return {};
        }
        coarsest = pixel_detail_level(mass);
    } else {
        if (model_range_ < 0) {
            double widest = 0;
            for (int t = 0; t < world.type_count; ++t) {
                const double sx = std::fabs(defs.dock_span_x[t]);
                const double sz = defs.dock_span_z[t];
                widest = std::max(widest, sz >= 0 ? std::hypot(sx, sz) : sx);
            }
            model_range_ = kObjectDrawRange + widest;
        }
        finest = model_detail_level(0, mass);
        coarsest = model_detail_level(model_range_, mass);
    }
    std::vector<int16_t> levels;
    for (int16_t level = finest; level <= coarsest; ++level) {
        levels.push_back(level);
    }
    return levels;
}

// Element k of the definition in entry 0 drawn alone at `level`, analysed
// with the tolerance of `scale` (0: its own extent).
AloneDrawing Checker::alone(int slot, int k, int16_t level, double scale) {
    AloneKey key{defs.element_code[k], level, {}, defs.element_text[k]};
    for (int n = 1; n <= kElementNumbers; ++n) {
        key.p[n - 1] = element_number(k, n);
    }
    const auto found = alone_.find(key);
    if (found != alone_.end()) {
        return found->second;
    }
    const AloneDrawing d = analyse(trace_alone(slot, k, level), scale);
    alone_.emplace(std::move(key), d);
    return d;
}

// Draws the definition just compiled (cache entry 0) through the
// interpreter, counted instead of shown, at level 0 and at every level the
// program draws it at, and warns where a step widened at a coarser level
// leaves an element drawing nothing, a point or a line where level 0 drew
// more, and where the drawing at the finest level drawn is too much work for
// a frame.
void Checker::drawing(int slot) {
    const std::vector<CheckedElement>& elements = definition_problems.record.elements;
    for (const CheckedElement& el : elements) {
        if (el.position >= 0 && stored_step_refused(el.position)) {
            // The program stops when it draws this definition (an error above).
            return;
        }
    }
    const std::vector<int16_t> levels = drawn_levels(slot);
    if (levels.empty()) {
        return;
    }
    // The view, the interpreter's state, its trace and the draw tally are
    // left as they were (a running program checks its file aside).
    const ViewState kept_view = view;
    const InterpreterState kept_interp = interp;
    const DrawTally kept_tally = draw_tally;
    ElementTrace kept_trace{};
    std::swap(kept_trace, element_trace);
    interp.current_pixel = 0;
    // Where only the elements' items count, everything lies behind the near
    // distance: nothing is projected or rasterised.
    auto blind_view = [] {
        place_sheet_view(1.0);
        view.near_distance = std::numeric_limits<double>::infinity();
    };
    blind_view();

    // Level 0, each element alone: what it draws unwidened, and how far the
    // whole drawing reaches.
    const LevelWork level0 = run_level(slot, 0, true);
    std::map<int, AloneDrawing> unwidened;
    double reach = 0;
    for (const TracedElement& e : level0.elements) {
        const AloneDrawing d = alone(slot, e.index, 0, 0);
        reach = std::max(reach, d.reach);
        if (widens_step(defs.element_code[e.index])) {
            unwidened[e.index] = d;
        }
    }
    // The work of the finest level drawn, seen whole as the sheet draws it;
    // the coarser levels for the elements they draw.
    place_sheet_view(sheet_fitted_distance(reach));
    std::vector<LevelWork> works{run_level(slot, levels.front(), false)};
    blind_view();
    for (size_t i = 1; i < levels.size(); ++i) {
        works.push_back(run_level(slot, levels[i], true));
    }

    const std::string name = section_name(slot);
    for (const CheckedElement& el : elements) {
        if (el.position < 0 || !widens_step(el.keyword) || unwidened.count(el.position) == 0) {
            continue; // not a widened step, or cut by a fourth DETAIL: never drawn
        }
        const int k = el.position; // in entry 0
        if (!stored_plane_chosen(k)) {
            continue; // nothing at any level, said above
        }
        if (std::none_of(works.begin(), works.end(),
                         [k](const LevelWork& w) { return drew(w, k); })) {
            continue;
        }
        const char* keyword = keyword_table[el.keyword].name;
        const double step = element_number(k, keyword_table[el.keyword].step);
        const std::string where = "element " + std::to_string(el.element) + " of " + name;
        const AloneDrawing& at0 = unwidened[k];
        if (at0.spread == Spread::kNothing) {
            add(false, el.start,
                std::string(keyword) + " step " + number_text(step) +
                    " draws nothing, at every detail level: " + where);
            continue;
        }
        // The coarser levels where the element degenerates, grouped by what
        // they draw.
        std::vector<std::pair<Spread, std::vector<int16_t>>> groups;
        for (const LevelWork& w : works) {
            if (w.level == 0 || !drew(w, k)) {
                continue;
            }
            const Spread s = alone(slot, k, w.level, at0.extent).spread;
            if (s >= at0.spread || s == Spread::kShape) {
                continue;
            }
            if (groups.empty() || groups.back().first != s) {
                groups.push_back({s, {}});
            }
            groups.back().second.push_back(w.level);
        }
        if (groups.empty()) {
            continue;
        }
        // "to 90 and 120 at detail levels 2 and 3, which draw nothing"
        std::string message = std::string(keyword) + " step " + number_text(step) + " widens";
        for (size_t g = 0; g < groups.size(); ++g) {
            const std::vector<int16_t>& at = groups[g].second;
            std::vector<std::string> widths;
            std::vector<std::string> numbers;
            for (const int16_t level : at) {
                widths.push_back(number_text((level + 1) * step));
                numbers.push_back(std::to_string(level));
            }
            message += std::string(g > 0 ? ", and" : "") + " to " + listed(widths) + " at " +
                       (g == 0 ? "detail " : "") + (at.size() > 1 ? "levels " : "level ") +
                       listed(numbers) + ", which " + (at.size() > 1 ? "draw " : "draws ") +
                       spread_words(groups[g].first);
        }
        add(false, el.start, message + ": " + where);
    }

    // The work of the finest level drawn, and its heaviest element.
    const LevelWork& finest = works.front();
    const double seconds = estimated_drawing_seconds(finest.work);
    if (seconds >= kHeavyDrawingSeconds && !finest.elements.empty()) {
        size_t heaviest = 0;
        double heaviest_seconds = -1;
        for (size_t i = 0; i < finest.elements.size(); ++i) {
            const double s = estimated_drawing_seconds(work_of(finest, i));
            if (s > heaviest_seconds) {
                heaviest_seconds = s;
                heaviest = i;
            }
        }
        const int k = finest.elements[heaviest].index;
        const auto el = std::find_if(elements.begin(), elements.end(),
                                     [k](const CheckedElement& c) { return c.position == k; });
        const std::string what = el != elements.end()
                                     ? std::string(keyword_table[el->keyword].name) + " (element " +
                                           std::to_string(el->element) + ")"
                                     : "element " + std::to_string(k + 1);
        add(false, el != elements.end() ? el->start : section_offset(slot),
            "heavy drawing: " + name + " takes about " + seconds_text(seconds) +
                " a frame to draw at detail level " + std::to_string(finest.level) +
                ", seen whole (" + count_text(finest.work.segments) + " segments, " +
                count_text(finest.work.points) + " glow points); the heaviest part, " + what +
                ", takes " + seconds_text(heaviest_seconds));
    }

    std::swap(kept_trace, element_trace);
    draw_tally = kept_tally;
    view = kept_view;
    interp = kept_interp;
}

} // namespace checker

double estimated_drawing_seconds(const DrawTally& work) {
    return static_cast<double>(work.segments) * checker::kSecondsPerSegment +
           static_cast<double>(work.points - work.dots) * checker::kSecondsPerLinePoint +
           static_cast<double>(work.dots) * checker::kSecondsPerDot;
}
