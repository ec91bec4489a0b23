// The main loop, its per-frame values and the frame pacing.
#pragma once

#include <cstdint>

struct LoopState {
    // Key of the current frame: character code, scan code of an extended
    // key, 0 when none; the mouse buttons may set 59, 61 or 62. -1 at start.
    int16_t frame_key;
    uint8_t pace_toggle; // flips every frame
    uint16_t pace_tick;  // tick noted at the top of every second frame
    bool pace_tick_set;  // pace_tick holds a tick (not before frame 2)
    // Even spacing of frames: when the next frame is due on the backend's
    // monotonic clock, once the first frame has set it.
    bool spacing_started;
    uint64_t next_frame_ns;
};
extern LoopState loop;

// Frames are spaced this far apart so that motion looks smooth: half a clock
// tick (about 27.5 ms), rounded up so that three evenly spaced frames never
// fit into one tick. The cap of two frames per tick holds in any case.
constexpr uint64_t kFrameSpacingNs = 27462701;

// What others add to the main loop. Two sets: frame_hooks, a mode of the
// desktop program (--live: live definitions, app/writers/live_definitions.h),
// and flight_hooks, the flight a run is part of (app/recordings/: the
// recorder and the replay's checks, the ghost, the frame observer). Set by
// whoever runs the program, before it runs; not program state, so
// reset_program_state leaves them. A null hook does nothing: with none
// every frame is as it always was. At each point frame_hooks come first.
struct FrameHooks {
    void (*loop_entered)();   // in enter_main_loop, before the frame spacing starts
    void (*frame_begins)();   // at the top of every frame, before its motion
    void (*before_present)(); // with the frame drawn, just before it is shown
    void (*loop_started)();   // at the end of enter_main_loop: the start-up is over
    void (*frame_done)();     // at the end of every frame, after its pacing
};
extern FrameHooks frame_hooks;
extern FrameHooks flight_hooks;

// One frame in its fixed order: the world's motion (world/frame_steps.h),
// the controls, the measures, the walk, the drawing with the objects' and
// the cockpit's steps, the bomb, present, pacing wait. Returns false when
// the frame's key was Esc.
bool run_frame();
// Steps 7 to 9 of a frame: mouse look, the keyboard, the mouse buttons.
void controls_frame();
// enter_main_loop, then frames until Esc, then leave_graphics(true) and
// end_program(0).
[[noreturn]] void run_main_loop();
// Prepares the first frame: the look counters (which the title screen and the
// fades move without wrapping) are reduced modulo 1800 into 0..1799, no right
// button hold is under way, origin_distance is the viewer's distance now (the
// first keyboard step reads it), and the frame spacing starts from now.
void enter_main_loop();

// The pacing wait at the end of a frame: on every second frame wait for the
// clock tick noted at the top of the frame before to pass, then keep the
// frames evenly spaced. After a stall the spacing starts afresh.
void pace_frame();

void reset_loop_state();
