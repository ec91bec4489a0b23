// The world's part of one frame, as named steps. The main loop runs them in
// this order, with the controls between the motion and the measures:
//
//   motion_frame, (controls), measures_frame, walk_frame, draw_backdrop,
//   draw_world_frame, objects_frame, cockpit_frame, draw_overlay_frame,
//   effects_frame
//
// Tests that simulate frames call the same steps, so a change of the order
// in one of them reaches every test.
#pragma once

#include <cstdint>

// Angles and motion; driven pixels orbit; the docking approach; every
// pixel's distance and the nearest pixel (frozen while docking and during a
// bomb countdown); the walker's position before the controls move him.
void motion_frame();

// The viewer's speed and distance from the origin (measures), and the
// palette's tint near the origin.
void measures_frame();

// The walker's pitch limits, undocking, the turn commands, and the walk.
void walk_frame();

// The carried object, the preview pixel, the spokes through the origin, and
// every pixel followed by the objects resting on it, then the ghost of an
// earlier flight when one is loaded (world/ghost.h). Drawn over the
// backdrop, inside the frame's glow batch.
void draw_world_frame();

// Free objects, the flight pick-up search and the pick-up.
void objects_frame();

// The cockpit's pose, boarding, and the docking progress.
void cockpit_frame();
// The docking progress of cockpit_frame on its own: dock_progress moves by
// dock_step.
void advance_docking();

// The targeting marks and the cockpit with its display, unless view_options
// hide them. `frame_key` and `blink` as draw_cockpit takes them.
void draw_overlay_frame(int16_t frame_key, bool blink);

// The bomb and the placement glide (after the glow batch: the bomb's flash
// writes the image directly).
void effects_frame();
