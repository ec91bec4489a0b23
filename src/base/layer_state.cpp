/*
 * Restarts the random sequence from state 1, so unseeded draws afterwards repeat exactly.
 */
#include "base/layer_state.h"

#include "base/random.h"

void reset_base_layer() {
    reset_random_state();
}
