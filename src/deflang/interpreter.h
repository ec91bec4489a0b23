// The element interpreter: draws one pixel type or object model.
#pragma once

#include <cstdint>

struct InterpreterState {
    int16_t current_pixel;
    int16_t detail_level;
};
extern InterpreterState interp;

// Draws slot (0..249 as a pixel type at current_pixel, above as an object
// model at view.draw_origin).
void draw_definition(int16_t slot);

// The plus kernel of dotted primitives at the projection of draw_origin + p,
// only when visible and the byte there is below 32.
void plus_dot(double x, double y, double z);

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

void reset_interpreter_state();
