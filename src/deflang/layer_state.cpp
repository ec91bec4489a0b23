/*
 * Resets the render layer first, then the definition layer's own modules, through one call.
 */
#include "deflang/layer_state.h"

#include "deflang/close_cache.h"
#include "deflang/compiler.h"
#include "deflang/definition_problems.h"
#include "deflang/interpreter.h"
#include "deflang/reader.h"
#include "render/layer_state.h"

void reset_deflang_layer() {
    reset_render_layer();
    // Closes any open definition file and empties reader.path, so the next opening reads
    // PIXELS.DEF.
    reset_reader_state();
    reset_definition_tables();
    reset_interpreter_state();
    reset_definition_problems();
    reset_close_cache_state();
}
