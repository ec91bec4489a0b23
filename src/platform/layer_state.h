// The reset of every module of the platform layer.
#pragma once

// Puts every global of the platform layer and of the layers below it back to its start value.
// reset_program_state does it for the whole program; a test of this layer
// begins with it.
void reset_platform_layer();
