// Object handling and new pixels: choosing models near the origin, picking
// up, carrying and dropping objects, the placement glide, free objects, the
// copying of objects stacked on models 0 and 2, and the preview pixel.
#include "world/objects.h"

#include "base/rounded_math.h"
#include "deflang/compiler.h"
#include "platform/platform.h"
#include "render/shapes.h"
#include "render/view.h"
#include "world/docking.h"
#include "world/explosions.h"
#include "world/model_roles.h"
#include "world/object_drawing.h"
#include "world/world.h"

#include <cmath>
#include <cstring>

ObjectsState objects;

// A placement glide ends once the remaining distance is below this.
constexpr double kPlacementDone = 0.1;
// An object within this distance of a model-0 or model-2 object (plus the
// height of its own model) is copied.
constexpr double kCopyReach = 5.0;
// No box under the trial point: standing_x keeps this value.
constexpr double kNoStandingBox = 1e9;
// The probe point of the walking pick-up lies this far ahead of the walker.
constexpr double kProbeDistance = 10.0;
// Heights count a third in the walking pick-up distance.
constexpr double kProbeHeightScale = 3.0;

static FlightState& flight() {
    return world.flight;
}

static bool model_in_range(int m) {
    return m >= 0 && m < kModels;
}

static int model_slot(int m) {
    return kFirstModelSlot + m;
}

static double lift_of(int m) {
    return model_in_range(m) ? defs.model_lift[m] : 0.0;
}

// True when the nearest pixel names a pixel of the table. After the last
// pixel has been destroyed it may not, until the next nearest-pixel search.
static bool nearest_pixel_valid() {
    return flight().nearest_pixel < world.pixel_count;
}

static bool name_begins_with(int m, const char* prefix) {
    if (!model_in_range(m)) {
        return false;
    }
    return std::strncmp(defs.associated_name[model_slot(m)], prefix, std::strlen(prefix)) == 0;
}

static bool caps_lock_on() {
    return (keyboard_flags() & kCapsLock) != 0;
}

static bool shift_held() {
    return (keyboard_flags() & (kLeftShift | kRightShift)) != 0;
}

static void viewer_ahead(double distance, double* x, double* y, double* z) {
    double fx, fy, fz;
    forward_vector(world.viewer.pitch, world.viewer.yaw, &fx, &fy, &fz);
    *x = world.viewer.x + distance * fx;
    *y = world.viewer.y + distance * fy;
    *z = world.viewer.z + distance * fz;
}

// Reference point of resting object k: its host's centre plus its offset,
// raised by its model's lift.
static void resting_point(int k, double* x, double* y, double* z) {
    const int p = world.object_host[k];
    *x = world.pixel_x[p] + world.object_dx[k];
    *y = world.pixel_y[p] + world.object_dy[k] - lift_of(world.object_model[k]);
    *z = world.pixel_z[p] + world.object_dz[k];
}

void page_up_command() {
    FlightState& f = flight();
    const double d = measures.origin_distance;
    if (f.selected_model == -1) {
        if (d > kOriginZoneRadius) {
            f.grab_request = 1;
        } else if (world.object_count < kMaxObjects) {
            f.selected_model = static_cast<int16_t>(world.model_count - 1);
        }
        return;
    }
    if (d < kOriginZoneRadius) {
        if (f.selected_model == 0) {
            f.selected_model = static_cast<int16_t>(world.model_count - 1);
        } else {
            f.selected_model = static_cast<int16_t>(f.selected_model - 1);
        }
    }
}

void digit_command(int d) {
    FlightState& f = flight();
    if (!(measures.origin_distance < kOriginZoneRadius)) {
        return;
    }
    if (f.selected_model > -1) {
        f.selected_model = static_cast<int16_t>(d * world.model_count / 10);
    }
    if (caps_lock_on() && f.preview_type >= 0 && world.pixel_count > 0) {
        f.preview_type = static_cast<int16_t>(d * world.type_count / 10);
        world.pixel_type[world.pixel_count - 1] = static_cast<uint16_t>(f.preview_type);
    }
}

void flight_pick_up_search() {
    FlightState& f = flight();
    if (!f.grab_request || f.walking) {
        return;
    }
    // From the last index down, only a strictly nearer object replaces, so
    // of equal distances the highest index wins.
    double best = kFlightPickUpRange;
    for (int k = world.object_count - 1; k >= 0; --k) {
        if (world.object_host[k] != -1) {
            continue;
        }
        const double dx = world.object_x[k] - world.viewer.x;
        const double dy = world.object_y[k] - world.viewer.y;
        const double dz = world.object_z[k] - world.viewer.z;
        const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (d < best) {
            best = d;
            f.grab_candidate = static_cast<int16_t>(k);
        }
    }
}

