// Docking, walking and boarding.
#include "world/docking.h"

#include "deflang/close_cache.h"
#include "deflang/compiler.h"
#include "platform/platform.h"
#include "render/view.h"
#include "world/boxes.h"
#include "world/objects.h"
#include "world/world.h"

#include <cmath>

DockingState docking;

// The docked cockpit eye sits this far above the docking point.
constexpr double kCockpitEyeHeight = 16.0;
// While walking the reference point is raised by this much above the eye.
constexpr double kWalkRaise = 36.0;
// The walker's eye above the surface he stands on.
constexpr double kWalkerEyeHeight = 45.0;
constexpr double kNoSurface = 1e10;

static bool nearest_pixel_exists() {
    return world.flight.nearest_pixel < world.pixel_count;
}

// The cockpit eye over the docking point of pixel n.
static void docking_eye(int n, double* out) {
    const uint16_t t = world.pixel_type[n];
    out[0] = world.pixel_x[n] + defs.dock_x[t];
    out[1] = world.pixel_y[n] + defs.dock_y[t] - kCockpitEyeHeight;
    out[2] = world.pixel_z[n] + defs.dock_z[t];
}

// Brings a pitch toward level by one step: folded to -179..180, divided by
// 1.1 truncating toward zero, back into 0..359.
static int16_t level_pitch(int16_t pitch) {
    int p = pitch > 179 ? pitch - 360 : pitch;
    p = static_cast<int>(p / 1.1);
    if (p < 0) {
        p += 360;
    }
    return static_cast<int16_t>(p);
}

int32_t docking_range(uint8_t drive) {
    // Formed in 32 bits so that the range keeps growing past 32 drive
    // objects instead of wrapping.
    return 500 + 1000 * static_cast<int32_t>(drive);
}

bool dock_would_start() {
    const FlightState& f = world.flight;
    if (f.walking || !nearest_pixel_exists() || f.dock_progress != 0.0 || f.bomb_countdown != 0) {
        return false;
    }
    const int n = f.nearest_pixel;
    const uint16_t t = world.pixel_type[n];
    const bool in_range = world.pixel_distance[n] < docking_range(world.pixel_orbit_drive[n]);
    const bool above_eye = world.viewer.y < world.pixel_y[n] + defs.dock_y[t] - kCockpitEyeHeight;
    return in_range && above_eye;
}

void dock_command() {
    FlightState& f = world.flight;
    if (f.walking || !nearest_pixel_exists()) {
        return;
    }
    const int n = f.nearest_pixel;
    if (f.dock_progress == kDocked) {
        // Undock with the pixel's own motion of this frame.
        f.velocity_x = world.pixel_x[n] - f.nearest_old_x;
        f.velocity_z = world.pixel_z[n] - f.nearest_old_z;
        f.undocking = 1;
        return;
    }
    if (dock_would_start()) {
        f.dock_progress = 0.0;
        f.dock_step = 1.0;
        f.pitch_rate = 0;
        f.yaw_rate = 0;
    }
}

void dock_approach() {
    FlightState& f = world.flight;
    if (f.dock_progress == 0.0 || !nearest_pixel_exists()) {
        return;
    }
    f.thrust = 0.0;
    double target[3];
    docking_eye(f.nearest_pixel, target);
    const double d[3] = {target[0] - world.viewer.x, target[1] - world.viewer.y,
                         target[2] - world.viewer.z};
    if (d[1] < 0.0 && !f.walking) {
        world.viewer.y = target[1];
    }
    if (f.dock_progress > 12.0) {
        f.dock_step = 0.5;
    }
    if (f.dock_progress > 21.0) {
        f.dock_step = 0.2;
    }
    if (f.dock_progress > 22.0) {
        f.dock_step = 0.1;
    }
    if (f.dock_progress >= kDocked) {
        f.velocity_y = 0.0;
        f.dock_step = 0.0;
        f.dock_progress = kDocked;
    }
    const double divisor = 24.0 - f.dock_progress;
    world.viewer.x += d[0] / divisor;
    world.viewer.y += d[1] / divisor;
    world.viewer.z += d[2] / divisor;
    docking.walk_reference[0] = world.viewer.x;
    docking.walk_reference[1] = world.viewer.y;
    docking.walk_reference[2] = world.viewer.z;
    if (std::fabs(d[1]) < std::fabs(trig.sin[world.viewer.pitch]) * 152.0 && !f.walking &&
        world.viewer.pitch != 0) {
        world.viewer.pitch = level_pitch(world.viewer.pitch);
    }
    if (f.walking) {
        docking.walk_reference[1] -= f.boarding != 0 ? 24.0 / f.boarding : kWalkRaise;
    }
}

void undock_frame() {
    FlightState& f = world.flight;
    if (!f.undocking) {
        return;
    }
    f.dock_step = 0.0;
    f.dock_progress -= 1.0;
    f.velocity_y -= 0.1;
    f.undocking = static_cast<uint8_t>(static_cast<int>(f.dock_progress));
}

