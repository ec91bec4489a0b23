// Explosions, bombs and pixel destruction.
#include "world/explosions.h"

#include "base/random.h"
#include "deflang/compiler.h"
#include "platform/platform.h"
#include "render/glow.h"
#include "render/view.h"
#include "world/model_roles.h"
#include "world/objects.h"
#include "world/world.h"

#include <cmath>
#include <cstring>

// The burst's longitudes j = 0, 18, ..., 162 and latitudes i = 36, ..., 162.
constexpr int kLongitudes = 10;
constexpr int kLatitudes = 8;
constexpr int kAngleStep = 18;
constexpr int kFirstLatitude = 36;
// Bursts of the objects of a destroyed pixel: (10 + r) x lift + 50 with r
// drawn from 0..9.
constexpr int kBurstRandomRange = 10;
constexpr double kBurstBase = 10.0;
constexpr double kBurstMargin = 50.0;

void burst_diameter(int n, double radius, double ends[6]) {
    const int j = (n / kLatitudes) * kAngleStep;
    const int i = kFirstLatitude + (n % kLatitudes) * kAngleStep;
    const double a = trig.cos[i] * radius;
    const double s = trig.sin[i] * radius;
    const double f = trig.cos[j] * s;
    const double d = trig.sin[j] * s;
    ends[0] = -f;
    ends[1] = -a;
    ends[2] = d;
    ends[3] = f;
    ends[4] = a;
    ends[5] = -d;
}

bool explode_object(int k, double radius) {
    aim_camera(0);
    if (k < 0 || k >= world.object_count) {
        return false;
    }
    const double x = world.object_x[k];
    const double y = world.object_y[k];
    const double z = world.object_z[k];
    static_assert(kLongitudes * kLatitudes == kBurstDiameters, "burst layout");
    for (int n = 0; n < kBurstDiameters; ++n) {
        double e[6];
        burst_diameter(n, radius, e);
        draw_line_3d(x + e[0], y + e[1], z + e[2], x + e[3], y + e[4], z + e[5]);
    }
    const int16_t kept = world.flight.selected_model;
    const int16_t before = world.object_count;
    remove_object(k);
    world.flight.selected_model = kept;
    return world.object_count < before;
}

static bool is_bomb(int k) {
    const int m = world.object_model[k];
    if (m < 0 || m >= kModels) {
        return false;
    }
    return name_has_role(defs.associated_name[kFirstModelSlot + m], kBombRole);
}

// The first free bomb within range of the nearest pixel goes off and starts
// the countdown; at most one a frame.
static void look_for_bomb() {
    FlightState& f = world.flight;
    if (f.dock_progress != 0 || f.nearest_pixel >= world.pixel_count) {
        return;
    }
    const int p = f.nearest_pixel;
    for (int k = 0; k < world.object_count; ++k) {
        if (world.object_host[k] != -1 || !is_bomb(k)) {
            continue;
        }
        const double dx = world.object_x[k] - world.pixel_x[p];
        const double dy = world.object_y[k] - world.pixel_y[p];
        const double dz = world.object_z[k] - world.pixel_z[p];
        if (std::sqrt(dx * dx + dy * dy + dz * dz) < kBombRange) {
            f.bomb_countdown = kBombCountdown;
            explode_object(k, kBombBurstRadius);
            return;
        }
    }
}

// The end of the countdown: every object resting on p bursts on the visible
// screen for one clock tick, then p leaves the tables.
static void destroy_pixel(int p) {
    FlightState& f = world.flight;
    view.blast_countdown = 0;
    if (f.placement_flight) {
        // A glide can only be onto this pixel: it ends at once where it was
        // going, so that the gliding object is not refused its removal.
        const int g = world.object_count - 1;
        if (g >= 0) {
            world.object_dx[g] = objects.placement_target_dx;
            world.object_dy[g] = objects.placement_target_dy;
            world.object_dz[g] = objects.placement_target_dz;
        }
        f.placement_flight = 0;
    }
    int k = 0;
    while (k < world.object_count) {
        if (world.object_host[k] != p) {
            ++k;
            continue;
        }
        world.object_x[k] = world.pixel_x[p] + world.object_dx[k];
        world.object_y[k] = world.pixel_y[p] + world.object_dy[k];
        world.object_z[k] = world.pixel_z[p] + world.object_dz[k];
        const int m = world.object_model[k];
        const double lift = (m >= 0 && m < kModels) ? defs.model_lift[m] : 0.0;
        const int r = next_random() * kBurstRandomRange / 32768;
        frame.draw_target = frame.screen_image;
        const bool removed = explode_object(k, (kBurstBase + r) * lift + kBurstMargin);
        wait_tick_change(clock_ticks());
        frame.draw_target = frame.offscreen_image;
        present_frame();
        if (!removed) {
            ++k;
        }
    }
    remove_pixel(p);
}

void bomb_frame() {
    FlightState& f = world.flight;
    if (f.bomb_countdown == 0) {
        look_for_bomb();
        return;
    }
    f.bomb_countdown = static_cast<uint8_t>(f.bomb_countdown - 1);
    if (f.bomb_countdown != 0) {
        return;
    }
    // With no pixel left to destroy (the nearest pixel is no longer in the
    // table) the countdown just ends.
    if (f.nearest_pixel < world.pixel_count) {
        destroy_pixel(f.nearest_pixel);
    }
}
