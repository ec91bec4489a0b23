// The element interpreter: draws one pixel type or object model.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct InterpreterState {
    int16_t current_pixel;
    int16_t detail_level;
};
extern InterpreterState interp;

// Called by the main loop for every pixel (slot = its type, at
// current_pixel) and by object drawing for models from 3 on (slot 247 + m, at
// view.draw_origin). Afterwards detail_level holds the level used (unchanged
// after a far point), near_distance is back and blast_countdown is 0.
void draw_definition(int16_t slot);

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

// Seven numbers of the element being drawn, and the multiplier m.
struct ElementArgs {
    double p[8]; // p[1]..p[7]
    int16_t slot;
    int index; // position k in the entry (0-based)
    int m;     // detail_level + 1
};

// The step of a curved element: parameter k times the multiplier m. A
// parameter that is not above zero ends the program (zero_parameter_failure).
double scaled_step(const ElementArgs& a, int k);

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
struct ElementTrace {
    bool recording;
    std::vector<TraceItem> items;
};
extern ElementTrace element_trace;

void reset_interpreter_state();
