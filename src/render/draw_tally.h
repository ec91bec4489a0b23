// Counting a drawing instead of drawing it, for the tools that estimate how
// much work a definition is: while `counting` is set, draw_line_3d counts
// the segment and the glow points glow_line would plot for it (after the
// same near cut and window clip), the dot and plus kernels count one point
// each, and nothing is drawn.
#pragma once

#include <cstdint>

struct DrawTally {
    bool counting;
    int64_t segments; // segments handed to draw_line_3d, drawn or not
    int64_t dots;     // dot and plus kernels that would have been applied
    int64_t points;   // kernel applications: glow points of lines, and the dots
};
extern DrawTally draw_tally;

void reset_draw_tally_state();
