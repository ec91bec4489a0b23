// The keyword table and the rules its rows state.
#include "deflang/elements.h"

#include "deflang/curves.h"
#include "deflang/interpreter.h"
#include "deflang/solids.h"

#include <cmath>
#include <cstdint>

namespace {
constexpr ElementRole kEnd = ElementRole::kEnd;
constexpr ElementRole kCut = ElementRole::kDetail;
constexpr ElementRole kDrawn = ElementRole::kDrawn;
constexpr ElementRole kVolume = ElementRole::kVolume;
constexpr ElementRole kProperty = ElementRole::kProperty;
constexpr ElementText kSurplus = ElementText::kSurplus;
constexpr ElementText kShown = ElementText::kShown;
constexpr ElementText kName = ElementText::kName;
constexpr StepRefusal kNoRefusal = StepRefusal::kNone;
constexpr StepRefusal kZero = StepRefusal::kZero;
constexpr StepRefusal kNotAbove0 = StepRefusal::kNotAboveZero;
constexpr StepRefusal kIntNotAbove0 = StepRefusal::kIntegerNotAboveZero;
constexpr StepScale kFixed = StepScale::kNone;
constexpr StepScale kWidened = StepScale::kWidened;
constexpr StepScale kDivided = StepScale::kCountDivided;
constexpr PlaneMiss kNothing = PlaneMiss::kNothing;
constexpr PlaneMiss kOther = PlaneMiss::kOtherPlane;

// The largest GRID count accepted: a lattice of 1000 by 1000 cells, 2002
// lines at the finest level. The sample universe's largest count is 10; a
// line across the whole window costs well under a microsecond, so such a
// grid takes about a millisecond of the 27.5 ms a frame has, while a count
// near the limit of an int would draw for an hour. Every other element's
// work is bounded by its walk in whole degrees (a DONUT at one degree, the
// finest, draws about 130 000 lines).
constexpr double kMaxGridCount = 1000;
} // namespace

