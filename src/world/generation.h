// A new universe from the seed: pixel placement, object layout and the
// position test shared with walking.
#pragma once

#include <cstdint>

struct GenerationState {
    bool layout_mode;
};
extern GenerationState generation;

// Scaled draw: (next_random() * s) / 32768, truncating.
int32_t scaled_draw(int16_t s);

// Draws all 500 pixel positions (five draws each).
void place_pixels();
// Lays out objects_requested objects on random pixels (prints progress).
void lay_out_objects();

// Result of the position test: 0 no box, 1 a box, 2 a FORBIDDEN box last.
struct PositionResult {
    int result;
    double surface;
};
// Layout mode: trial point (x, z) relative to the pixel's centre; the objects
// already on the pixel take part.
PositionResult position_test_layout(int pixel, double x, double z);

void reset_generation_state();
