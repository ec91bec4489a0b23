// The element interpreter: draws one pixel type or object model.
#pragma once

#include "deflang/elements.h"
#include "render/draw_tally.h"

#include <cstdint>
#include <string>
#include <vector>

struct InterpreterState {
    int16_t current_pixel; // the pixel being drawn (TEXT elements show its number)
    int16_t detail_level;
    char shown_text[80]; // the last TEXT as drawn ("%d" replaced)
};
extern InterpreterState interp;

// The two halves of drawing a definition; the world's draw_definition joins
// them, with the close cache in between.
//
// A pixel of type `slot` (0..249) at `origin` (copied into draw_origin),
// `distance` from the viewer, as seen from afar: the globe of dots when the
// type has an associated file and the pixel is beyond 512 units, and the far
// point when it is beyond the type's total mass. Returns true in that last
// case: the pixel is drawn.
bool draw_far_pixel(int16_t slot, const double origin[3], double distance);
// Runs the element list of cache entry `entry`, which holds `slot`, at
// view.draw_origin with the level of detail of `distance` (pixel types) or of
// the distance to draw_origin and the total mass (object models, slot 250
// and up). A pixel type also widens the near distance for its elements.
// Afterwards detail_level holds the level used, near_distance is back and
// blast_countdown is 0.
void draw_cached_definition(int16_t slot, int entry, double distance);

// The levels of detail draw_cached_definition chooses: a pixel type's from
// its distance, a model's from its distance and total mass.
int16_t pixel_detail_level(double distance);
int16_t model_detail_level(double distance, double mass);

// What draw_cached_definition does once it has the level: sets
// detail_level to `level` and runs the element list of cache entry `entry`
// (holding `slot`) as it stands at that level. DETAIL elements cut the list
// from the coarsest level up: the elements after the first DETAIL are not
// drawn at level 3, those after the second not at level 2 or 3, and so on;
// every element drawn gets the multiplier m = level + 1. Draws at
// view.draw_origin with the view as it is.
void draw_entry_at_level(int16_t slot, int entry, int16_t level);

// The plus kernel of dotted primitives at the projection of draw_origin + p,
// only when visible and the byte there is below 32.
void plus_dot(double x, double y, double z);

// One segment of an element, relative to draw_origin: draw_local_line, and a
// record of it while element_trace is recording. Every curve and solid
// draws through this.
void element_line(double x1, double y1, double z1, double x2, double y2, double z2);

// Ends the program: a step or count parameter of element k + 1 of `slot` is
// zero or invalid.
[[noreturn]] void zero_parameter_failure(int16_t slot, int element_index);

// The elements the interpreter draws itself; the curves and solids are in
// curves.h and solids.h. DOT is drawn at level 0 only; BOX also draws
// SOLIDBOX; TEXT draws a.text with "%d" as the current pixel's number.
void draw_dot_element(const ElementArgs& a);
void draw_line_element(const ElementArgs& a);
void draw_rectangle_element(const ElementArgs& a);
void draw_box_element(const ElementArgs& a);
void draw_text_element(const ElementArgs& a);

// What the elements hand to the renderer, recorded while `recording` is set,
// so that tests and tools can see what a definition draws without reading
// pixels. Drawing happens as usual while it records.
enum TraceKind : uint8_t {
    kTraceLine,      // v = both ends (relative to draw_origin)
    kTracePlusDot,   // v[0..2] = the point (relative)
    kTraceLocalDot,  // DOT: v[0..2]
    kTraceRectangle, // v = centre, h1, h2; plane
    kTraceBox,       // v = centre, half-extents
    kTraceText,      // v = position, sx, sy; text, tilt, turn
    kTraceGlobeDot,  // a visible dot of the associated-file globe: v[0..2]
                     // relative to draw_origin
};
struct TraceItem {
    TraceKind kind;
    double v[6];
    int plane; // RECTANGLE plane; TEXT tilt
    int turn;  // TEXT turn
    std::string text;
    double near_distance; // view.near_distance and view.blast_countdown
    int blast_countdown;  // while the item was drawn
    double origin[3];     // view.draw_origin while the item was drawn
};
// An element of the list that was drawn while recording, counting
// (draw_tally) or marking (DETAIL markers and the elements they cut are
// not).
struct TracedElement {
    int index;         // its position k in the entry
    size_t first_item; // its items are items[first_item] up to the next element's
    // draw_tally when it began (render/draw_tally.h), so that a counted
    // drawing can be split by element.
    DrawTally tally;
};
struct ElementTrace {
    bool recording;
    // While set, draw_entry_at_level marks the elements it would draw and
    // draws none of them.
    bool marking;
    // While set, the elements run but draw nothing; what they would hand
    // to the renderer is still recorded while recording.
    bool undrawn;
    std::vector<TraceItem> items;        // while recording
    std::vector<TracedElement> elements; // while recording, counting or marking
};
extern ElementTrace element_trace;

void reset_interpreter_state();
