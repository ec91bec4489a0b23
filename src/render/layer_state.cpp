/*
 * Resets the platform layer first, then the render modules' own state.
 */
#include "render/layer_state.h"

#include "platform/layer_state.h"
#include "render/draw_tally.h"
#include "render/snapshot.h"
#include "render/view.h"

void reset_render_layer() {
    reset_platform_layer();
    reset_draw_tally_state();
    // Leaves near_distance at 1.0, not zero.
    reset_view_state();
    reset_snapshot_state();
}
