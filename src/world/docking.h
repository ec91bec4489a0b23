// Docking, walking and boarding.
//
// The craft docks on the nearest pixel in a 23-step approach, rides along
// with it, and the pilot may climb out and walk on the pixel's boxes. The
// frame steps below are called by the main loop in its fixed order; the
// commands by the keyboard and mouse controls.
#pragma once

#include <cstdint>

// The highest step up or down the walker takes (onto a box, back to the floor).
constexpr double kMaxWalkerStep = 70.0;
// walker_y when he stands on the bare floor (his height above the deck's
// surface that placing objects and climbing measure from).
constexpr double kFloorWalkerY = 7.0;

// Points derived each frame from the docked pixel (not saved with a
// situation; rebuilt by dock_approach).
struct DockingState {
    double walk_reference[3];      // cockpit eye raised by 36 while walking
    double walk_trial[3];          // absolute position tested by the walking test
    double standing_x, standing_z; // centre of the last box stood on
    double cockpit_origin[3];      // where the cockpit is drawn
    // This frame's forward step bobbed the walker; height_before_bob is the
    // height he would have without the bob (the frame's climb included). A
    // step that the walking test refuses takes the bob back with it.
    bool bobbed;
    double height_before_bob;
    // The walking test of this frame refused the walker's step.
    bool step_refused;
};
extern DockingState docking;

// Docking range of a pixel with `drive` drive objects: 500 + 1000 x drive.
int32_t docking_range(uint8_t drive);

// F4 / both mouse buttons: docks on the nearest pixel when close and above
// its docking eye, or undocks when docked. Nothing while walking.
void dock_command();
// Whether dock_command would start an approach now (close to the nearest
// pixel, above its docking eye, not docking or docked, no bomb counting
// down, not walking). Changes nothing.
bool dock_would_start();
// F3 / right button: leaves the cockpit when docked with a level nose, or
// starts boarding when the walker is near the hatch.
void exit_command();
// Called by the frame while dock_progress != 0 (and by exit_command and the
// situation restore): pulls the viewer toward the docking eye of the nearest
// pixel, advances the step schedule, levels the nose and sets
// walk_reference.
void dock_approach();
// Frame step while undocking: progress counts down, the climb speed builds.
void undock_frame();
// Frame step while walking: applies the climb, tests the walker's position
// and puts the viewer at the walker's eye. A step the test refuses (into a
// FORBIDDEN box, a step up or down of more than 70, a fall of more than 70
// to the floor) leaves the walker where the frame found him, bob included
// (only the climb of the frame before goes on), and the test is made again
// where he stays.
void walking_frame();
// The walking branch of forward_command (s = 4) and back_command (s = -4):
// one step along the view, confined to the pixel's walking area.
void walking_step(double s);
// Frame step while walking, before the undocking step: keeps the pitch
// within 270..0..90 and the vertical look counter with it.
void walking_pitch_limit();
// Frame step while boarding: turns the view back to the cockpit's heading
// and draws the walker in; ends walking when aboard.
void boarding_frame();
// Frame step after the pick-up: where the cockpit is drawn and the
// cockpit's HUD angles (frozen while walking).
void cockpit_pose();
// Walking mode of the position test on `pixel` at docking.walk_trial: the
// boxes of the pixel's type, then (when include_objects or view_options bit
// 2) the objects resting on it. Sets climb_step, may move the walker back,
// and runs the walking pick-up search when grab_request is set. Returns 1
// when a box lay under the walker, else 0. Also used by the drop command.
int position_test_walking(int pixel, bool include_objects);

void reset_docking_state();