void exit_command() {
    FlightState& f = world.flight;
    if (f.walking) {
        const double dz = f.walker_z + 10.0;
        if (std::sqrt(f.walker_x * f.walker_x + dz * dz) < 25.0) {
            f.boarding = 1;
        }
        return;
    }
    if (world.viewer.pitch == 0 && f.dock_progress == kDocked && f.boarding == 0 &&
        !f.placement_flight) {
        f.walker_x = 0.0;
        f.walker_y = kFloorWalkerY;
        f.walker_z = 0.0;
        f.walking = 1;
        dock_approach();
    }
}

static int walking_test(int pixel, bool include_objects, bool own_step);

// The walking test at the walker's present position.
static void test_walker_position(bool own_step) {
    FlightState& f = world.flight;
    docking.walk_trial[0] = docking.walk_reference[0] + f.walker_x;
    docking.walk_trial[1] = docking.walk_reference[1] + f.walker_y;
    docking.walk_trial[2] = docking.walk_reference[2] + f.walker_z;
    walking_test(f.nearest_pixel, false, own_step);
}

void walking_frame() {
    FlightState& f = world.flight;
    if (!f.walking || !nearest_pixel_exists()) {
        docking.bobbed = false;
        return;
    }
    const double climb = std::fabs(f.climb_step) <= 1.0 ? f.climb_step : f.climb_step / 3.0;
    f.walker_y += climb;
    if (docking.bobbed) {
        docking.height_before_bob += climb;
    }
    const bool stepped =
        docking.bobbed || f.walker_x != f.walker_prev_x || f.walker_z != f.walker_prev_z;
    docking.step_refused = false;
    test_walker_position(true);
    if (docking.step_refused && stepped) {
        // The step is undone, so the frame goes on as one without it: the
        // climb and the pick-up search are those of the place the walker
        // stays on, not of the place he was refused.
        f.grab_candidate = -1;
        test_walker_position(false);
    }
    docking.bobbed = false;
    world.viewer.x = docking.walk_reference[0] + f.walker_x;
    world.viewer.y = docking.walk_reference[1] + f.walker_y;
    world.viewer.z = docking.walk_reference[2] + f.walker_z;
}

void walking_step(double s) {
    FlightState& f = world.flight;
    if (!nearest_pixel_exists()) {
        return;
    }
    const double old_x = f.walker_x;
    const double old_z = f.walker_z;
    if (s > 0.0) {
        // The bob of a forward step, -0.8 .. 1.0. Kept apart as well, so
        // that a refused step can take it back exactly.
        docking.bobbed = true;
        docking.height_before_bob = f.walker_y;
        f.walker_y += ((clock_ticks() % 10) - 4) / 5.0;
    }
    f.walker_x -= s * trig.sin[world.viewer.yaw] * trig.cos[world.viewer.pitch];
    f.walker_z += s * trig.cos[world.viewer.yaw] * trig.cos[world.viewer.pitch];
    // The walking area is centred on the pixel's centre, which lies at
    // (-dock_x, -dock_z) in walker coordinates.
    const uint16_t t = world.pixel_type[f.nearest_pixel];
    const double dock_x = defs.dock_x[t];
    const double dock_z = defs.dock_z[t];
    const double span_x = defs.dock_span_x[t];
    const double span_z = defs.dock_span_z[t];
    if (span_z < 0.0) {
        const double cx = f.walker_x + dock_x;
        const double cz = f.walker_z + dock_z;
        if (std::sqrt(cx * cx + cz * cz) > span_x) {
            f.walker_x = old_x;
            f.walker_z = old_z;
        }
    } else {
        f.walker_x = std::fmin(std::fmax(f.walker_x, -dock_x - span_x), span_x - dock_x);
        f.walker_z = std::fmin(std::fmax(f.walker_z, -dock_z - span_z), span_z - dock_z);
    }
}

void walking_pitch_limit() {
    FlightState& f = world.flight;
    if (!f.walking) {
        return;
    }
    if (world.viewer.pitch > 90 && world.viewer.pitch < 270) {
        f.pitch_rate = 0;
        world.viewer.pitch = world.viewer.pitch <= 180 ? 90 : 270;
        mouse.look_y = static_cast<int16_t>(world.viewer.pitch * 5);
    }
}

void boarding_frame() {
    FlightState& f = world.flight;
    if (f.boarding == 0) {
        return;
    }
    if (f.boarding < 50) {
        ++f.boarding;
    }
    world.viewer.pitch = level_pitch(world.viewer.pitch);
    const int home_yaw = 360 - f.cockpit_asc;
    const int k = (home_yaw - world.viewer.yaw) / 4;
    if (k != 0) {
        world.viewer.yaw = static_cast<int16_t>(world.viewer.yaw + k);
    } else {
        world.viewer.yaw = static_cast<int16_t>(home_yaw);
    }
    f.pitch_rate = 0;
    f.yaw_rate = 0;
    f.walker_x /= 1.25;
    f.walker_z /= 1.25;
    if (world.viewer.pitch == 0 && world.viewer.yaw == home_yaw && f.walker_x > -1.0 &&
        f.walker_x < 1.0 && f.walker_z > -1.0 && f.walker_z < 1.0 && f.boarding >= 24) {
        f.boarding = 0;
        f.walking = 0;
    }
}

