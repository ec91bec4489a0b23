// Not built yet: placeholder so that the program links while this module is written.
#include "world/objects.h"

ObjectsState objects;
void page_up_command() {}
void digit_command(int) {}
void drop_command() {}
void flight_pick_up_search() {}
void walking_pick_up_search() {}
void pick_up_frame() {}
void carry_frame() {}
void preview_frame() {}
void free_objects_frame() {}
void placement_frame() {}
void draw_pixel_objects(int) {}
void reset_objects_state() { objects = ObjectsState{}; }
