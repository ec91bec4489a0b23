// The reset of every module of the render layer.
#pragma once

// Puts every global of the render layer and of the layers below it back to its start value.
// reset_program_state does it for the whole program; a test of this layer
// begins with it.
void reset_render_layer();
