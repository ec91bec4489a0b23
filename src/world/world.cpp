// The world tables and the only two ways entries leave them.
#include "world/world.h"

#include <cmath>
#include <cstring>

#include "render/view.h"

World world;
ViewerMeasures measures;

void set_viewer_position(double x, double y, double z) {
    world.viewer.x = x;
    world.viewer.y = y;
    world.viewer.z = z;
}

void set_viewer_angles(int16_t pitch, int16_t yaw) {
    world.viewer.pitch = pitch;
    world.viewer.yaw = yaw;
}

void aim_camera(int focal_bank) {
    const ViewerPose& v = world.viewer;
    view.camera = camera_basis(v.x, v.y, v.z, v.pitch, v.yaw, focal_bank);
}

double viewer_origin_distance() {
    const ViewerPose& v = world.viewer;
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

void measure_viewer() {
    const FlightState& f = world.flight;
    measures.speed = std::sqrt(f.velocity_x * f.velocity_x + f.velocity_y * f.velocity_y +
                               f.velocity_z * f.velocity_z);
    measures.origin_distance = viewer_origin_distance();
}

void remove_object(int k) {
    FlightState& f = world.flight;
    if (f.placement_flight != 0) {
        return;
    }
    if (k < 0 || k >= world.object_count) {
        return;
    }
    f.selected_model = world.object_model[k];
    // A walker only ever takes objects from the pixel he stands on, so the
    // drive of that pixel loses the object.
    if (f.walking != 0 && world.object_host[k] >= 0 && world.object_model[k] == 1 &&
        f.nearest_pixel < kMaxPixels) {
        world.pixel_orbit_drive[f.nearest_pixel]--;
    }
    // Later objects move down one place, so table order stays creation order.
    for (int i = k; i + 1 < world.object_count; ++i) {
        world.object_model[i] = world.object_model[i + 1];
        world.object_host[i] = world.object_host[i + 1];
        world.object_dx[i] = world.object_dx[i + 1];
        world.object_dy[i] = world.object_dy[i + 1];
        world.object_dz[i] = world.object_dz[i + 1];
        world.object_x[i] = world.object_x[i + 1];
        world.object_y[i] = world.object_y[i + 1];
        world.object_z[i] = world.object_z[i + 1];
    }
    world.object_count--;
}

void remove_pixel(int p) {
    if (p < 0 || p >= world.pixel_count) {
        return;
    }
    for (int i = 0; i < world.object_count; ++i) {
        if (world.object_host[i] > p) {
            world.object_host[i]--;
        }
    }
    for (int i = p; i + 1 < world.pixel_count; ++i) {
        world.pixel_type[i] = world.pixel_type[i + 1];
        world.pixel_orbit_drive[i] = world.pixel_orbit_drive[i + 1];
        world.pixel_distance[i] = world.pixel_distance[i + 1];
        world.pixel_orbit_angle[i] = world.pixel_orbit_angle[i + 1];
        world.pixel_x[i] = world.pixel_x[i + 1];
        world.pixel_y[i] = world.pixel_y[i + 1];
        world.pixel_z[i] = world.pixel_z[i + 1];
    }
    // The preview pixel is always the last one (a bomb may take it when it
    // is the only pixel left): once it is gone there is no preview, and the
    // origin zone makes a new one.
    if (world.flight.preview_type >= 0 && p == world.pixel_count - 1) {
        world.flight.preview_type = -1;
    }
    world.pixel_count--;
}

void forward_vector(int16_t pitch, int16_t yaw, double* fx, double* fy, double* fz) {
    const double sp = trig.sin[pitch];
    const double cp = trig.cos[pitch];
    const double sw = trig.sin[yaw];
    const double cw = trig.cos[yaw];
    *fx = -sw * cp;
    *fy = sp;
    *fz = cw * cp;
}

void reset_world_state() {
    std::memset(&world, 0, sizeof world);
    world.model_count = 3;
    world.flight.selected_model = -1;
    world.flight.grab_candidate = -1;
    world.flight.preview_type = -1;
    world.flight.carry_smoothing = 5;
    world.flight.mouse_look = 1;
    world.flight.view_options = 1;
    measures = ViewerMeasures{};
}
