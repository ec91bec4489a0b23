// Not built yet: placeholder so that the program links while this module is written.
#include "world/docking.h"

DockingState docking;
void dock_command() {}
void exit_command() {}
void dock_approach() {}
void undock_frame() {}
void walking_frame() {}
void walking_step(double) {}
void walking_pitch_limit() {}
void boarding_frame() {}
void cockpit_pose() {}
int position_test_walking(int, bool) { return 0; }
void reset_docking_state() { docking = DockingState{}; }
