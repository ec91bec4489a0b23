// The reset of every module of the base layer.
#pragma once

// Puts every global of the base layer back to its start value.
// reset_program_state does it for the whole program; a test of this layer
// begins with it.
void reset_base_layer();
