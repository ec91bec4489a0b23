// Not built yet: placeholder so that the program links while this module is written.
#include "driver/controls.h"

ControlsState controls;
void mouse_look_step() {}
void keyboard_step() {}
void mouse_button_step() {}
void reset_controls_state() { controls = ControlsState{}; }
