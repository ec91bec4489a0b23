// The world: pixel and object tables, counts and the flight state.
#pragma once

#include <cstdint>

constexpr int kMaxPixels = 500;
constexpr int kMaxObjects = 500;
constexpr double kCopyMark = 1e11;

struct FlightState {
    double velocity_x, velocity_y, velocity_z;
    double thrust;
    int16_t pitch_rate, yaw_rate;
    double dock_progress;
    double dock_step;
    uint8_t undocking;
    uint8_t boarding;
    uint8_t walking;
    uint16_t nearest_pixel;
    double nearest_old_x, nearest_old_z;
    int16_t selected_model;
    uint8_t grab_request;
    int16_t grab_candidate;
    uint8_t spin_turn, lead_turn, origin_turn;
    int16_t turn_target_pitch, turn_target_yaw;
    uint8_t saved_mouse_look;
    int16_t preview_type;
    double walker_x, walker_y, walker_z;
    double walker_prev_x, walker_prev_y, walker_prev_z;
    double climb_step;
    int16_t cockpit_dec, cockpit_asc;
    double carried_x, carried_y, carried_z;
    uint8_t carry_smoothing;
    uint8_t placement_flight;
    uint8_t bomb_countdown;
    int16_t note_cursor;
    uint8_t mouse_look;
    uint8_t view_options;
};

struct World {
    // Pixel table.
    uint16_t pixel_type[kMaxPixels];
    double pixel_x[kMaxPixels];
    double pixel_y[kMaxPixels];
    double pixel_z[kMaxPixels];
    float pixel_distance[kMaxPixels];
    double pixel_orbit_angle[kMaxPixels];
    uint8_t pixel_orbit_drive[1000];
    // Object table.
    int16_t object_model[kMaxObjects];
    int16_t object_host[kMaxObjects];
    double object_dx[kMaxObjects];
    double object_dy[kMaxObjects];
    double object_dz[kMaxObjects];
    double object_x[kMaxObjects];
    double object_y[kMaxObjects];
    double object_z[kMaxObjects];
    // Counts.
    int16_t pixel_count;
    int16_t object_count;
    int16_t objects_requested;
    int16_t type_count;
    int16_t model_count;
    FlightState flight;
};
extern World world;

// Removes object k (refused during a placement flight): selected_model takes
// its model; later objects move down one place.
void remove_object(int k);
// Removes pixel p (its objects are gone already): later hosts and pixels move
// down one place.
void remove_pixel(int p);

// Forward vector for pitch p and yaw w (degrees, from the trig tables).
void forward_vector(int16_t pitch, int16_t yaw, double* fx, double* fy, double* fz);

void reset_world_state();
