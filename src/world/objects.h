// Object handling and new pixels: the catalogue near the origin, picking up,
// carrying and dropping objects, the placement glide, free objects, the
// copying of objects stacked on models 0 and 2, and the preview pixel.
#pragma once

#include <cstdint>

// The preview zone (the origin zone is in world.h).
constexpr double kPreviewZoneRadius = 500.0;
// Free objects beyond this distance from the origin are destroyed.
constexpr double kUniverseRadius = 333333330.0;
// A free object can be picked up from within this distance.
constexpr double kFlightPickUpRange = 500.0;
// While walking, the object nearest to the probe point within this range.
constexpr double kWalkingPickUpRange = 40.0;
// Objects lighter than this can be lifted without Caps Lock.
constexpr float kLiftableMass = 100.0f;
// Carried and dropped objects sit this far in front of the eyes.
constexpr double kCarryDistance = 9.0;
// A Caps Lock drop in flight throws the object this much faster along the view.
constexpr double kThrowSpeed = 5.0;
// Pixels have their objects drawn within this distance; free objects have
// their model drawn within this distance of the viewer.
constexpr double kObjectDrawRange = 4000.0;
constexpr double kFreeObjectDrawRange = 1000.0;
// The preview pixel floats this far ahead of the viewer.
constexpr double kPreviewDistance = 1000.0;
// The preview pixel is released below this speed.
constexpr double kPreviewReleaseSpeed = 2.0;
// Explosion radius of a free object leaving the allowed region.
constexpr double kStrayExplosionRadius = 10000.0;

struct ObjectsState {
    // Resting offset that the object of a walking drop glides to.
    double placement_target_dx, placement_target_dy, placement_target_dz;
};
extern ObjectsState objects;

// PgUp: with empty hands, asks to pick up the
// nearest object outside the origin zone or takes the highest model from
// the catalogue inside it; with a model chosen, steps the choice down (and
// wraps) inside the origin zone.
void page_up_command();
// A digit key d (0..9) in the origin zone: chooses model d * model_count / 10
// when one is chosen, and with Caps Lock the preview pixel's type.
void digit_command(int d);
// PgDn: drops an object of the chosen model onto the pixel (walking) or
// into space (free flight). Does nothing while docking or docked in the
// cockpit, during a placement glide, or when the object table is full (the
// model then stays in the hands).
void drop_command();
// Called in free flight when a pick-up was asked for: the free object
// nearest to the viewer within 500 units goes into grab_candidate.
void flight_pick_up_search();
// Called by the walking position test when a pick-up was asked for: the
// object of the nearest pixel nearest to the probe point in front of the
// walker within 40 units (light ones only, any with Caps Lock).
void walking_pick_up_search();
// After the searches: takes grab_candidate into the hands; clears the request.
void pick_up_frame();
// While a model is chosen: moves the carried object toward the point in
// front of the eyes and draws it (or puts the eye into a docked lens).
void carry_frame();
// Creates the preview pixel near the origin, keeps it ahead of the viewer
// and releases it as an ordinary pixel.
void preview_frame();
// After the pixels: dots and models of free objects, their drift, and the
// explosion of those that stray into the origin zone or out of the universe.
void free_objects_frame();
// While a placement glide runs: moves the last object a fifth of the way
// to its resting place each frame.
void placement_frame();
// Called right after pixel p is drawn: draws the objects resting on it (and
// on the nearest pixel runs the bomb displacement and the copy rule).
void draw_pixel_objects(int p);

void reset_objects_state();
