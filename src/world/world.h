// The world: pixel and object tables, counts and the flight state.
#pragma once

#include <cstdint>

constexpr int kMaxPixels = 500;
constexpr int kMaxObjects = 500;
constexpr double kCopyMark = 1e11;

// Where the viewer stands and where it looks: kept with a situation, moved
// by flight, docking, walking, turns, the title's glide and the mouse look.
// Outside the world it is written only through set_viewer_position and
// set_viewer_angles; render sees it as the camera aim_camera makes of it.
struct ViewerPose {
    double x, y, z;
    int16_t pitch; // whole degrees 0..359 (360 once, after the title)
    int16_t yaw;
};

// Everything of the flight besides the pose, by concern. Fields are named
// where they are kept: a situation file writes them one by one in its own
// order (world/situation.cpp), so their order here is free.
struct FlightState {
    // Motion: the velocity added to the pose each frame, the thrust along
    // the heading and the turn rates of the arrow keys.
    double velocity_x, velocity_y, velocity_z;
    double thrust;
    int16_t pitch_rate, yaw_rate;
    // Automatic turns (spin, lead, back to the origin) and where they swing
    // the view; the mouse look is off while one runs and comes back after.
    uint8_t spin_turn, lead_turn, origin_turn;
    int16_t turn_target_pitch, turn_target_yaw;
    uint8_t saved_mouse_look;
    // The nearest pixel, and where it stood before this frame's orbit step.
    uint16_t nearest_pixel;
    double nearest_old_x, nearest_old_z;
    // Docking, undocking and boarding: the approach's progress up to
    // kDocked and its step, and the cockpit's frame angles.
    double dock_progress;
    double dock_step;
    uint8_t undocking;
    uint8_t boarding;
    int16_t cockpit_dec, cockpit_asc;
    // Walking on the nearest pixel: the walker's offset from the docking
    // point, that of the frame before, and a climb still to be made.
    uint8_t walking;
    double walker_x, walker_y, walker_z;
    double walker_prev_x, walker_prev_y, walker_prev_z;
    double climb_step;
    // Objects: the model carried (-1 none) and where, a grab asked for and
    // its candidate, the smoothing of the carry, a placement glide under
    // way, and the preview pixel's type in the origin zone (-1 none).
    int16_t selected_model;
    double carried_x, carried_y, carried_z;
    uint8_t carry_smoothing;
    uint8_t grab_request;
    int16_t grab_candidate;
    uint8_t placement_flight;
    int16_t preview_type;
    // A bomb's countdown (0 none) and the note editor's cursor.
    uint8_t bomb_countdown;
    int16_t note_cursor;
    // Switches of the keys.
    uint8_t mouse_look;
    uint8_t view_options; // kViewE, kHideCockpit, kObjectsObstruct, kHideMarks
};

// Bits of view_options, each toggled by its key.
constexpr uint8_t kViewE = 0x01;           // e: no effect; kept with a situation
constexpr uint8_t kHideCockpit = 0x02;     // x: no cockpit and display
constexpr uint8_t kObjectsObstruct = 0x04; // Tab: objects on the pixel block the walker
constexpr uint8_t kHideMarks = 0x08;       // i: no targeting marks

// The origin zone: within this distance of the world origin the spokes and
// the tint show, the catalogue and the pixel-type digits work.
constexpr double kOriginZoneRadius = 15000.0;

// dock_progress of a craft docked in its cockpit: the approach counts up to
// it, undocking counts down from it.
constexpr double kDocked = 23.0;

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
    ViewerPose viewer;
    FlightState flight;
};
extern World world;

// The viewer's speed (length of the velocity) and distance from the world
// origin, measured once per frame after the controls by measure_viewer. The
// cockpit, the catalogue and the preview pixel read them; the controls of a
// frame see those of the frame before.
struct ViewerMeasures {
    double speed;
    double origin_distance;
};
extern ViewerMeasures measures;

// Moves the viewer to (x, y, z), keeping where it looks.
void set_viewer_position(double x, double y, double z);
// Turns the viewer to pitch and yaw (whole degrees, 0..359), keeping where
// it stands.
void set_viewer_angles(int16_t pitch, int16_t yaw);
// Sets view.camera to the viewer's pose with the focal lengths of
// focal_bank (0 flight, 1 the magnified cockpit). Every world step that
// draws calls it before it draws, so that a pose changed since (by a step,
// a command or a test) is what the frame shows.
void aim_camera(int focal_bank);

// The viewer's distance from the world origin now.
double viewer_origin_distance();
// Sets both measures from the velocity and the viewer's position now.
void measure_viewer();

// Removes object k (0..object_count-1). Refused while a placement flight
// runs. Otherwise selected_model takes the object's model (the pick-up relies
// on this); while walking, a resting model-1 object takes one off the drive
// of the nearest pixel; later objects move down one place (all eight
// columns); object_count - 1.
void remove_object(int k);
// Removes pixel p (0..pixel_count-1); the caller has removed its objects
// already. Hosts above p are lowered by one, later pixels move down one place
// (type, drive, distance, orbit angle, x, y, z); pixel_count - 1. Removing
// the preview pixel (the last one) ends the preview: preview_type -1.
void remove_pixel(int p);

// Unit forward vector (-sin w cos p, sin p, cos w cos p) for pitch p and yaw
// w in whole degrees 0..360, read from the trig tables.
void forward_vector(int16_t pitch, int16_t yaw, double* fx, double* fy, double* fz);

// Start values: everything 0 except model_count 3, selected_model,
// grab_candidate and preview_type -1, carry_smoothing 5, mouse_look 1 and
// view_options 1.
void reset_world_state();
