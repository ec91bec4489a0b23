// Object handling and new pixels.
#pragma once

#include <cstdint>

struct ObjectsState {
    double placement_target_dx, placement_target_dy, placement_target_dz;
};
extern ObjectsState objects;

void page_up_command();
void digit_command(int d);
void drop_command();
// Pick-up search in flight (free objects within 500 units).
void flight_pick_up_search();
// Pick-up search while walking, run inside the walking position test.
void walking_pick_up_search();
void pick_up_frame();
void carry_frame();
void preview_frame();
void free_objects_frame();
void placement_frame();
void draw_pixel_objects(int p);

void reset_objects_state();
