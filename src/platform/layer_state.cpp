/*
 * Resets the layer below first, then the platform modules one by one, each through its own reset
 * function.
 */
#include "platform/layer_state.h"

#include "base/layer_state.h"
#include "platform/file_watch.h"
#include "platform/overlay.h"
#include "platform/platform.h"
#include "platform/system.h"

void reset_platform_layer() {
    reset_base_layer();
    reset_platform_state();
    reset_overlay_state();
    reset_file_watch_state();
    reset_system_state();
}
