// Keyboard and mouse controls: steps 7, 8 and 9 of every frame.
#pragma once

#include <cstdint>

struct ControlsState {
    uint8_t keyboard_taken;
    bool hold_active;     // hold_start holds a tick
    uint32_t hold_start;
};
extern ControlsState controls;

void mouse_look_step();
void keyboard_step();
void mouse_button_step();

void reset_controls_state();