void walking_pick_up_search() {
    FlightState& f = flight();
    if (!f.grab_request || !nearest_pixel_valid()) {
        return;
    }
    const int n = f.nearest_pixel;
    double fx, fy, fz;
    forward_vector(world.viewer.pitch, world.viewer.yaw, &fx, &fy, &fz);
    const double px = docking.walk_trial[0] + kProbeDistance * fx;
    const double py = docking.walk_trial[1] + kProbeDistance * fy;
    const double pz = docking.walk_trial[2] + kProbeDistance * fz;
    const bool any_mass = caps_lock_on();
    double best = kWalkingPickUpRange;
    for (int k = world.object_count - 1; k >= 0; --k) {
        if (world.object_host[k] != n) {
            continue;
        }
        const int m = world.object_model[k];
        if (!any_mass && !(model_in_range(m) && defs.total_mass[model_slot(m)] < kLiftableMass)) {
            continue;
        }
        double ox, oy, oz;
        resting_point(k, &ox, &oy, &oz);
        const double dx = px - ox;
        const double dy = (py - oy) / kProbeHeightScale;
        const double dz = pz - oz;
        const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (d < best) {
            best = d;
            f.grab_candidate = static_cast<int16_t>(k);
        }
    }
}

void pick_up_frame() {
    FlightState& f = flight();
    const int c = f.grab_candidate;
    if (f.grab_request && c >= 0 && c < world.object_count) {
        // A resting object starts from where it rests; for a free object the
        // offsets are its drift and the first carrying step (smoothing 1 in
        // flight) replaces this point anyway.
        double bx = 0, by = 0, bz = 0;
        if (nearest_pixel_valid()) {
            bx = world.pixel_x[f.nearest_pixel];
            by = world.pixel_y[f.nearest_pixel];
            bz = world.pixel_z[f.nearest_pixel];
        }
        f.carried_x = bx + world.object_dx[c];
        f.carried_y = by + world.object_dy[c] - lift_of(world.object_model[c]);
        f.carried_z = bz + world.object_dz[c];
        remove_object(c);
    }
    f.grab_request = 0;
}

void carry_frame() {
    FlightState& f = flight();
    const int m = f.selected_model;
    if (m == -1) {
        return;
    }
    const bool docked = f.dock_progress == kDocked;
    if (docked && nearest_pixel_valid()) {
        // Ride along with the orbiting pixel.
        f.carried_x += world.pixel_x[f.nearest_pixel] - f.nearest_old_x;
        f.carried_z += world.pixel_z[f.nearest_pixel] - f.nearest_old_z;
    }
    double tx, ty, tz;
    viewer_ahead(kCarryDistance, &tx, &ty, &tz);
    const double smoothing = f.carry_smoothing != 0 ? f.carry_smoothing : 1;
    f.carried_x += (tx - f.carried_x) / smoothing;
    f.carried_y += (ty - f.carried_y) / smoothing;
    f.carried_z += (tz - f.carried_z) / smoothing;
    if (docked && name_begins_with(m, kMagnifierRole)) {
        // The eye moves into the lens.
        world.viewer.x = f.carried_x;
        world.viewer.y = f.carried_y;
        world.viewer.z = f.carried_z;
        return;
    }
    view.draw_origin[0] = f.carried_x;
    view.draw_origin[1] = f.carried_y;
    view.draw_origin[2] = f.carried_z;
    draw_object_model(static_cast<int16_t>(m));
}

