/*
 * Holds the shared drawing counters; a reset also turns counting off.
 */
#include "render/draw_tally.h"

DrawTally draw_tally;

void reset_draw_tally_state() {
    draw_tally = DrawTally{};
}