// Code = position. A TEXT reads its text after its numbers, an
// ASSOCIATEDFILE its name instead of numbers.
constexpr Keyword keyword_table[kKeywordCount] = {
    // name, numbers, role, text, collision box,
    // step, refusal, scale, count limit, plane, exact, off its planes, drawing
    {"ENDPIXEL", 0, kEnd, kSurplus, 0, //
     0, kNoRefusal, kFixed, 0, 0, false, kNothing, nullptr},
    {"DETAIL", 0, kCut, kSurplus, 0, //
     0, kNoRefusal, kFixed, 0, 0, false, kNothing, nullptr},
    {"DOCK", 5, kProperty, kSurplus, 0, //
     0, kNoRefusal, kFixed, 0, 0, false, kNothing, nullptr},
    {"COLLISION", 6, kVolume, kSurplus, kCollision, //
     0, kNoRefusal, kFixed, 0, 0, false, kNothing, nullptr},
    {"SPIRAL", 6, kDrawn, kSurplus, 0, //
     6, kZero, kWidened, 0, 5, false, kNothing, draw_spiral},
    {"DOT", 3, kDrawn, kSurplus, 0, //
     0, kNoRefusal, kFixed, 0, 0, false, kNothing, draw_dot_element},
    {"LINE", 6, kDrawn, kSurplus, 0, //
     0, kNoRefusal, kFixed, 0, 0, false, kNothing, draw_line_element},
    {"RECTANGLE", 6, kDrawn, kSurplus, 0, //
     0, kNoRefusal, kFixed, 0, 6, false, kOther, draw_rectangle_element},
    {"BOX", 6, kDrawn, kSurplus, 0, //
     0, kNoRefusal, kFixed, 0, 0, false, kNothing, draw_box_element},
    {"GRID", 7, kDrawn, kSurplus, 0, //
     6, kIntNotAbove0, kDivided, kMaxGridCount, 7, false, kNothing, draw_grid},
    {"DOTTEDELLIPSE", 7, kDrawn, kSurplus, 0, //
     7, kNotAbove0, kWidened, 0, 6, true, kNothing, draw_dotted_ellipse},
    {"WAVE", 7, kDrawn, kSurplus, 0, //
     7, kNotAbove0, kWidened, 0, 6, false, kNothing, draw_wave},
    {"COLUMN", 7, kDrawn, kSurplus, 0, //
     7, kNotAbove0, kWidened, 0, 0, false, kNothing, draw_column},
    {"ASTERISK", 5, kDrawn, kSurplus, 0, //
     5, kNotAbove0, kWidened, 0, 0, false, kNothing, draw_asterisk},
    {"SPHERE", 6, kDrawn, kSurplus, 0, //
     6, kNotAbove0, kWidened, 0, 0, false, kNothing, draw_sphere},
    {"TEXT", 7, kDrawn, kShown, 0, //
     0, kNoRefusal, kFixed, 0, 0, false, kNothing, draw_text_element},
    {"ASSOCIATEDFILE", 0, kProperty, kName, 0, //
     0, kNoRefusal, kFixed, 0, 0, false, kNothing, nullptr},
    {"FORBIDDEN", 6, kVolume, kSurplus, kForbidden, //
     0, kNoRefusal, kFixed, 0, 0, false, kNothing, nullptr},
    {"ELLIPSE", 7, kDrawn, kSurplus, 0, //
     7, kNotAbove0, kWidened, 0, 6, true, kNothing, draw_ellipse},
    {"DONUT", 7, kDrawn, kSurplus, 0, //
     7, kNotAbove0, kWidened, 0, 6, false, kNothing, draw_donut},
    {"GRIDSPHERE", 6, kDrawn, kSurplus, 0, //
     6, kNotAbove0, kWidened, 0, 0, false, kNothing, draw_grid_sphere},
    {"TOTALMASS", 1, kProperty, kSurplus, 0, //
     0, kNoRefusal, kFixed, 0, 0, false, kNothing, nullptr},
    {"COLLISIONHIGH", 6, kVolume, kSurplus, kCollisionHigh, //
     0, kNoRefusal, kFixed, 0, 0, false, kNothing, nullptr},
    {"SOLIDBOX", 6, kDrawn, kSurplus, kCollisionHigh, //
     0, kNoRefusal, kFixed, 0, 0, false, kNothing, draw_box_element},
};

// A row left out leaves the last one empty.
static constexpr bool every_row_named() {
    for (const Keyword& row : keyword_table) {
        if (row.name == nullptr) {
            return false;
        }
    }
    return true;
}
static_assert(every_row_named(), "keyword_table needs one row for every keyword code");

bool step_refused(const Keyword& row, double value) {
    switch (row.refusal) {
    case StepRefusal::kZero:
        return value == 0;
    case StepRefusal::kNotAboveZero:
        return value <= 0;
    case StepRefusal::kIntegerNotAboveZero: {
        // A count must be a whole number of lines; one beyond the range of
        // an int (or infinite) has none and would never finish.
        const double count = std::trunc(value);
        return !(count > 0) || count > INT32_MAX;
    }
    default:
        return false;
    }
}

int chosen_plane(const Keyword& row, double selector) {
    const double t = row.plane_exact ? selector : std::trunc(selector);
    if (t == 0 || t == 1 || t == 2) {
        return static_cast<int>(t);
    }
    return -1;
}

double element_step(const ElementArgs& a, uint8_t code) {
    const Keyword& row = keyword_table[code];
    const double value = a.p[row.step];
    if (step_refused(row, value)) {
        zero_parameter_failure(a.slot, a.index);
    }
    return value;
}

double widened_step(const ElementArgs& a, uint8_t code) {
    return a.m * element_step(a, code);
}

double plane_selector(const ElementArgs& a, uint8_t code) {
    return a.p[keyword_table[code].plane];
}

int element_plane(const ElementArgs& a, uint8_t code) {
    return chosen_plane(keyword_table[code], plane_selector(a, code));
}
