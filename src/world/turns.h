// The SPIN, LEAD and ORIG turn commands.
#pragma once

// F1 / right button held: turn to face backwards.
void spin_command();
// F2: turn to face the direction of motion.
void lead_command();
// F5: turn to face the world origin.
void origin_command();
// The commands do nothing while walking, docking, docked, undocking or
// while a turn is in progress. A command whose target point is the viewer
// itself (LEAD at standstill, ORIG at the origin) keeps the current
// direction; the turn then ends in its first frame.

// True while a SPIN, LEAD or ORIG turn runs.
bool turn_under_way();

// Frame step after the undocking step: moves pitch and yaw toward the
// targets by at most 5 degrees each; at the end the mouse look comes back
// and an ORIG turn steps the preview pixel's type down.
void turn_frame();
