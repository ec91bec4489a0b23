/*
 * Puts the world's state back to its start through one call, which runs the deflang layer's reset
 * first and then those of the world modules.
 */
#include "world/layer_state.h"

#include "deflang/layer_state.h"
#include "world/backdrop.h"
#include "world/docking.h"
#include "world/generation.h"
#include "world/ghost.h"
#include "world/notes.h"
#include "world/objects.h"
#include "world/situation.h"
#include "world/world.h"

void reset_world_layer() {
    reset_deflang_layer();
    reset_backdrop_state();
    reset_world_state();
    reset_generation_state();
    reset_docking_state();
    reset_objects_state();
    reset_notes_state();
    reset_situation_news();
    reset_ghost_state();
}
