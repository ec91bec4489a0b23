// The world's part of one frame, in the order the main loop runs it; later
// steps (and the next frame) rely on this order.
#include "world/frame_steps.h"

#include "deflang/interpreter.h"
#include "world/backdrop.h"
#include "world/close_definitions.h"
#include "world/cockpit.h"
#include "world/docking.h"
#include "world/explosions.h"
#include "world/flight.h"
#include "world/ghost.h"
#include "world/objects.h"
#include "world/turns.h"
#include "world/world.h"

void motion_frame() {
    FlightState& f = world.flight;
    advance_flight();
    orbit_pixels();
    // The orbits have already moved the pixel, so the approach pulls toward where it is now; the
    // distances are measured after both have moved.
    if (f.dock_progress != 0) {
        dock_approach();
    }
    update_pixel_distances();
    find_nearest_pixel();
    f.walker_prev_x = f.walker_x;
    f.walker_prev_z = f.walker_z;
}

void measures_frame() {
    measure_viewer();
    update_origin_tint(measures.origin_distance);
}

void walk_frame() {
    FlightState& f = world.flight;
    if (f.walking != 0) {
        walking_pitch_limit();
    }
    if (f.undocking != 0) {
        undock_frame();
    }
    turn_frame();
    // Cleared before the walking test, which runs the pick-up search on foot; objects_frame runs
    // the flight search later.
    f.grab_candidate = -1;
    if (f.walking != 0) {
        walking_frame();
    }
}

void draw_world_frame() {
    if (world.flight.selected_model != -1) {
        carry_frame();
    }
    preview_frame();
    draw_origin_burst();
    for (int p = 0; p < world.pixel_count; ++p) {
        // Pixels can share a type (with 3 types, place_pixels gives type 0 to pixels 0 and 3), so
        // the type passed below does not tell which pixel is being drawn.
        interp.current_pixel = static_cast<int16_t>(p);
        draw_definition(static_cast<int16_t>(world.pixel_type[p]));
        draw_pixel_objects(p);
    }
    if (ghost_loaded()) {
        draw_ghost_frame();
    }
}

void objects_frame() {
    FlightState& f = world.flight;
    f.carry_smoothing = f.dock_progress == kDocked ? 5 : 1;
    free_objects_frame();
    // On foot the search already ran inside walking_frame's position test.
    if (f.grab_request != 0 && f.walking == 0) {
        flight_pick_up_search();
    }
    pick_up_frame();
}

void cockpit_frame() {
    FlightState& f = world.flight;
    cockpit_pose();
    if (f.boarding != 0) {
        boarding_frame();
    }
    advance_docking();
}

void advance_docking() {
    FlightState& f = world.flight;
    // No bound is checked here: progress keeps moving until dock_step is set to 0. Going from 0 to
    // 1 hides the targeting marks in this same frame, while motion_frame starts the approach in
    // the next.
    if (f.dock_step != 0) {
        f.dock_progress += f.dock_step;
    }
}

void draw_overlay_frame(int16_t frame_key, bool blink) {
    const FlightState& f = world.flight;
    if ((f.view_options & kHideMarks) == 0 && f.dock_progress == 0) {
        draw_targeting_marks();
    }
    if ((f.view_options & kHideCockpit) == 0) {
        draw_cockpit(frame_key, blink);
    }
}

void effects_frame() {
    // Runs before the glide because destroying a pixel clears placement_flight, which then skips
    // placement_frame.
    bomb_frame();
    if (world.flight.placement_flight != 0) {
        placement_frame();
    }
}
