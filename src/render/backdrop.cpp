// Not built yet: placeholder so that the program links while this module is written.
#include "render/backdrop.h"

#include "driver/platform.h"
BackdropState backdrop;
void build_palette(int16_t) {}
void load_palette(const uint8_t*) {}
void draw_backdrop() { fill_frame(0); }
void draw_origin_burst() {}
void update_origin_tint(double) {}
uint32_t panorama_offset(int16_t, int16_t) { return 0; }
void reset_backdrop_state() { backdrop = BackdropState{}; }
