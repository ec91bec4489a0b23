// The SPIN, LEAD and ORIG turn commands: a command picks the target angles,
// turn_frame swings the view toward them by at most 5 degrees per frame.
#include "world/turns.h"

#include "platform/platform.h"
#include "render/view.h"
#include "world/world.h"

#include <cmath>

constexpr double kSearchRadius = 100.0;
constexpr double kSearchStart = 1e9;
constexpr double kOriginDivisor = 1.001;
constexpr int kTurnRateLimit = 5;
// A target point nearer to the viewer than this on every axis is moved out
// along its direction to the search radius before the search.
constexpr double kShortOffset = 1.0;

bool turn_under_way() {
    const FlightState& f = world.flight;
    return f.spin_turn || f.lead_turn || f.origin_turn;
}

static bool turn_allowed() {
    const FlightState& f = world.flight;
    return !f.walking && f.dock_progress == 0.0 && !turn_under_way();
}

static double squared_distance_to(double px, double py, double pz, int16_t pitch, int16_t yaw) {
    double fx, fy, fz;
    forward_vector(pitch, yaw, &fx, &fy, &fz);
    const double dx = px - (world.viewer.x + kSearchRadius * fx);
    const double dy = py - (world.viewer.y + kSearchRadius * fy);
    const double dz = pz - (world.viewer.z + kSearchRadius * fz);
    return dx * dx + dy * dy + dz * dz;
}

// Chooses turn_target_yaw, then turn_target_pitch, as the whole degrees
// whose forward point at radius 100 lies nearest to P; of equal distances
// the lowest angle wins. Then switches the mouse look off for the turn.
static void start_turn(double px, double py, double pz) {
    FlightState& f = world.flight;
    const double ox = px - world.viewer.x;
    const double oy = py - world.viewer.y;
    const double oz = pz - world.viewer.z;
    if (ox == 0.0 && oy == 0.0 && oz == 0.0) {
        // P is the viewer itself: there is no direction to find (every
        // candidate lies at the same distance), so keep the current one.
        f.turn_target_pitch = world.viewer.pitch;
        f.turn_target_yaw = world.viewer.yaw;
    } else {
        if (std::fabs(ox) < kShortOffset && std::fabs(oy) < kShortOffset &&
            std::fabs(oz) < kShortOffset) {
            // A point this near the viewer (a slow drift, a viewer close to
            // the origin) still has a direction, but the squared distances
            // of the candidates to it differ by at most 200 times its
            // offset, less than the rounding that the float trig tables
            // leave in them (about 1e-3). The point in the same direction at
            // the search radius has the same nearest candidate, told apart
            // clearly. The offset is divided by its largest component first,
            // so that even the tiniest one keeps its direction.
            const double m = std::fmax(std::fabs(ox), std::fmax(std::fabs(oy), std::fabs(oz)));
            const double ux = ox / m;
            const double uy = oy / m;
            const double uz = oz / m;
            const double k = kSearchRadius / std::sqrt(ux * ux + uy * uy + uz * uz);
            px = world.viewer.x + k * ux;
            py = world.viewer.y + k * uy;
            pz = world.viewer.z + k * uz;
        }
        double best = kSearchStart;
        for (int16_t j = 0; j < 360; ++j) {
            const double d = squared_distance_to(px, py, pz, world.viewer.pitch, j);
            if (d < best) {
                best = d;
                f.turn_target_yaw = j;
            }
        }
        best = kSearchStart;
        for (int16_t i = 0; i < 360; ++i) {
            const double d = squared_distance_to(px, py, pz, i, f.turn_target_yaw);
            if (d < best) {
                best = d;
                f.turn_target_pitch = i;
            }
        }
    }
    f.saved_mouse_look = f.mouse_look;
    f.mouse_look = 0;
}

void spin_command() {
    if (!turn_allowed()) {
        return;
    }
    double fx, fy, fz;
    forward_vector(world.viewer.pitch, world.viewer.yaw, &fx, &fy, &fz);
    start_turn(world.viewer.x - kSearchRadius * fx, world.viewer.y - kSearchRadius * fy,
               world.viewer.z - kSearchRadius * fz);
    world.flight.spin_turn = 1;
}

void lead_command() {
    if (!turn_allowed()) {
        return;
    }
    const FlightState& f = world.flight;
    start_turn(world.viewer.x + f.velocity_x, world.viewer.y + f.velocity_y,
               world.viewer.z + f.velocity_z);
    world.flight.lead_turn = 1;
}

void origin_command() {
    if (!turn_allowed()) {
        return;
    }
    start_turn(world.viewer.x / kOriginDivisor, world.viewer.y / kOriginDivisor,
               world.viewer.z / kOriginDivisor);
    world.flight.origin_turn = 1;
}

static int16_t limited_rate(int difference) {
    if (difference > kTurnRateLimit) {
        return kTurnRateLimit;
    }
    if (difference < -kTurnRateLimit) {
        return -kTurnRateLimit;
    }
    return static_cast<int16_t>(difference);
}

void turn_frame() {
    FlightState& f = world.flight;
    if (!turn_under_way()) {
        return;
    }
    // No wrap-around: a turn from 350 to 10 goes the long way through 180.
    f.pitch_rate = limited_rate(f.turn_target_pitch - world.viewer.pitch);
    world.viewer.pitch = static_cast<int16_t>(world.viewer.pitch + f.pitch_rate);
    f.yaw_rate = limited_rate(f.turn_target_yaw - world.viewer.yaw);
    world.viewer.yaw = static_cast<int16_t>(world.viewer.yaw + f.yaw_rate);
    if (world.viewer.pitch == f.turn_target_pitch && world.viewer.yaw == f.turn_target_yaw) {
        f.mouse_look = f.saved_mouse_look;
        mouse.look_x = static_cast<int16_t>(5 * world.viewer.yaw);
        mouse.look_y = static_cast<int16_t>(5 * world.viewer.pitch);
        if (f.origin_turn && f.preview_type >= 0 && world.pixel_count > 0) {
            f.preview_type = static_cast<int16_t>(f.preview_type - 1);
            if (f.preview_type < 0) {
                f.preview_type = static_cast<int16_t>(world.type_count - 1);
            }
            world.pixel_type[world.pixel_count - 1] = static_cast<uint16_t>(f.preview_type);
        }
        f.spin_turn = 0;
        f.lead_turn = 0;
        f.origin_turn = 0;
    }
    // The rates never carry a turn into the next frame's angle step.
    f.pitch_rate = 0;
    f.yaw_rate = 0;
}
