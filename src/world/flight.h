// Flight and viewer motion.
#pragma once

#include <cstdint>

constexpr double kThrustFactor = 0.01;
constexpr double kThrustCeiling = 300.0;
constexpr double kOrbitConstant = 50.85;

void advance_flight();
void orbit_pixels();
void update_pixel_distances();
void find_nearest_pixel();
void forward_command();
void back_command();
void pitch_step(int d);
void yaw_step(int d);
