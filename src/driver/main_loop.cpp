// The main loop: one pass is one frame, in a fixed order that later steps
// (and the next frame) rely on.
#include "driver/main_loop.h"

#include <cmath>

#include "deflang/interpreter.h"
#include "driver/controls.h"
#include "driver/platform.h"
#include "driver/program.h"
#include "render/backdrop.h"
#include "render/cockpit.h"
#include "render/glow.h"
#include "render/view.h"
#include "world/docking.h"
#include "world/explosions.h"
#include "world/flight.h"
#include "world/objects.h"
#include "world/turns.h"
#include "world/world.h"

LoopState loop;

static int16_t reduce_look(int16_t counter) {
    int v = counter % 1800;
    if (v < 0) {
        v += 1800;
    }
    return static_cast<int16_t>(v);
}

void enter_main_loop() {
    mouse.look_x = reduce_look(mouse.look_x);
    mouse.look_y = reduce_look(mouse.look_y);
    controls.hold_active = false;
    controls.hold_start = 0;
    // The keyboard step of a frame judges the origin zone by the distance
    // of the frame before; the first frame gets the distance it starts at.
    loop.origin_distance = std::sqrt(view.x * view.x + view.y * view.y + view.z * view.z);
    // The first frame starts now; the second is due half a tick later.
    loop.spacing_started = true;
    loop.next_frame_ns = backend_clock_ns() + kFrameSpacingNs;
}

// Keeps frames about half a tick apart. A frame that comes late by no more
// than one spacing is made up by the next gap; after a longer stall the
// schedule starts again from now instead of rushing frames out.
static void space_frames() {
    const uint64_t now = backend_clock_ns();
    if (!loop.spacing_started || now > loop.next_frame_ns + kFrameSpacingNs) {
        loop.spacing_started = true;
        loop.next_frame_ns = now + kFrameSpacingNs;
        return;
    }
    if (now < loop.next_frame_ns) {
        backend_sleep_ns(loop.next_frame_ns - now);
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

bool run_frame() {
    FlightState& f = world.flight;

    // 1. Pacing mark.
    if (loop.pace_toggle != 0) {
        loop.pace_tick = clock_ticks();
        loop.pace_tick_set = true;
    }
    // 2-3. Angles and motion.
    advance_flight();
    // 4-5. World update and the nearest pixel (frozen while docking and
    // during a bomb countdown).
    orbit_pixels();
    if (f.dock_progress != 0) {
        dock_approach();
    }
    update_pixel_distances();
    find_nearest_pixel();
    // 6.
    f.walker_prev_x = f.walker_x;
    f.walker_prev_z = f.walker_z;
    // 7-9. Controls.
    mouse_look_step();
    keyboard_step();
    mouse_button_step();
    // 10-11. Measures and the palette near the origin.
    loop.speed = std::sqrt(f.velocity_x * f.velocity_x + f.velocity_y * f.velocity_y +
                           f.velocity_z * f.velocity_z);
    loop.origin_distance = std::sqrt(view.x * view.x + view.y * view.y + view.z * view.z);
    update_origin_tint(loop.origin_distance);
    // 12. Walking limits, undocking, turns and the walk.
    if (f.walking != 0) {
        walking_pitch_limit();
    }
    if (f.undocking != 0) {
        undock_frame();
    }
    turn_frame();
    f.grab_candidate = -1;
    if (f.walking != 0) {
        walking_frame();
    }
    // 13-17. Drawing.
    draw_backdrop();
    {
        // From here to the cockpit only lines and kernels change the image
        // (the bomb's flash and the presentation come after).
        GlowBatch batch;
        if (f.selected_model != -1) {
            carry_frame();
        }
        preview_frame();
        draw_origin_burst();
        for (int p = 0; p < world.pixel_count; ++p) {
            interp.current_pixel = static_cast<int16_t>(p);
            draw_definition(static_cast<int16_t>(world.pixel_type[p]));
            draw_pixel_objects(p);
        }
        // 18. Free objects and the pick-up.
        f.carry_smoothing = f.dock_progress == 23 ? 5 : 1;
        free_objects_frame();
        if (f.grab_request != 0 && f.walking == 0) {
            flight_pick_up_search();
        }
        pick_up_frame();
        // 19. The cockpit's pose, boarding, and the docking progress.
        cockpit_pose();
        if (f.boarding != 0) {
            boarding_frame();
        }
        if (f.dock_step != 0) {
            f.dock_progress += f.dock_step;
        }
        // 20-21. Marks and cockpit.
        if ((f.view_options & 0x08) == 0 && f.dock_progress == 0) {
            draw_targeting_marks();
        }
        if ((f.view_options & 0x02) == 0) {
            draw_cockpit();
        }
    }
    // 22. Bomb and placement glide.
    bomb_frame();
    if (f.placement_flight != 0) {
        placement_frame();
    }
    // 23-24. Show the frame and pace.
    present_frame();
    pace_frame();
    // 25. Esc ends the loop after its frame.
    return loop.frame_key != 27;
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
