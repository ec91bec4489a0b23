// The main loop: one pass is one frame, in a fixed order that later steps
// (and the next frame) rely on.
#include "app/program/main_loop.h"

#include "app/program/confirmations.h"
#include "app/program/controls.h"
#include "base/exit.h"
#include "platform/keycodes.h"
#include "platform/platform.h"
#include "platform/tap.h"
#include "render/glow.h"
#include "world/backdrop.h"
#include "world/frame_steps.h"
#include "world/world.h"

#include <initializer_list>

LoopState loop;
FrameHooks frame_hooks;
FrameHooks flight_hooks;

// Calls the hook `which` of both sets, the mode's first.
static void call_hooks(void (*FrameHooks::*which)()) {
    for (const FrameHooks* hooks : {&frame_hooks, &flight_hooks}) {
        if (hooks->*which != nullptr) {
            (hooks->*which)();
        }
    }
}

void enter_main_loop() {
    mouse.look_x = wrap_look(mouse.look_x);
    mouse.look_y = wrap_look(mouse.look_y);
    controls.hold_active = false;
    controls.hold_start = 0;
    // The keyboard step of a frame judges the origin zone by the distance
    // of the frame before; the first frame gets the distance it starts at.
    measures.origin_distance = viewer_origin_distance();
    call_hooks(&FrameHooks::loop_entered);
    // The first frame starts now; the second is due half a tick later.
    loop.spacing_started = true;
    loop.next_frame_ns = tap_clock_ns() + kFrameSpacingNs;
    // A recording's start-up ends here.
    call_hooks(&FrameHooks::loop_started);
}

// Keeps frames about half a tick apart. A frame that comes late by no more
// than one spacing is made up by the next gap; after a longer stall the
// schedule starts again from now instead of rushing frames out.
static void space_frames() {
    const uint64_t now = tap_clock_ns();
    if (!loop.spacing_started || now > loop.next_frame_ns + kFrameSpacingNs) {
        loop.spacing_started = true;
        loop.next_frame_ns = now + kFrameSpacingNs;
        return;
    }
    if (now < loop.next_frame_ns) {
        tap_sleep_ns(loop.next_frame_ns - now);
    }
    loop.next_frame_ns += kFrameSpacingNs;
}

void pace_frame() {
    loop.pace_toggle = static_cast<uint8_t>(1 - loop.pace_toggle);
    // Every pair of frames spans at least one tick boundary: at most two
    // frames per tick, and a pair that took a tick or more does not wait.
    if (loop.pace_toggle != 0 && loop.pace_tick_set) {
        wait_tick_change(loop.pace_tick);
    }
    space_frames();
}

void controls_frame() {
    mouse_look_step();
    keyboard_step();
    mouse_button_step();
}

bool run_frame() {
    call_hooks(&FrameHooks::frame_begins);
    // 1. Pacing mark.
    if (loop.pace_toggle != 0) {
        loop.pace_tick = clock_ticks();
        loop.pace_tick_set = true;
    }
    // 2-6. Motion, the world's update and the nearest pixel.
    motion_frame();
    // 7-9. Controls.
    controls_frame();
    // What a key did, said over the picture (desktop only, when asked for).
    confirmations_frame();
    // 10-11. Measures and the palette near the origin.
    measures_frame();
    // 12. Walking limits, undocking, turns and the walk.
    walk_frame();
    // 13-21. Drawing, with the objects' and the cockpit's steps in between.
    draw_backdrop();
    {
        // From here to the cockpit only lines and kernels change the image
        // (the bomb's flash and the presentation come after).
        GlowBatch batch;
        draw_world_frame();
        objects_frame();
        cockpit_frame();
        draw_overlay_frame(loop.frame_key, loop.pace_toggle != 0);
    }
    // 22. Bomb and placement glide.
    effects_frame();
    call_hooks(&FrameHooks::before_present);
    // 23-24. Show the frame and pace.
    present_frame();
    pace_frame();
    // A recording takes the frame's input and checks its state here.
    call_hooks(&FrameHooks::frame_done);
    // 25. Esc ends the loop after its frame.
    return loop.frame_key != kKeyEscape;
}

void run_main_loop() {
    enter_main_loop();
    while (run_frame()) {
    }
    leave_graphics(true);
    end_program(0);
}

void reset_loop_state() {
    loop = LoopState{};
    loop.frame_key = -1;
}
