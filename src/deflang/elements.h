// The element keywords of PIXELS.DEF, one row each: every fact the
// compiler, the interpreter, the curves and solids, the collision boxes and
// check know about a keyword is read from its row. A new keyword is a row
// here and its drawing function.
#pragma once

#include <cstdint>

// Keyword codes; the code is the row's position in keyword_table.
enum ElementCode : uint8_t {
    kEndPixel = 0,
    kDetail = 1,
    kDock = 2,
    kCollision = 3,
    kSpiral = 4,
    kDot = 5,
    kLine = 6,
    kRectangle = 7,
    kBox = 8,
    kGrid = 9,
    kDottedEllipse = 10,
    kWave = 11,
    kColumn = 12,
    kAsterisk = 13,
    kSphere = 14,
    kText = 15,
    kAssociatedFile = 16,
    kForbidden = 17,
    kEllipse = 18,
    kDonut = 19,
    kGridSphere = 20,
    kTotalMass = 21,
    kCollisionHigh = 22,
    kSolidBox = 23,
    kUnknownKeyword = 24,
};
constexpr int kKeywordCount = 24;
// An element keeps at most this many numbers (p[1]..p[7]).
constexpr int kElementNumbers = 7;

// Seven numbers of the element being drawn, and the multiplier m.
struct ElementArgs {
    double p[8]; // p[1]..p[7]
    int16_t slot;
    int index;        // position k in the entry (0-based)
    int m;            // detail_level + 1
    const char* text; // the element's text cell (TEXT)
};

using ElementDraw = void (*)(const ElementArgs&);

// What an element is in its definition.
enum class ElementRole : uint8_t {
    kEnd,      // ends the section
    kDetail,   // kept in the list: cuts it at the coarser levels of detail
    kDrawn,    // kept in the list and drawn by its drawing function
    kVolume,   // kept in the list, not drawn: a collision volume
    kProperty, // sets a property of its slot, not kept in the list
};

// What is read after the keyword besides its numbers.
enum class ElementText : uint8_t {
    kSurplus, // whatever stands before the ';' is dropped
    kShown,   // the text before the ';' is the element's text (TEXT)
    kName,    // a name up to the ';', read instead of numbers (ASSOCIATEDFILE)
};

// Which values of the step or count number the program refuses: it stops
// with "a parameter which value is 0" when it draws the element.
enum class StepRefusal : uint8_t {
    kNone,
    kZero,                // exactly 0 (a negative step draws nothing)
    kNotAboveZero,        // 0 or less
    kIntegerNotAboveZero, // an integer part below 1, or beyond an int
};

// What the coarser levels of detail do with the step or count.
enum class StepScale : uint8_t {
    kNone,
    kWidened,      // multiplied by m = level + 1
    kCountDivided, // a count divided by the level, the extent kept
};

// What an element whose plane number chooses none of 0, 1, 2 draws.
enum class PlaneMiss : uint8_t {
    kNothing,
    kOtherPlane,
};

struct Keyword {
    const char* name;
    int numbers; // numbers read after the keyword
    ElementRole role;
    ElementText text;
    uint8_t collision; // the collision box kind it is (kCollision, kForbidden,
                       // kCollisionHigh); 0: none
    int step;          // the number that is a step or count; 0: none
    StepRefusal refusal;
    StepScale scale;
    double count_limit; // a larger integer part stops the compile; 0: no limit
    int plane;          // the number that chooses the plane; 0: none
    bool plane_exact;   // it must be exactly 0, 1 or 2, else its integer part counts
    PlaneMiss plane_miss;
    ElementDraw draw; // nullptr: draws nothing
};
extern const Keyword keyword_table[kKeywordCount];

// The row of a code, or nullptr for one that is no keyword.
inline const Keyword* keyword_row(uint8_t code) {
    return code < kKeywordCount ? &keyword_table[code] : nullptr;
}

// Whether the row refuses `value` as its step or count.
bool step_refused(const Keyword& row, double value);

// The plane 0, 1 or 2 that `selector` chooses under the row's rule, or -1.
int chosen_plane(const Keyword& row, double selector);

// For the drawing functions of keyword `code`: its step or count as the
// row names it, ending the program (zero_parameter_failure) when the row
// refuses it; the same multiplied by m; the plane it is drawn in (-1: none).
double element_step(const ElementArgs& a, uint8_t code);
double widened_step(const ElementArgs& a, uint8_t code);
int element_plane(const ElementArgs& a, uint8_t code);
// The number that chooses the plane, as it stands.
double plane_selector(const ElementArgs& a, uint8_t code);
