// Not built yet: placeholder so that the program links while this module is written.
#include "world/flight.h"

void advance_flight() {}
void orbit_pixels() {}
void update_pixel_distances() {}
void find_nearest_pixel() {}
void forward_command() {}
void back_command() {}
void pitch_step(int) {}
void yaw_step(int) {}
