// Flight: view angles, thrust, pixel orbits, distances and the nearest pixel.
#include "world/flight.h"

#include <cmath>

#include "base/rounded_math.h"
#include "render/view.h"
#include "world/docking.h"
#include "world/world.h"

// Half a turn, with the precision the orbit correction has always used.
static constexpr double kHalfTurn = 3.141592654;

// One wrap step: a rate never exceeds a turn, so one correction suffices.
static int16_t wrap_angle_once(int angle) {
    if (angle < 0) {
        angle += 360;
    }
    if (angle > 359) {
        angle -= 360;
    }
    return static_cast<int16_t>(angle);
}

// Thrust and turns are ignored while the craft docks, sits docked or undocks,
// unless the pilot is out walking.
static bool controls_locked() {
    return world.flight.dock_progress != 0 && world.flight.walking == 0;
}

void advance_flight() {
    FlightState& f = world.flight;
    world.viewer.pitch = wrap_angle_once(world.viewer.pitch + f.pitch_rate);
    world.viewer.yaw = wrap_angle_once(world.viewer.yaw + f.yaw_rate);

    const double a = f.thrust * kThrustFactor;
    const double sin_yaw = trig.sin[world.viewer.yaw];
    const double cos_yaw = trig.cos[world.viewer.yaw];
    const double sin_pitch = trig.sin[world.viewer.pitch];
    const double cos_pitch = trig.cos[world.viewer.pitch];
    f.velocity_x = f.velocity_x - sin_yaw * a * cos_pitch;
    f.velocity_z = f.velocity_z + cos_yaw * a * cos_pitch;
    f.velocity_y = f.velocity_y + sin_pitch * a;
    world.viewer.x += f.velocity_x;
    world.viewer.y += f.velocity_y;
    world.viewer.z += f.velocity_z;
}

void orbit_pixels() {
    FlightState& f = world.flight;
    if (f.nearest_pixel < kMaxPixels) {
        f.nearest_old_x = world.pixel_x[f.nearest_pixel];
        f.nearest_old_z = world.pixel_z[f.nearest_pixel];
    }
    for (int i = 0; i < world.pixel_count; ++i) {
        if (world.pixel_orbit_drive[i] == 0) {
            continue;
        }
        const double x0 = world.pixel_x[i];
        const double z0 = world.pixel_z[i];
        const double r = std::sqrt(x0 * x0 + z0 * z0);
        if (r == 0.0) {
            // A pixel on the vertical axis has no circle to move on: it stays.
            continue;
        }
        double& angle = world.pixel_orbit_angle[i];
        angle -= world.pixel_orbit_drive[i] * (kOrbitConstant / r);
        double x = rounded_cos(angle) * r;
        double z = rounded_sin(angle) * r;
        // An angle taken from the arctangent of z / x is half a turn off when
        // x < 0, and a fresh angle of 0 puts every pixel on the +x side: a
        // jump of more than half the radius puts the pixel back on its side.
        if (std::sqrt((x - x0) * (x - x0) + (z - z0) * (z - z0)) > r / 2.0) {
            angle += kHalfTurn;
            x = rounded_cos(angle) * r;
            z = rounded_sin(angle) * r;
        }
        world.pixel_x[i] = x;
        world.pixel_z[i] = z;
    }
}

void update_pixel_distances() {
    for (int i = 0; i < world.pixel_count; ++i) {
        const double dx = world.pixel_x[i] - world.viewer.x;
        const double dy = world.pixel_y[i] - world.viewer.y;
        const double dz = world.pixel_z[i] - world.viewer.z;
        world.pixel_distance[i] = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
    }
}

void find_nearest_pixel() {
    FlightState& f = world.flight;
    if (f.dock_progress != 0 || f.bomb_countdown != 0) {
        return;
    }
    f.nearest_pixel = 0;
    for (int j = 0; j < world.pixel_count; ++j) {
        if (world.pixel_distance[f.nearest_pixel] > world.pixel_distance[j]) {
            // The preview pixel is always the last one and never the nearest.
            if (f.preview_type >= 0 && j == world.pixel_count - 1) {
                break;
            }
            f.nearest_pixel = static_cast<uint16_t>(j);
        }
    }
}

void forward_command() {
    FlightState& f = world.flight;
    if (f.walking != 0) {
        walking_step(4.0);
        return;
    }
    if (controls_locked()) {
        return;
    }
    f.thrust = 2.0 * f.thrust + 1.0;
    if (f.thrust > kThrustCeiling) {
        f.thrust = kThrustCeiling;
    }
}

void back_command() {
    FlightState& f = world.flight;
    if (f.walking != 0) {
        walking_step(-4.0);
        return;
    }
    if (controls_locked()) {
        return;
    }
    f.thrust = 0.0;
}

static int16_t stepped_rate(int16_t rate, int d) {
    int r = rate + d;
    if (r > 3) {
        r = 3;
    }
    if (r < -3) {
        r = -3;
    }
    return static_cast<int16_t>(r);
}

void pitch_step(int d) {
    if (controls_locked()) {
        return;
    }
    world.flight.pitch_rate = stepped_rate(world.flight.pitch_rate, d);
}

void yaw_step(int d) {
    if (controls_locked()) {
        return;
    }
    world.flight.yaw_rate = stepped_rate(world.flight.yaw_rate, d);
}
