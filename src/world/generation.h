// A new universe from the seed: pixel placement, object layout and the
// layout form of the position test.
#pragma once

#include <cstdint>

struct GenerationState {
    bool layout_mode; // set while lay_out_objects runs
};
extern GenerationState generation;

// Attempts one object gets to find a place outside FORBIDDEN areas. An object
// that finds none is not made, and the layout ends there.
constexpr int kLayoutAttempts = 1000;

// Scaled draw: (next_random() * s) / 32768 in 32-bit signed arithmetic,
// truncating toward zero; 0..s-1 for a positive s.
int32_t scaled_draw(int16_t s);

// Draws all 500 pixel positions, five draws each (x, x, y, z, z), whatever
// pixel_count is, so the first n pixels of a seed do not depend on n; pixel i
// gets type i mod type_count (0 when there are no types). Orbit drives are 0.
void place_pixels();
// Lays out objects_requested objects on random pixels, printing the progress
// line for each; a try that lands in a FORBIDDEN area is drawn again with a
// new host and new offsets (kLayoutAttempts at most). Sets object_count.
void lay_out_objects();

// Result of the position test: 0 no box under the point, 1 a box, 2 the last
// box containing the point was FORBIDDEN. surface is the highest upper face
// (smallest y) among the boxes containing the point.
struct PositionResult {
    int result;
    double surface;
};
// Layout mode: trial point (x, z) relative to the pixel's centre. The boxes
// are the COLLISION, FORBIDDEN and SOLIDBOX / COLLISIONHIGH elements of the
// pixel's type (from its close-cache entry, compiled and appended when
// missing), then the objects already resting on the pixel. COLLISIONHIGH and
// SOLIDBOX boxes do not count here. Bounds are inclusive; y is not tested.
PositionResult position_test_layout(int pixel, double x, double z);

void reset_generation_state();
