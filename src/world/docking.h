// Docking, walking and boarding.
#pragma once

#include <cstdint>

struct DockingState {
    double walk_reference[3];
    double walk_trial[3];
    double standing_x, standing_z;
    double cockpit_origin[3];
};
extern DockingState docking;

void dock_command();
void exit_command();
void dock_approach();
void undock_frame();
void walking_frame();
// The walking branch of forward_command (s = 4) and back_command (s = -4).
void walking_step(double s);
void walking_pitch_limit();
void boarding_frame();
void cockpit_pose();
// Walking mode of the position test on pixel at walk_trial.
int position_test_walking(int pixel, bool include_objects);

void reset_docking_state();
