// Flight and viewer motion.
#pragma once

#include <cstdint>

constexpr double kThrustFactor = 0.01;
constexpr double kThrustCeiling = 300.0;
constexpr double kOrbitConstant = 50.85;

// Frame step: pitch and yaw advance by their rates (one wrap each), then the
// thrust accelerates the viewer along the view and the viewer moves by its
// velocity.
void advance_flight();
// Frame step: notes the nearest pixel's x and z in nearest_old_x/z, then moves
// every driven pixel along its circle about the vertical axis. A driven pixel
// on the axis itself (radius 0) stays where it is.
void orbit_pixels();
// Distance of every pixel from the viewer (frame step; also after a restore).
void update_pixel_distances();
// Frame step: chooses the nearest pixel (lower index on ties, never the
// preview pixel). Does nothing while docking, docked, undocking or during a
// bomb countdown: the nearest pixel is frozen then.
void find_nearest_pixel();
// Ctrl+Up and the left button: thrust 0, 1, 3, 7, ... up to 300 in flight, a
// step forward while walking; ignored while docking, docked or undocking.
void forward_command();
// Ctrl+Down and the right button: thrust 0 in flight, a step back while
// walking; ignored while docking, docked or undocking.
void back_command();
// Arrow keys: the rate changes by d (+1 or -1), kept in -3..3; ignored while
// docking, docked or undocking unless walking.
void pitch_step(int d);
void yaw_step(int d);