void cockpit_pose() {
    FlightState& f = world.flight;
    if (f.walking) {
        // The empty cockpit stays where it was left.
        if (nearest_pixel_exists()) {
            docking_eye(f.nearest_pixel, docking.cockpit_origin);
        }
        return;
    }
    docking.cockpit_origin[0] = world.viewer.x;
    docking.cockpit_origin[1] = world.viewer.y;
    docking.cockpit_origin[2] = world.viewer.z;
    const int dec = 360 - world.viewer.pitch;
    const int asc = 360 - world.viewer.yaw;
    f.cockpit_dec = static_cast<int16_t>(dec == 360 ? 0 : dec);
    f.cockpit_asc = static_cast<int16_t>(asc == 360 ? 0 : asc);
}

// The walker may not go where the trial point lies: back to the position
// the frame found him at (kept before the controls moved him). When the
// refused move is this frame's own step, its bob goes as well; otherwise
// every refused forward step would leave its bob behind, and pushing
// against a wall would sink the walker's eye frame by frame until no step
// at all is possible.
static void refuse_step(bool own_step) {
    FlightState& f = world.flight;
    f.walker_x = f.walker_prev_x;
    f.walker_z = f.walker_prev_z;
    if (own_step) {
        docking.step_refused = true;
        if (docking.bobbed) {
            f.walker_y = docking.height_before_bob;
            docking.bobbed = false;
        }
    }
}

// Tests one box against the trial point; the steps of the walking test for
// a single box. `best` and `result` carry over from box to box.
static void test_box(const CollisionBox& box, double* best, int* result, bool own_step) {
    FlightState& f = world.flight;
    double* trial = docking.walk_trial;
    f.walker_prev_y = f.walker_y;
    if (trial[0] < box.c[0] - box.h[0] || trial[0] > box.c[0] + box.h[0] ||
        trial[2] < box.c[2] - box.h[2] || trial[2] > box.c[2] + box.h[2]) {
        return;
    }
    // A high box only counts when its lower face reaches the feet; the
    // walker passes under it otherwise.
    if (box.kind == kCollisionHigh && box.c[1] + box.h[1] < trial[1] + kWalkerEyeHeight) {
        return;
    }
    *result = 1;
    if (box.kind == kForbidden) {
        f.walker_y = f.walker_prev_y;
        refuse_step(own_step);
        return;
    }
    const double top = box.c[1] - box.h[1];
    if (top >= *best) {
        return;
    }
    *best = top;
    if (top != trial[1] + kWalkerEyeHeight) {
        f.walker_y = top - kWalkerEyeHeight - docking.walk_reference[1];
        trial[1] = docking.walk_reference[1] + f.walker_y;
    }
    // The climb is applied over the next frames by walking_frame.
    f.climb_step = f.walker_y - f.walker_prev_y;
    f.walker_y = f.walker_prev_y;
    if (std::fabs(f.climb_step) > kMaxWalkerStep) {
        refuse_step(own_step);
        f.climb_step = 0.0;
    } else {
        docking.standing_x = box.c[0];
        docking.standing_z = box.c[2];
    }
}

// The walking test; `own_step` when it judges the walker's own step of this
// frame (walking_frame), not a trial point of the drop command.
static int walking_test(int pixel, bool include_objects, bool own_step) {
    FlightState& f = world.flight;
    if (pixel < 0 || pixel >= world.pixel_count) {
        return 0;
    }
    double best = kNoSurface;
    int result = 0;
    f.climb_step = 0.0;
    const double px = world.pixel_x[pixel];
    const double py = world.pixel_y[pixel];
    const double pz = world.pixel_z[pixel];

    // The boxes of the pixel's type in definition order, then the objects
    // resting on it when they take part.
    for_each_collision_box(
        pixel, px, py, pz, include_objects || (f.view_options & kObjectsObstruct) != 0,
        [&](const CollisionBox& box) { test_box(box, &best, &result, own_step); });

    if (result == 0) {
        // No box under the walker: back to the floor, unless that is too far.
        if (std::fabs(kFloorWalkerY - f.walker_y) > kMaxWalkerStep) {
            refuse_step(own_step);
        } else {
            f.climb_step = kFloorWalkerY - f.walker_y;
        }
    }
    if (f.grab_request) {
        walking_pick_up_search();
    }
    return result;
}

int position_test_walking(int pixel, bool include_objects) {
    return walking_test(pixel, include_objects, false);
}

void reset_docking_state() {
    docking = DockingState{};
}
