// The main loop and its per-frame values.
#pragma once

#include <cstdint>

struct LoopState {
    int16_t frame_key;
    uint8_t pace_toggle;
    uint16_t pace_tick;
    double speed;
    double origin_distance;
};
extern LoopState loop;

// One frame, steps 1 to 24; returns false when the frame's key was Esc.
bool run_frame();
// Runs frames until Esc, then leave_graphics(true) and end_program(0).
[[noreturn]] void run_main_loop();
// Brings the look counters into 0..1799 before the first frame.
void enter_main_loop();

void reset_loop_state();
