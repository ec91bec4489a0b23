// The targeting marks and the cockpit with its heads-up display.
#pragma once

#include <cstddef>
#include <cstdint>

// Called once per frame by the main loop after all pixels and objects:
// the crosshair, the velocity or retro marker and the far nearest-pixel
// cross (focal bank 0). Draws nothing when view_options bit 3 is set or
// while docking.
void draw_targeting_marks();

// Called once per frame by the main loop after draw_targeting_marks: the
// panel, window frame and nose (and the rear of the vessel while walking),
// the eight readouts, the two dials and the five buttons. Draws nothing when
// view_options bit 1 is set. `frame_key` is the key of this frame (the
// button of that key lights up); `blink` is on every other frame (the
// upside-down mark blinks with it).
void draw_cockpit(int16_t frame_key, bool blink);

// The eight readouts of the panel, in drawing order: thrust, speed,
// ascension, declination, height, distance to the nearest pixel, x, z.
constexpr int kReadoutCount = 8;
constexpr size_t kReadoutBytes = 48;

// Writes readout `index` (0..7) for the current state into `text`
// (kReadoutBytes or more, always zero-terminated).
void format_readout(int index, char* text, size_t size);
