// Not built yet: placeholder so that the program links while this module is written.
#include "world/generation.h"

GenerationState generation;
int32_t scaled_draw(int16_t) { return 0; }
void place_pixels() {}
void lay_out_objects() {}
PositionResult position_test_layout(int, double, double) { return PositionResult{0, 0}; }
void reset_generation_state() { generation = GenerationState{}; }