// The walking drop onto the nearest pixel: the new object k starts where it
// is carried and glides to the surface found under the point in front of
// the walker.
static void drop_walking(int k, int m) {
    FlightState& f = flight();
    const int n = f.nearest_pixel;
    const int t = world.pixel_type[n];
    world.object_dx[k] = f.carried_x - f.nearest_old_x;
    world.object_dz[k] = f.carried_z - f.nearest_old_z;
    world.object_dy[k] = lift_of(m) + (f.carried_y - world.pixel_y[n]);

    // The trial point in front of the walker, kept inside the walking area.
    const double kept_x = f.walker_x;
    const double kept_z = f.walker_z;
    f.walker_x -= kCarryDistance * trig.sin[world.viewer.yaw] * trig.cos[world.viewer.pitch];
    f.walker_z += kCarryDistance * trig.cos[world.viewer.yaw] * trig.cos[world.viewer.pitch];
    const double dock_x = defs.dock_x[t];
    const double dock_z = defs.dock_z[t];
    const double span_x = defs.dock_span_x[t];
    const double span_z = defs.dock_span_z[t];
    if (span_z < 0) {
        // The disc is measured from the docking point here.
        if (std::sqrt(f.walker_x * f.walker_x + f.walker_z * f.walker_z) > span_x) {
            f.walker_x = kept_x;
            f.walker_z = kept_z;
        }
    } else {
        f.walker_x = std::fmin(std::fmax(f.walker_x, -dock_x - span_x), span_x - dock_x);
        f.walker_z = std::fmin(std::fmax(f.walker_z, -dock_z - span_z), span_z - dock_z);
    }
    docking.walk_trial[0] = docking.walk_reference[0] + f.walker_x;
    docking.walk_trial[1] = docking.walk_reference[1] + f.walker_y;
    docking.walk_trial[2] = docking.walk_reference[2] + f.walker_z;
    docking.standing_x = kNoStandingBox;
    position_test_walking(n, true);

    if (shift_held() && docking.standing_x < kNoStandingBox) {
        // Centre the object on the box under the trial point.
        objects.placement_target_dx = docking.standing_x - world.pixel_x[n];
        objects.placement_target_dz = docking.standing_z - world.pixel_z[n];
    } else {
        objects.placement_target_dx = f.walker_x + dock_x;
        objects.placement_target_dz = f.walker_z + dock_z;
    }
    objects.placement_target_dy = defs.dock_y[t] + (f.walker_y + f.climb_step) - kFloorWalkerY;

    world.object_host[k] = static_cast<int16_t>(n);
    if (m == 1) {
        // The pixel starts orbiting from its present angle; the orbit step
        // puts an angle off by half a turn (x < 0) right. A pixel on the axis
        // has no angle: it starts at 0.
        const double px = world.pixel_x[n];
        const double pz = world.pixel_z[n];
        world.pixel_orbit_angle[n] = (px == 0.0 && pz == 0.0) ? 0.0 : rounded_atan(pz / px);
        world.pixel_orbit_drive[n] = static_cast<uint8_t>(world.pixel_orbit_drive[n] + 1);
    }
    f.walker_x = kept_x;
    f.walker_z = kept_z;
    f.climb_step = 0;
    f.placement_flight = 1;
}

void drop_command() {
    FlightState& f = flight();
    const int m = f.selected_model;
    if (m == -1 || f.placement_flight) {
        return;
    }
    if (f.dock_progress != 0 && !f.walking) {
        return;
    }
    // With the table full (the copy rule can fill it while something is
    // carried) the model stays in the hands.
    if (world.object_count >= kMaxObjects) {
        return;
    }
    if (f.walking && !nearest_pixel_valid()) {
        return;
    }
    const int k = world.object_count;
    world.object_model[k] = static_cast<int16_t>(m);
    if (f.walking) {
        // A new resting object has not been copied yet.
        world.object_x[k] = 0;
        world.object_y[k] = 0;
        world.object_z[k] = 0;
        drop_walking(k, m);
    } else {
        double fx, fy, fz;
        forward_vector(world.viewer.pitch, world.viewer.yaw, &fx, &fy, &fz);
        world.object_host[k] = -1;
        world.object_x[k] = world.viewer.x + kCarryDistance * fx;
        world.object_y[k] = world.viewer.y + kCarryDistance * fy;
        world.object_z[k] = world.viewer.z + kCarryDistance * fz;
        world.object_dx[k] = f.velocity_x;
        world.object_dy[k] = f.velocity_y;
        world.object_dz[k] = f.velocity_z;
        if (caps_lock_on()) {
            world.object_dx[k] += kThrowSpeed * fx;
            world.object_dy[k] += kThrowSpeed * fy;
            world.object_dz[k] += kThrowSpeed * fz;
        }
    }
    f.selected_model = -1;
    world.object_count = static_cast<int16_t>(world.object_count + 1);
}

void placement_frame() {
    FlightState& f = flight();
    if (!f.placement_flight) {
        return;
    }
    if (world.object_count <= 0) {
        f.placement_flight = 0;
        return;
    }
    const int k = world.object_count - 1;
    const double ex = objects.placement_target_dx - world.object_dx[k];
    const double ey = objects.placement_target_dy - world.object_dy[k];
    const double ez = objects.placement_target_dz - world.object_dz[k];
    const double length = std::sqrt(ex * ex + ey * ey + ez * ez);
    world.object_dx[k] += ex / 5;
    world.object_dy[k] += ey / 5;
    world.object_dz[k] += ez / 5;
    if (length < kPlacementDone) {
        f.placement_flight = 0;
        world.object_dx[k] = objects.placement_target_dx;
        world.object_dy[k] = objects.placement_target_dy;
        world.object_dz[k] = objects.placement_target_dz;
    }
}

