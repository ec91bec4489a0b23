// Not built yet: placeholder so that the program links while this module is written.
#include "world/world.h"

#include <cstring>
World world;
void remove_object(int) {}
void remove_pixel(int) {}
void forward_vector(int16_t, int16_t, double* fx, double* fy, double* fz) { *fx = 0; *fy = 0; *fz = 1; }
void reset_world_state() {
    std::memset(&world, 0, sizeof world);
    world.model_count = 3;
    world.flight.selected_model = -1;
    world.flight.grab_candidate = -1;
    world.flight.preview_type = -1;
    world.flight.carry_smoothing = 5;
    world.flight.mouse_look = 1;
    world.flight.view_options = 1;
}
