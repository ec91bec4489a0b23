// Keyboard and mouse controls: steps 7, 8 and 9 of every frame.
#pragma once

#include <cstdint>

struct ControlsState {
    bool hold_active;    // hold_start holds a tick
    uint32_t hold_start; // clock tick at which the right button was first seen down
};
extern ControlsState controls;

// How often the wait for the release of the mouse buttons reads the mouse.
constexpr uint64_t kReleasePollNs = 2000000;

// Mouse look (only with mouse_look on and not boarding): reads the mouse
// (mouse_buttons then holds the buttons down now) and turns the view by the
// negated motion, two look counts per count of motion, five per degree.
// While docking only the yaw follows; docked in the cockpit nothing does.
void mouse_look_step();
// Reads at most one keystroke and dispatches it; frame_key becomes its code
// (the scan code of an extended key), 0 when no key was waiting. Typed-ahead
// keys are flushed.
void keyboard_step();
// Acts on mouse_buttons: left thrusts (or walks), right brakes and leaves the
// cockpit (held more than 5 ticks it also starts SPIN), both dock, undock or
// pick up and drop while walking. Acts only while mouse look is on, since
// only mouse look reads the buttons; a right-button hold lasts through the
// frames without it (the turn that SPIN starts) until a read finds the
// buttons up.
void mouse_button_step();

void reset_controls_state();