void free_objects_frame() {
    aim_camera(0);
    int k = 0;
    while (k < world.object_count) {
        if (world.object_host[k] != -1) {
            ++k;
            continue;
        }
        const double x = world.object_x[k];
        const double y = world.object_y[k];
        const double z = world.object_z[k];
        view.draw_origin[0] = x;
        view.draw_origin[1] = y;
        view.draw_origin[2] = z;
        draw_local_dot(0, 0, 0);
        const double r = std::sqrt(x * x + y * y + z * z);
        if (r < kOriginZoneRadius || r > kUniverseRadius) {
            // The same index holds the next object after a removal; a
            // refused removal (placement glide) moves on.
            if (!explode_object(k, kStrayExplosionRadius)) {
                ++k;
            }
            continue;
        }
        const double vx = x - world.viewer.x;
        const double vy = y - world.viewer.y;
        const double vz = z - world.viewer.z;
        if (std::sqrt(vx * vx + vy * vy + vz * vz) < kFreeObjectDrawRange) {
            draw_object_model(world.object_model[k]);
        }
        world.object_x[k] += world.object_dx[k];
        world.object_y[k] += world.object_dy[k];
        world.object_z[k] += world.object_dz[k];
        ++k;
    }
}

// Object i (model 0 or 2) on the nearest pixel p copies every object f
// resting on p after it that sits level with or above it and close to it,
// once: the copy is stacked one model height above f and marked.
static void copy_rule(int i, int p) {
    FlightState& fl = flight();
    for (int f = i + 1; f < world.object_count; ++f) {
        if (world.object_host[f] != p) {
            continue;
        }
        const double ddx = world.object_dx[i] - world.object_dx[f];
        const double ddy = world.object_dy[i] - world.object_dy[f];
        const double ddz = world.object_dz[i] - world.object_dz[f];
        if (!(ddy >= 0)) {
            continue;
        }
        const int mf = world.object_model[f];
        const double d = std::sqrt(ddx * ddx + ddy * ddy + ddz * ddz);
        if (!(d < lift_of(mf) + kCopyReach) || fl.placement_flight) {
            continue;
        }
        if (world.object_count < kMaxObjects && world.object_y[f] < kCopyMark) {
            const int c = world.object_count;
            world.object_model[c] = static_cast<int16_t>(mf);
            world.object_host[c] = static_cast<int16_t>(p);
            world.object_dx[c] = world.object_dx[f];
            world.object_dy[c] = world.object_dy[f] - lift_of(mf);
            world.object_dz[c] = world.object_dz[f];
            world.object_x[c] = 0;
            world.object_y[c] = kCopyMark;
            world.object_z[c] = 0;
            if (mf == 1) {
                world.pixel_orbit_drive[p] = static_cast<uint8_t>(world.pixel_orbit_drive[p] + 1);
            }
            world.object_count = static_cast<int16_t>(world.object_count + 1);
        }
        world.object_y[f] = kCopyMark;
    }
}

void draw_pixel_objects(int p) {
    if (p < 0 || p >= world.pixel_count) {
        return;
    }
    if (!(world.pixel_distance[p] <= kObjectDrawRange)) {
        return;
    }
    FlightState& f = flight();
    const bool nearest = p == f.nearest_pixel;
    for (int i = 0; i < world.object_count; ++i) {
        if (world.object_host[i] != p) {
            continue;
        }
        resting_point(i, &view.draw_origin[0], &view.draw_origin[1], &view.draw_origin[2]);
        const int m = world.object_model[i];
        if (nearest) {
            if (f.bomb_countdown != 0) {
                view.blast_countdown = static_cast<int8_t>(f.bomb_countdown);
            }
            if (m == 0 || m == 2) {
                copy_rule(i, p);
            }
        }
        draw_object_model(static_cast<int16_t>(m));
        view.blast_countdown = 0;
    }
}

void preview_frame() {
    FlightState& f = flight();
    const double d = measures.origin_distance;
    if (d < kPreviewZoneRadius && world.pixel_count < kMaxPixels && f.preview_type < 0 &&
        world.type_count > 0) {
        f.preview_type = static_cast<int16_t>(world.type_count - 1);
        const int q = world.pixel_count;
        world.pixel_type[q] = static_cast<uint16_t>(f.preview_type);
        world.pixel_orbit_angle[q] = 0;
        world.pixel_orbit_drive[q] = 0;
        // Its distance is measured from the next frame on; until then it is
        // where it is about to be put.
        world.pixel_distance[q] = static_cast<float>(kPreviewDistance);
        world.pixel_count = static_cast<int16_t>(q + 1);
    }
    if (f.preview_type < 0 || world.pixel_count <= 0) {
        return;
    }
    const int q = world.pixel_count - 1;
    viewer_ahead(kPreviewDistance, &world.pixel_x[q], &world.pixel_y[q], &world.pixel_z[q]);
    if (measures.speed < kPreviewReleaseSpeed && d > kPreviewZoneRadius && f.dock_progress == 0) {
        // Released: it stays where it is as an ordinary pixel.
        f.preview_type = -1;
    }
}

void reset_objects_state() {
    objects = ObjectsState{};
}
