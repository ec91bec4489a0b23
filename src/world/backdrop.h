// Palette, panorama backdrop, origin burst and origin tint.
#pragma once

#include <cstdint>

struct BackdropState {
    bool palette_tinted;
};
extern BackdropState backdrop;

// Builds the palette for ambient level a and loads it.
void build_palette(int16_t a);
// Copies 768 bytes into current_palette (platform.h) and shows them.
void load_palette(const uint8_t* palette);
void draw_backdrop();
void draw_origin_burst();
void update_origin_tint(double origin_distance);

// File offset of the panorama for a pitch and yaw.
uint32_t panorama_offset(int16_t pitch, int16_t yaw);

void reset_backdrop_state();
