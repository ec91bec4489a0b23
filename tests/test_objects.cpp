// Object handling: the catalogue near the origin, picking up in flight and
// while walking, carrying, dropping (free, onto a pixel, refused), the
// placement glide, free objects, the copy rule and the preview pixel.
#include "app/program/main_loop.h"
#include "app/program/program.h"
#include "app/program/startup.h"
#include "deflang/compiler.h"
#include "platform/keycodes.h"
#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"
#include "platform/session.h"
#include "render/view.h"
#include "support/test_support.h"
#include "world/docking.h"
#include "world/flight.h"
#include "world/frame_steps.h"
#include "world/objects.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using testing_support::fixture;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

// Models of tests/data/objects/PIXELS.DEF.
constexpr int16_t kLensModel = 7;
// This is also the highest index of the nine fixture models, so the first PgUp in the scenario
// below chooses it.
constexpr int16_t kHeavyModel = 8;

// The world, flight, view and measures are globals that outlive a test, so each test calls this
// before it sets anything. The tests then count on empty tables: the first add_pixel or add_free
// after it returns index 0.
void start() {
    scripted::reset();
    reset_session();
    reset_program_state();
    build_trig_tables();
    // This is beyond the 15000 limit of the origin zone, so PgUp with empty hands asks for a
    // pick-up here instead of opening the catalogue.
    measures.origin_distance = 100000.0; // far from the origin unless a test says so
}

// The fixture universe, compiled: two pixel types and models 3 to 8.
void load_fixture_definitions() {
    // The file is written under a relative name, so each caller has a TempDir in place before it
    // calls this.
    write_file("PIXELS.DEF", fixture("objects/PIXELS.DEF"));
    // Both counts are set before compiling because they are passed on to it. The 9 includes the
    // built-in models 0 to 2.
    world.type_count = 2;
    world.model_count = 9;
    compile_all_definitions(world.type_count, world.model_count);
    defs.cache_count = 0;
}

// Appends a pixel and returns its index; nothing checks for a full table. The distance is stored
// as given and not worked out from the viewer, so a test that depends on it must pass a fitting
// value. The default of 100 lies within the 4000 that the copy rule allows.
int add_pixel(uint16_t type, double x, double y, double z, float distance = 100.0f) {
    const int p = world.pixel_count++;
    world.pixel_type[p] = type;
    world.pixel_x[p] = x;
    world.pixel_y[p] = y;
    world.pixel_z[p] = z;
    world.pixel_distance[p] = distance;
    return p;
}

// A host of -1 marks a free object. For such an object x, y, z is its place in the world and dx,
// dy, dz is the distance it drifts in a frame.
int add_free(int16_t model, double x, double y, double z, double dx = 0, double dy = 0,
             double dz = 0) {
    const int k = world.object_count++;
    world.object_model[k] = model;
    world.object_host[k] = -1;
    world.object_x[k] = x;
    world.object_y[k] = y;
    world.object_z[k] = z;
    world.object_dx[k] = dx;
    world.object_dy[k] = dy;
    world.object_dz[k] = dz;
    return k;
}

// For an object on a pixel, dx, dy, dz is its offset from the host and not a speed, so the same
// fields mean something else than in add_free.
int add_resting(int16_t model, int host, double dx, double dy, double dz) {
    const int k = world.object_count++;
    world.object_model[k] = model;
    world.object_host[k] = static_cast<int16_t>(host);
    world.object_dx[k] = dx;
    world.object_dy[k] = dy;
    world.object_dz[k] = dz;
    // A resting object's place does not come from these fields, but object_y doubles as the copy
    // mark: 1e11 means already copied. Zero leaves the object open to the copy rule.
    world.object_x[k] = 0;
    world.object_y[k] = 0;
    world.object_z[k] = 0;
    return k;
}

// Angles are in degrees, and yaw 90 looks along -x. The stored distances in measures and
// world.pixel_distance are not brought up to date, so tests that depend on them set them as well.
void place_viewer(double x, double y, double z, int16_t pitch = 0, int16_t yaw = 0) {
    world.viewer.x = x;
    world.viewer.y = y;
    world.viewer.z = z;
    world.viewer.pitch = pitch;
    world.viewer.yaw = yaw;
}

// Docked on pixel n and walking: the cockpit eye over the docking point,
// raised for walking, the walker on the floor at (wx, wz).
void walk_on(int n, double wx, double wz) {
    // Neither the viewer nor docking.walk_trial is set here; a test that needs them must set them
    // itself.
    FlightState& f = world.flight;
    // 23 is the value at which docking is complete; the docking scenario waits for exactly this
    // number.
    f.dock_progress = 23;
    f.walking = 1;
    f.nearest_pixel = static_cast<uint16_t>(n);
    // With the old position equal to the present one, the pixel counts as not having moved in this
    // frame, and a carried object gets no extra shift.
    f.nearest_old_x = world.pixel_x[n];
    f.nearest_old_z = world.pixel_z[n];
    const int t = world.pixel_type[n];
    // The walker's coordinates are relative to this point. For type 0 on a pixel at y 0 the
    // docking point is at -20, so the height is -20 - 16 - 36 = -72, and the walker's 7 below puts
    // his eye at -65. Smaller y is higher.
    docking.walk_reference[0] = world.pixel_x[n] + defs.dock_x[t];
    docking.walk_reference[1] = world.pixel_y[n] + defs.dock_y[t] - 16 - 36;
    docking.walk_reference[2] = world.pixel_z[n] + defs.dock_z[t];
    // Present and previous positions agree, so no step is under way when the test begins.
    f.walker_x = f.walker_prev_x = wx;
    f.walker_y = f.walker_prev_y = 7;
    f.walker_z = f.walker_prev_z = wz;
}

} // namespace

// The limit of 15000 is not the same for both hands: with empty hands exactly 15000 still opens
// the catalogue, while a chosen model steps down only below 15000. A full table of 500 objects
// blocks the first choice.
TEST(Catalogue, PageUpChoosesPicksOrSteps) {
    struct Row {
        const char* name;
        double origin_distance;
        int16_t selected;
        int16_t objects;
        int16_t want_selected;
        uint8_t want_grab;
    };
    static const Row rows[] = {
        {"empty hands near the origin: highest model", 100, -1, 0, 12, 0},
        {"empty hands at exactly 15000: still the catalogue", 15000, -1, 0, 12, 0},
        {"empty hands with a full table: nothing", 100, -1, 500, -1, 0},
        {"empty hands far out: a pick-up request", 15000.5, -1, 0, -1, 1},
        {"a model chosen steps down", 100, 7, 0, 6, 0},
        {"model 0 wraps to the highest", 100, 0, 0, 12, 0},
        {"a model chosen at exactly 15000: nothing", 15000, 7, 0, 7, 0},
        {"a model chosen far out: nothing", 20000, 7, 0, 7, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        world.model_count = 13;
        // Only the count is raised; the entries themselves stay unfilled, since the command
        // changes the choice or the request and not the table.
        world.object_count = row.objects;
        measures.origin_distance = row.origin_distance;
        world.flight.selected_model = row.selected;
        page_up_command();
        EXPECT_EQ(world.flight.selected_model, row.want_selected);
        EXPECT_EQ(world.flight.grab_request, row.want_grab);
    }
}

// Fourteen presses in all: the first gives 12, twelve more count down from 11 to 0, and the last
// wraps round to 12.
TEST(Catalogue, RepeatedPageUpCountsDownAndWraps) {
    start();
    world.model_count = 13;
    measures.origin_distance = 0;
    page_up_command();
    EXPECT_EQ(world.flight.selected_model, 12);
    for (int expected = 11; expected >= 0; --expected) {
        page_up_command();
        EXPECT_EQ(world.flight.selected_model, expected);
    }
    page_up_command();
    EXPECT_EQ(world.flight.selected_model, 12);
}

// The expected choices are digit times count divided by 10, rounded down: 9 x 13 / 10 = 11, 5 x 13
// / 10 = 6 and 9 x 250 / 10 = 225. The result therefore stays below the count for digits 0 to 9.
// Unlike PgUp with empty hands, the digits already do nothing at exactly 15000.
TEST(Catalogue, DigitsChooseModelAndPreviewType) {
    struct Row {
        const char* name;
        int digit;
        double origin_distance;
        int16_t selected;
        bool caps;
        bool preview;
        int16_t want_selected;
        int16_t want_preview; // -1: no preview pixel
    };
    static const Row rows[] = {
        {"digit 9 of 13 models", 9, 100, 3, false, false, 11, -1},
        {"digit 5 of 13 models", 5, 100, 3, false, false, 6, -1},
        {"digit 0", 0, 100, 3, false, false, 0, -1},
        {"no model chosen stays so", 9, 100, -1, false, false, -1, -1},
        {"outside the origin zone", 9, 15000, 3, false, false, 3, -1},
        {"caps lock: preview type 9 of 250", 9, 100, 3, true, true, 11, 225},
        {"caps lock: preview type 0", 0, 100, -1, true, true, -1, 0},
        {"without caps lock the preview keeps its type", 9, 100, -1, false, true, -1, 249},
        {"caps lock without a preview pixel", 9, 100, 3, true, false, 11, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        world.model_count = 13;
        world.type_count = 250;
        measures.origin_distance = row.origin_distance;
        world.flight.selected_model = row.selected;
        set_keyboard_flags(row.caps ? kCapsLock : 0);
        // An ordinary pixel takes index 0, so that the preview pixel gets index 1 as the last in
        // the table. The check at the end shows that the ordinary one keeps its type.
        add_pixel(0, 0, 0, 0);
        if (row.preview) {
            // The preview is held in two places, the flight state and the type of the last pixel,
            // and a digit must change both together.
            world.flight.preview_type = 249;
            add_pixel(249, 0, 0, 1000);
        }
        digit_command(row.digit);
        EXPECT_EQ(world.flight.selected_model, row.want_selected);
        EXPECT_EQ(world.flight.preview_type, row.want_preview);
        if (row.preview) {
            EXPECT_EQ(world.pixel_type[1], row.want_preview);
        }
        EXPECT_EQ(world.pixel_type[0], 0);
    }
}

// The range is strict, so 499 is taken and 500 is not. At equal distances the later entry wins: of
// 300, 300 and 400 the choice is index 1.
TEST(PickUp, InFlightTheNearestFreeObjectWithin500) {
    struct Row {
        const char* name;
        double distances[3]; // along +z from the viewer; 0 ends the list
        int resting_at;      // index made a resting object, -1 none
        int want;
    };
    static const Row rows[] = {
        {"one at 499", {499, 0, 0}, -1, 0},
        {"one at exactly 500", {500, 0, 0}, -1, -1},
        {"the nearer of two", {300, 200, 0}, -1, 1},
        {"equal distances: the highest index", {300, 300, 400}, -1, 1},
        {"resting objects are not taken in flight", {100, 250, 0}, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        // The viewer stands away from the origin, so a distance measured from the origin by
        // mistake would give other results.
        place_viewer(5000, -300, 7000);
        // Gives the host index 0, used by the last row, a pixel that exists.
        add_pixel(0, 9000, 0, 0);
        for (double d : row.distances) {
            if (d > 0) {
                add_free(3, 5000, -300, 7000 + d);
            }
        }
        // Only the host changes. The object keeps its place 100 units ahead and would win if it
        // still counted as free.
        if (row.resting_at >= 0) {
            world.object_host[row.resting_at] = 0;
        }
        world.flight.grab_request = 1;
        flight_pick_up_search();
        EXPECT_EQ(world.flight.grab_candidate, row.want);
    }
}

// Picking up takes two steps: the search leaves an index in grab_candidate, and pick_up_frame
// moves that object into the hands, closes the gap in the table and clears the request. Here the
// distances are 100, 50 and 400, so index 1 goes and the entry after it moves down.
TEST(PickUp, PickUpFrameTakesTheCandidateIntoTheHands) {
    start();
    place_viewer(0, 0, 20000);
    add_pixel(0, 9000, 0, 0);
    add_free(4, 0, 0, 20100);
    add_free(5, 0, 0, 20050);
    add_free(6, 0, 0, 20400);
    world.flight.grab_request = 1;
    flight_pick_up_search();
    pick_up_frame();
    EXPECT_EQ(world.flight.selected_model, 5);
    EXPECT_EQ(world.flight.grab_request, 0);
    ASSERT_EQ(world.object_count, 2);
    EXPECT_EQ(world.object_model[0], 4);
    EXPECT_EQ(world.object_model[1], 6);

    // Nothing within range: the request is simply cleared.
    world.flight.selected_model = -1;
    // The candidate of the first pick-up is cleared by hand, so that an old index can't be
    // mistaken for a new find.
    world.flight.grab_candidate = -1;
    // The nearest object left is at z 20400, which is 29600 units away.
    place_viewer(0, 0, 50000);
    world.flight.grab_request = 1;
    flight_pick_up_search();
    pick_up_frame();
    EXPECT_EQ(world.flight.selected_model, -1);
    EXPECT_EQ(world.flight.grab_request, 0);
    EXPECT_EQ(world.object_count, 2);

    // No search in flight while walking.
    world.flight.walking = 1;
    // Both remaining objects are within 500 units again, so the walking flag alone must keep the
    // candidate at -1.
    place_viewer(0, 0, 20000);
    world.flight.grab_request = 1;
    flight_pick_up_search();
    EXPECT_EQ(world.flight.grab_candidate, -1);
}

TEST(PickUp, WhileWalkingTheProbeAheadFindsLightObjects) {
    // The probe point lies 10 units ahead of walk_trial (yaw 0: along +z).
    // Model 3 weighs 50 (liftable), model 4 weighs 500; model 5 is lifted by
    // 60 units above its resting point.
    struct Row {
        const char* name;
        int16_t model;
        int host;
        double dx, dy, dz; // offset from the pixel; the probe is at (0, -50, 0)
        bool caps;
        bool found;
    };
    // Heights are divided by three before they count: 105 counts as 35 and is in reach, while 40
    // straight ahead is not. In the last row the object rests 60 below the probe. Without the lift
    // that would count as 20, and with 39 ahead the distance would be about 43.8, out of reach;
    // with the lift only the 39 remains.
    static const Row rows[] = {
        {"light, 30 ahead", 3, 0, 0, -50, 30, false, true},
        {"light, 40 ahead: out of reach", 3, 0, 0, -50, 40, false, false},
        {"height counts a third", 3, 0, 0, -50 + 105, 0, false, true},
        {"heavy", 4, 0, 0, -50, 10, false, false},
        {"heavy with caps lock", 4, 0, 0, -50, 10, true, true},
        {"built-in models weigh 100", 0, 0, 0, -50, 10, false, false},
        {"built-in model with caps lock", 0, 0, 0, -50, 10, true, true},
        {"on another pixel", 3, 1, 0, -50, 10, false, false},
        {"the lift raises the reference point", 5, 0, 0, -50 + 60, 39, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        // Nothing is compiled here; the rows need just these weights. Masses are indexed by slot,
        // with the models starting at kFirstModelSlot, while model_lift takes the model number
        // itself.
        defs.total_mass[kFirstModelSlot + 0] = 100;
        defs.total_mass[kFirstModelSlot + 3] = 50;
        defs.total_mass[kFirstModelSlot + 4] = 500;
        defs.total_mass[kFirstModelSlot + 5] = 50;
        defs.model_lift[5] = 60;
        // Both pixels are at the same place, so in the row with another host only the host index
        // can rule the object out.
        add_pixel(0, 1000, 0, 2000);
        add_pixel(0, 1000, 0, 2000);
        world.flight.nearest_pixel = 0;
        world.flight.walking = 1;
        set_keyboard_flags(row.caps ? kCapsLock : 0);
        // The probe lies 10 units ahead, so starting 10 short of z 2000 puts it right over the
        // pixel. The offsets in the rows can then be read as distances from the probe.
        docking.walk_trial[0] = 1000;
        docking.walk_trial[1] = -50;
        docking.walk_trial[2] = 2000 - 10;
        add_resting(row.model, row.host, row.dx, row.dy, row.dz);
        world.flight.grab_request = 1;
        walking_pick_up_search();
        EXPECT_EQ(world.flight.grab_candidate, row.found ? 0 : -1);
    }
}

// Here the search is reached through position_test_walking and not called directly, with compiled
// models in place of weights set by hand.
TEST(PickUp, WhileWalkingTheWalkingTestRunsTheSearchAndTiesGoHigh) {
    TempDir dir;
    start();
    load_fixture_definitions();
    const int p = add_pixel(0, 3000, 0, 4000);
    walk_on(p, 0, 0);
    // Two light notes at the same distance ahead, one heavy crate nearer.
    add_resting(3, p, -5, -20, 10);
    add_resting(3, p, 5, -20, 10);
    // The crate is straight ahead while the notes lie 5 units to either side, so it is the nearest
    // of the three. Caps Lock is off, and its weight must keep it out.
    add_resting(kHeavyModel, p, 0, -20 + 2.001, 10);
    world.flight.grab_request = 1;
    // walk_trial holds world coordinates and the walker's are relative to the reference point, so
    // the two are added. The height becomes -72 + 7 = -65.
    docking.walk_trial[0] = docking.walk_reference[0] + world.flight.walker_x;
    docking.walk_trial[1] = docking.walk_reference[1] + world.flight.walker_y;
    docking.walk_trial[2] = docking.walk_reference[2] + world.flight.walker_z;
    position_test_walking(p, false);
    EXPECT_EQ(world.flight.grab_candidate, 1);

    // Index 1 is the note at offset 5, which explains the 3005 expected below: the pixel's 3000
    // plus that offset.
    pick_up_frame();
    EXPECT_EQ(world.flight.selected_model, 3);
    EXPECT_EQ(world.object_count, 2);
    // The carried position starts where the object rested.
    EXPECT_DOUBLE_EQ(world.flight.carried_x, 3005);
    EXPECT_NEAR(world.flight.carried_y, -20, 1e-9);
    EXPECT_DOUBLE_EQ(world.flight.carried_z, 4010);
}

// Each frame the object covers the distance to a point 9 units ahead of the eye, divided by
// carry_smoothing.
TEST(Carry, ApproachesThePointAheadWithTheSmoothing) {
    start();
    place_viewer(100, 50, -200);
    world.flight.selected_model = 1;
    world.flight.carried_x = 100;
    world.flight.carried_y = 50;
    world.flight.carried_z = -200 - 41;

    // In flight the smoothing is 1: straight to 9 units ahead.
    world.flight.carry_smoothing = 1;
    carry_frame();
    // The eye is at z -200, so the point ahead is at -191, and a divisor of 1 reaches it in one
    // frame from any distance.
    EXPECT_DOUBLE_EQ(world.flight.carried_z, -191);
    EXPECT_DOUBLE_EQ(view.draw_origin[2], -191);

    // Docked the smoothing is 5, and the carried object rides along with
    // the pixel's own motion of this frame.
    add_pixel(0, 1010, 0, 2020);
    // The pixel now stands at (1010, 2020), so it has moved by 10 in x and 20 in z since the old
    // position.
    world.flight.nearest_pixel = 0;
    world.flight.nearest_old_x = 1000;
    world.flight.nearest_old_z = 2000;
    world.flight.dock_progress = 23;
    world.flight.carry_smoothing = 5;
    // The pixel's motion is added first: x goes from 100 to 110 and z from -241 to -221. Then a
    // fifth of the way to the target (100, -191) follows, giving 108 and -215. In the other order
    // the results would differ.
    world.flight.carried_x = 100;
    world.flight.carried_z = -191 - 50;
    carry_frame();
    EXPECT_DOUBLE_EQ(world.flight.carried_x, 110 + (100 - 110) / 5.0);
    EXPECT_DOUBLE_EQ(world.flight.carried_z, -221 + (-191 + 221) / 5.0);
    // Model 1 is not a lens, so carrying it while docked leaves the eye alone.
    EXPECT_DOUBLE_EQ(world.viewer.x, 100);
}

TEST(Carry, ALensMovesTheEyeOnlyWhileDocked) {
    TempDir dir;
    start();
    load_fixture_definitions();
    add_pixel(0, 0, 0, 5000);
    place_viewer(0, -100, 4000);
    world.flight.nearest_pixel = 0;
    // The pixel has not moved since the old position, so the smoothing alone shifts the lens.
    world.flight.nearest_old_z = 5000;
    world.flight.selected_model = kLensModel;
    world.flight.carry_smoothing = 5;
    world.flight.carried_x = 0;
    world.flight.carried_y = -100;
    // The lens starts 25 units beyond its target at 4009. A fifth of that is 5, so it ends at
    // 4029, and the eye is moved to the same place.
    world.flight.carried_z = 4000 + 9 + 25;

    world.flight.dock_progress = 23;
    carry_frame();
    EXPECT_DOUBLE_EQ(world.viewer.z, 4000 + 9 + 20);
    EXPECT_DOUBLE_EQ(world.viewer.x, 0);

    // In flight the lens is drawn like any model and the eye stays.
    world.flight.dock_progress = 0;
    world.flight.carry_smoothing = 1;
    // The docked frame moved the eye, so it is put back before the flight case.
    place_viewer(0, -100, 4000);
    carry_frame();
    EXPECT_DOUBLE_EQ(world.viewer.z, 4000);
    EXPECT_DOUBLE_EQ(view.draw_origin[2], 4009);
}

// The object starts 9 units along the line of sight with the viewer's own velocity, and Caps Lock
// adds 5 along that line. Thrown at yaw 0 its z speed is 3 + 5 = 8; thrown at yaw 90 its x speed
// is 1 - 5 = -4.
TEST(Drop, InFlightTheObjectDriftsWithTheViewerAndCapsLockThrows) {
    struct Row {
        const char* name;
        int16_t yaw;
        bool caps;
        double fx, fz; // forward vector
    };
    static const Row rows[] = {
        {"ahead, drifting", 0, false, 0, 1},
        {"ahead, thrown", 0, true, 0, 1},
        {"yaw 90, thrown along -x", 90, true, -1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        place_viewer(100, 200, 300, 0, row.yaw);
        world.flight.velocity_x = 1;
        world.flight.velocity_y = 2;
        world.flight.velocity_z = 3;
        world.flight.selected_model = 5;
        set_keyboard_flags(row.caps ? kCapsLock : 0);
        drop_command();
        ASSERT_EQ(world.object_count, 1);
        EXPECT_EQ(world.flight.selected_model, -1);
        EXPECT_EQ(world.object_model[0], 5);
        EXPECT_EQ(world.object_host[0], -1);
        EXPECT_NEAR(world.object_x[0], 100 + 9 * row.fx, 1e-6);
        EXPECT_NEAR(world.object_y[0], 200, 1e-6);
        EXPECT_NEAR(world.object_z[0], 300 + 9 * row.fz, 1e-6);
        const double throw_speed = row.caps ? 5 : 0;
        EXPECT_NEAR(world.object_dx[0], 1 + throw_speed * row.fx, 1e-6);
        EXPECT_NEAR(world.object_dy[0], 2, 1e-6);
        EXPECT_NEAR(world.object_dz[0], 3 + throw_speed * row.fz, 1e-6);
    }
}

TEST(Drop, RefusedDropsKeepTheModelInTheHands) {
    struct Row {
        const char* name;
        int16_t objects;
        double dock_progress;
        uint8_t walking;
        uint8_t placement_flight;
    };
    // Dropping needs either free flight or walking on a pixel, a place in the table, and no other
    // object still gliding. Each row breaks one of these conditions.
    static const Row rows[] = {
        {"full object table", 500, 0, 0, 0},
        {"docked in the cockpit", 0, 23, 0, 0},
        {"docking under way", 0, 7, 0, 0},
        {"during a placement glide", 3, 23, 1, 1},
        {"walking with a full table", 500, 23, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        // A real pixel at index 0 makes sure that the refusal comes from the state in the row and
        // not from a missing nearest pixel.
        add_pixel(0, 0, 0, 5000);
        world.object_count = row.objects;
        world.flight.dock_progress = row.dock_progress;
        world.flight.walking = row.walking;
        world.flight.placement_flight = row.placement_flight;
        world.flight.selected_model = 4;
        // With an empty table entry 0 is the one a drop would fill. The odd value shows up a drop
        // that writes the entry and then leaves the count alone, which the count check would miss.
        world.object_model[0] = 77;
        drop_command();
        EXPECT_EQ(world.flight.selected_model, 4);
        EXPECT_EQ(world.object_count, row.objects);
        EXPECT_EQ(world.flight.placement_flight, row.placement_flight);
        if (row.objects == 0) {
            EXPECT_EQ(world.object_model[0], 77);
        }
    }
}

TEST(Drop, WalkingDropOfModelOneStartsTheOrbit) {
    TempDir dir;
    start();
    load_fixture_definitions();
    // The position is chosen for a radius of exactly 5000 (3000, 4000, 5000) and a negative x,
    // which matters for the angle below.
    const int p = add_pixel(0, -3000, 0, 4000);
    walk_on(p, 10, 0);
    world.flight.selected_model = 1;
    // The carried position is in world coordinates, at the walker's eye height of -65 and 9 units
    // ahead of him.
    world.flight.carried_x = -3000 + 10;
    world.flight.carried_y = -72 + 7;
    world.flight.carried_z = 4000 + 9;
    // Whatever the free table entry held before, the new object is not
    // marked as copied.
    world.object_y[0] = 1e11;
    drop_command();

    ASSERT_EQ(world.object_count, 1);
    EXPECT_EQ(world.flight.selected_model, -1);
    EXPECT_EQ(world.object_host[0], p);
    EXPECT_EQ(world.object_model[0], 1);
    EXPECT_EQ(world.object_y[0], 0);
    EXPECT_EQ(world.flight.placement_flight, 1);
    EXPECT_EQ(world.pixel_orbit_drive[p], 1);
    // The angle comes from z / x alone, about -0.927 radians, and would be the same for a pixel at
    // (3000, -4000). The side of the axis is therefore not in the angle and has to be kept by
    // other means.
    EXPECT_DOUBLE_EQ(world.pixel_orbit_angle[p], std::atan(4000.0 / -3000.0));
    // It starts where it was carried and glides to 9 units ahead on the floor.
    EXPECT_DOUBLE_EQ(world.object_dx[0], 10);
    // The offset is the carried height less the pixel's height of 0, plus 0.01, which makes
    // -64.99.
    EXPECT_NEAR(world.object_dy[0], 0.01 + (-72 + 7), 1e-9);
    EXPECT_DOUBLE_EQ(world.object_dz[0], 9);
    // The target is an offset from the pixel: the walker's x of 10, the floor of type 0 at -20 and
    // 9 units ahead.
    EXPECT_NEAR(objects.placement_target_dx, 10, 1e-9);
    EXPECT_NEAR(objects.placement_target_dy, -20, 1e-9);
    EXPECT_NEAR(objects.placement_target_dz, 9, 1e-9);
    // The walker stays where he was.
    EXPECT_DOUBLE_EQ(world.flight.walker_x, 10);
    EXPECT_DOUBLE_EQ(world.flight.walker_z, 0);
    EXPECT_EQ(world.flight.climb_step, 0);

    // On the next frame the pixel moves 50.85 units along its circle and
    // keeps its side of the axis.
    motion_frame();
    const double x = world.pixel_x[p];
    const double z = world.pixel_z[p];
    // The second check is the one for the side: a pixel that jumped across the axis would be about
    // 10000 units from its old place, although its radius would still be 5000.
    EXPECT_NEAR(std::sqrt(x * x + z * z), 5000, 1e-6);
    EXPECT_NEAR(std::hypot(x + 3000, z - 4000), 50.85, 0.01);
}

TEST(Drop, WalkingDropFindsTheSurfaceAndStaysInTheArea) {
    // Type 0: a rectangle of half-widths 200 x 150 around the docking point
    // (0, -20, 0) with a crate of top -60 at (60, 60), 40 wide. Type 1: a
    // disc of radius 100.
    struct Row {
        const char* name;
        uint16_t type;
        double wx, wz;
        int16_t yaw;
        bool shift;
        double tx, ty, tz;
    };
    // Yaw 270 looks along +x. The two areas hold an object back differently: on the rectangle 195
    // + 9 = 204 is cut to the edge at 200, while on the disc 95 + 9 = 104 falls back to the
    // walker's own 95. The crate covers 40 to 80 on both axes, so the point (55, 50) is on top of
    // it, and Shift moves it to the centre (60, 60).
    static const Row rows[] = {
        {"on the floor, 9 ahead", 0, 0, 0, 0, false, 0, -20, 9},
        {"onto the crate", 0, 55, 41, 0, false, 55, -60, 50},
        {"onto the crate, centred with shift", 0, 55, 41, 0, true, 60, -60, 60},
        {"shift on the floor centres on the floor box", 0, 0, 0, 0, true, 0, -20, 0},
        {"held back at the edge of the rectangle", 0, 195, 0, 270, false, 200, -20, 0},
        {"held back at the edge of the disc", 1, 95, 0, 270, false, 95, -10, 0},
        {"inside the disc", 1, 50, 0, 270, false, 59, -10, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        start();
        load_fixture_definitions();
        // The pixel is far from the origin, so targets given in world coordinates instead of
        // offsets would fail at once.
        const int p = add_pixel(row.type, 20000, 0, 30000);
        world.viewer.yaw = row.yaw;
        walk_on(p, row.wx, row.wz);
        set_keyboard_flags(row.shift ? kLeftShift : 0);
        world.flight.selected_model = 3;
        drop_command();
        ASSERT_EQ(world.object_count, 1);
        EXPECT_NEAR(objects.placement_target_dx, row.tx, 1e-6);
        EXPECT_NEAR(objects.placement_target_dy, row.ty, 1e-6);
        EXPECT_NEAR(objects.placement_target_dz, row.tz, 1e-6);
        // Only the drop of model 1 starts an orbit; model 3 must leave the pixel without a drive.
        EXPECT_EQ(world.pixel_orbit_drive[p], 0);
    }
}

// Each frame leaves 0.8 of the remaining distance, so 10 becomes 8 after the first.
TEST(Placement, GlidesAFifthOfTheWayAndSnapsToTheTarget) {
    start();
    add_pixel(0, 0, 0, 0);
    add_resting(3, 0, 0, 0, 0);
    world.object_dx[0] = 10;
    objects.placement_target_dx = 0;
    objects.placement_target_dy = 0;
    objects.placement_target_dz = 0;
    world.flight.placement_flight = 1;
    placement_frame();
    EXPECT_DOUBLE_EQ(world.object_dx[0], 8);
    // Starts at 1 for the call already made above. After 21 calls 0.092 remains, and the 22nd call
    // sets the target itself.
    int frames = 1;
    // The limit of 100 keeps a glide that does not finish from hanging the test.
    while (world.flight.placement_flight && frames < 100) {
        placement_frame();
        ++frames;
    }
    // 10 x 0.8^21 is the first remaining distance below 0.1.
    EXPECT_EQ(frames, 22);
    // An exact comparison works because the last step puts the object on the target instead of
    // coming ever closer to it.
    EXPECT_EQ(world.object_dx[0], 0);
}

// Free objects within 15000 of the origin or beyond the universe leave the table. Two such objects
// stand next to each other: when the first is removed the second moves into its index, and a loop
// that simply went on to the next index would skip it.
TEST(FreeObjects, DriftAndStraysExplode) {
    start();
    place_viewer(0, 0, -1e6);
    add_free(3, 20000, 0, 0, 1, 2, 3);   // drifts
    add_free(3, 100, 0, 0);              // in the origin zone
    add_free(4, 0, 14999, 0);            // in the origin zone, right after
    add_free(5, 0, 0, 4e8);              // beyond the universe
    add_free(6, 0, -16000, 0, 0, -1, 0); // drifts
    add_pixel(0, 0, 0, 50000);
    add_resting(4, 0, 0, 0, 0); // resting objects are not free objects
    // The model in the hands is not part of the table and must be the same after the removals.
    world.flight.selected_model = 2;
    free_objects_frame();
    ASSERT_EQ(world.object_count, 3);
    // The survivors keep their order: the two drifting objects and then the resting one. The
    // resting one has zeros in its world position, which would put it in the origin zone if its
    // host were not looked at.
    EXPECT_EQ(world.object_model[0], 3);
    EXPECT_EQ(world.object_model[1], 6);
    EXPECT_EQ(world.object_model[2], 4);
    EXPECT_EQ(world.object_host[2], 0);
    EXPECT_DOUBLE_EQ(world.object_x[0], 20001);
    EXPECT_DOUBLE_EQ(world.object_y[0], 2);
    EXPECT_DOUBLE_EQ(world.object_z[0], 3);
    EXPECT_DOUBLE_EQ(world.object_y[1], -16001);
    EXPECT_EQ(world.flight.selected_model, 2);
}

// While a placement glide runs no stray is removed, so the indexes in the table stay as they are.
// The stray at 100 must not end the loop either, because the object after it still has to drift.
TEST(FreeObjects, DuringAPlacementGlideStraysStayAndTheScanGoesOn) {
    start();
    place_viewer(0, 0, -1e6);
    add_free(3, 100, 0, 0);
    add_free(3, 20000, 0, 0, 1, 0, 0);
    world.flight.placement_flight = 1;
    free_objects_frame();
    ASSERT_EQ(world.object_count, 2);
    EXPECT_DOUBLE_EQ(world.object_x[0], 100);
    EXPECT_DOUBLE_EQ(world.object_x[1], 20001);
}

TEST(CopyRule, AnObjectOnAPadIsCopiedOnceStackedOnTop) {
    struct Row {
        const char* name;
        int16_t base_model;    // object i
        int16_t top_model;     // object f
        double top_dx, top_dy; // offset of f (i rests at 0, 0, 0)
        bool nearest;
        float distance;
        int16_t objects_before; // fill the table up to this count first
        bool placement;
        bool premarked;
        bool want_copy;
        bool want_mark;
    };
    // Smaller y is higher, so an offset of -3 is above the pad and 1 is below it; level with it
    // still counts. In the last row the filler and the two objects make exactly 500: there is no
    // room for a copy, yet the mark is set, so it is not tried again later.
    static const Row rows[] = {
        {"level with the pad, near", 0, 1, 1, 0, true, 100, 0, false, false, true, true},
        {"above the pad", 0, 2, 0, -3, true, 100, 0, false, false, true, true},
        {"on model 2", 2, 1, 1, 0, true, 100, 0, false, false, true, true},
        {"below the pad", 0, 1, 0, 1, true, 100, 0, false, false, false, false},
        {"too far to the side", 0, 1, 5.5, 0, true, 100, 0, false, false, false, false},
        {"on a rotor: no copy rule", 1, 1, 1, 0, true, 100, 0, false, false, false, false},
        {"not the nearest pixel", 0, 1, 1, 0, false, 100, 0, false, false, false, false},
        {"pixel beyond 4000", 0, 1, 1, 0, true, 4000.5f, 0, false, false, false, false},
        {"during a placement glide", 0, 1, 1, 0, true, 100, 0, true, false, false, false},
        {"already copied", 0, 1, 1, 0, true, 100, 0, false, true, false, true},
        {"full table: marked all the same", 0, 1, 1, 0, true, 100, 498, false, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        // It also serves as the nearest pixel in the row where the tested one is not the nearest.
        add_pixel(0, 0, 0, 100000, 100000); // pixel 0 holds the filler
        const int p = add_pixel(0, 500, -200, 300, row.distance);
        world.flight.nearest_pixel = row.nearest ? static_cast<uint16_t>(p) : 0;
        while (world.object_count < row.objects_before) {
            add_resting(1, 0, 0, 0, 0);
        }
        const int i = add_resting(row.base_model, p, 0, 0, 0);
        const int f = add_resting(row.top_model, p, row.top_dx, row.top_dy, 0);
        if (row.premarked) {
            world.object_y[f] = 1e11;
        }
        // The drive starts at 1 or 2 and not at 0, so that adding one for a copied rotor can be
        // told from setting the drive to 1.
        world.pixel_orbit_drive[p] = static_cast<uint8_t>(row.base_model == 1) + 1;
        const uint8_t drive_before = world.pixel_orbit_drive[p];
        world.flight.placement_flight = row.placement;
        const int16_t count_before = world.object_count;

        draw_pixel_objects(p);
        draw_pixel_objects(p); // a second pass makes no second copy
        EXPECT_EQ(world.object_count, count_before + (row.want_copy ? 1 : 0));
        // The mark goes on the upper object only. The base must stay unmarked, which the next
        // check covers.
        EXPECT_EQ(world.object_y[f] == 1e11, row.want_mark);
        EXPECT_EQ(world.object_y[i], 0);
        if (row.want_copy) {
            const int c = count_before;
            EXPECT_EQ(world.object_model[c], row.top_model);
            EXPECT_EQ(world.object_host[c], p);
            EXPECT_DOUBLE_EQ(world.object_dx[c], row.top_dx);
            // The copy lands 0.01 higher than its original, the step for a built-in model.
            EXPECT_DOUBLE_EQ(world.object_dy[c], row.top_dy - 0.01);
            // The copy is marked from the start. It lies above the same pad, so without the mark
            // the second pass would copy it again and the stack would grow with each frame.
            EXPECT_EQ(world.object_y[c], 1e11);
            // A copied rotor drives the pixel like the first one and adds one to the drive; a
            // copied model 2 adds nothing.
            EXPECT_EQ(world.pixel_orbit_drive[p], drive_before + (row.top_model == 1 ? 1 : 0));
        } else {
            EXPECT_EQ(world.pixel_orbit_drive[p], drive_before);
        }
    }
}

TEST(CopyRule, TheCopyUsesTheHeightOfItsOwnModel) {
    TempDir dir;
    start();
    load_fixture_definitions();
    const int p = add_pixel(0, 0, 0, 3000, 200);
    world.flight.nearest_pixel = static_cast<uint16_t>(p);
    // The pad is a built-in model with a step of 0.01 and the crate has 2.001. The expected height
    // shows that the step comes from the object being copied and not from the one below it.
    add_resting(0, p, 0, -20, 0);
    add_resting(kHeavyModel, p, 1, -20, 0);
    draw_pixel_objects(p);
    ASSERT_EQ(world.object_count, 3);
    EXPECT_DOUBLE_EQ(world.object_dy[2], -20 - 2.001);
}

TEST(DrawPixelObjects, TheBombCountdownDisplacesOnlyTheNearestPixelsObjects) {
    // A pad in front of the viewer, with the countdown at 10 and at 0: its
    // segments fly away from its centre only on the nearest pixel and only
    // while the countdown runs.
    start();
    // The viewer is 60 units above the pad and 100 in front of it.
    place_viewer(0, -60, -100);
    // Both pixels are at the same point with the same stored distance and a pad each, so their
    // images can be compared byte for byte. They differ only in which one is the nearest.
    const int far = add_pixel(0, 0, 0, 0, 100);
    const int near = add_pixel(0, 0, 0, 0, 100);
    add_resting(0, far, 0, 0, 0);
    add_resting(0, near, 0, 0, 0);
    world.flight.nearest_pixel = static_cast<uint16_t>(near);
    auto draw_pad_of = [&](int p, uint8_t countdown) {
        std::memset(frame.offscreen_image, 0, kImageBytes);
        world.flight.bomb_countdown = countdown;
        draw_pixel_objects(p);
        // The displacement is switched off again after each pixel, so that it doesn't carry over
        // to whatever is drawn next.
        EXPECT_EQ(view.blast_countdown, 0);
        return std::vector<uint8_t>(frame.offscreen_image, frame.offscreen_image + kImageBytes);
    };
    const auto still = draw_pad_of(far, 0);
    // Without this check the comparisons below would also hold if nothing were drawn at all.
    EXPECT_NE(still, std::vector<uint8_t>(kImageBytes, 0));
    EXPECT_EQ(draw_pad_of(far, 10), still);
    EXPECT_EQ(draw_pad_of(near, 0), still);
    EXPECT_NE(draw_pad_of(near, 10), still);
}

TEST(Preview, CreatedNearTheOriginKeptAheadAndReleased) {
    start();
    // With four types the preview starts as the highest one, type 3.
    world.type_count = 4;
    add_pixel(0, 50000, 0, 0);
    place_viewer(0, 0, 200, 0, 90);
    measures.origin_distance = 200;
    measures.speed = 0;
    preview_frame();
    ASSERT_EQ(world.pixel_count, 2);
    EXPECT_EQ(world.flight.preview_type, 3);
    EXPECT_EQ(world.pixel_type[1], 3);
    EXPECT_EQ(world.pixel_orbit_drive[1], 0);
    // Yaw 90 looks along -x, so a pixel 1000 units ahead of (0, 200) is at (-1000, 200).
    EXPECT_NEAR(world.pixel_x[1], -1000, 1e-3);
    EXPECT_NEAR(world.pixel_z[1], 200, 1e-3);

    // A second frame keeps the same preview pixel.
    preview_frame();
    EXPECT_EQ(world.pixel_count, 2);

    // Outside 500 units it follows while fast or docked, and stays behind
    // once slow and free.
    struct Step {
        const char* name;
        double speed;
        double dock_progress;
        bool released;
    };
    // The order matters: release sets preview_type to -1, so the releasing step has to come last.
    // A speed of 2.0 still holds the pixel and 1.5 lets it go.
    static const Step steps[] = {
        {"fast", 2.0, 0, false},
        {"docked", 0.5, 23, false},
        {"slow and free", 1.5, 0, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        place_viewer(0, 0, 600, 0, 90);
        measures.origin_distance = 600;
        measures.speed = step.speed;
        world.flight.dock_progress = step.dock_progress;
        preview_frame();
        EXPECT_EQ(world.flight.preview_type >= 0, !step.released);
        // The pixel is still moved ahead of the viewer in the frame that releases it, so z is 600
        // in all three steps.
        EXPECT_NEAR(world.pixel_z[1], 600, 1e-3);
    }
    EXPECT_EQ(world.pixel_count, 2);

    // Released far out, none is made until the origin is visited again.
    place_viewer(0, 0, 5000);
    measures.origin_distance = 5000;
    preview_frame();
    EXPECT_EQ(world.pixel_count, 2);
    // The released pixel is now an ordinary one. It remains at the z of 600 where it was left,
    // although the viewer has gone on to 5000.
    EXPECT_NEAR(world.pixel_z[1], 600, 1e-3);
}

TEST(Preview, NoPreviewPixelWithAFullPixelTable) {
    start();
    world.type_count = 4;
    // 500 is the size of the pixel table. The viewer is at the origin, where a preview would
    // otherwise appear, so the full table is the only obstacle.
    world.pixel_count = 500;
    measures.origin_distance = 0;
    preview_frame();
    EXPECT_EQ(world.pixel_count, 500);
    EXPECT_EQ(world.flight.preview_type, -1);
}

TEST(NoPixelsLeft, ObjectStepsSkipWhatNeedsTheNearestPixel) {
    // After the last pixel has gone, nearest_pixel may name no pixel: nothing
    // that depends on it may happen, and the rest goes on.
    start();
    // The index 0 now points past the end of an empty table, while the flags below still claim
    // that the viewer is docked and walking on it.
    world.pixel_count = 0;
    world.flight.nearest_pixel = 0;
    world.flight.dock_progress = 23;
    world.flight.walking = 1;
    world.flight.selected_model = 1;
    world.flight.grab_request = 1;
    world.flight.carried_x = 5;
    walking_pick_up_search();
    EXPECT_EQ(world.flight.grab_candidate, -1);
    drop_command();
    EXPECT_EQ(world.object_count, 0);
    // A refused drop must leave the model in the hands, or the object would be lost.
    EXPECT_EQ(world.flight.selected_model, 1);
    carry_frame();
    // The smoothing still works without a pixel: a fifth of the way from 5 to the viewer's x of 0
    // gives 4. No pixel motion is added.
    EXPECT_DOUBLE_EQ(world.flight.carried_x, 5 + (0 - 5) / 5.0);
    draw_pixel_objects(0);
    pick_up_frame();
    EXPECT_EQ(world.flight.grab_request, 0);
}

namespace {

// The whole program on the scripted platform in the fixture universe, past
// the title screen, with the viewer put at (x, y, z) looking along +z.
void start_program(double x, double y, double z) {
    // The definitions must be on disk before run_startup, and the key for the title screen must be
    // queued before it too. The queueing comes after scripted::reset, so the script starts afresh.
    write_file("PIXELS.DEF", fixture("objects/PIXELS.DEF"));
    scripted::reset();
    scripted::key_at_frame(0, ' '); // ends the title screen
    reset_session();
    reset_program_state();
    run_startup({"3", "pixels", "2", "objects"});
    // The viewer is placed after start-up, so that its position replaces whatever start-up has
    // set. The mouse look is cleared for the same reason, to keep the view along +z.
    place_viewer(x, y, z);
    mouse.look_x = 0;
    mouse.look_y = 0;
    enter_main_loop();
}

// A failed ASSERT_TRUE leaves only this helper and not the test that called it; the failure is
// recorded and the calling test goes on. A character of 0 with a scan code stands for an extended
// key.
void frame_with_key(uint8_t character, uint8_t scan = 0) {
    platform_push_keystroke(character, scan);
    ASSERT_TRUE(run_frame());
}

} // namespace

TEST(Scenario, ChooseNearTheOriginDropInFlightAndPickUpAgain) {
    TempDir dir;
    start_program(0, 0, 100);
    ASSERT_EQ(world.model_count, 9);
    // Start-up may bring objects of its own, so the later checks compare with this count instead
    // of with zero.
    const int16_t objects_at_start = world.object_count;
    ASSERT_TRUE(run_frame());
    // Within 500 units of the origin the preview pixel appears.
    ASSERT_EQ(world.pixel_count, 4);
    // The fixture has two types, so the preview starts as the higher one, type 1.
    EXPECT_EQ(world.flight.preview_type, 1);

    frame_with_key(0, kScanPageUp); // PgUp: the highest model
    EXPECT_EQ(world.flight.selected_model, 8);
    frame_with_key(0, kScanPageUp);
    EXPECT_EQ(world.flight.selected_model, 7);
    frame_with_key('e'); // letters do not change the choice
    EXPECT_EQ(world.flight.selected_model, 7);

    // Out of the origin zone, slow: the preview pixel stays behind.
    world.viewer.z = 30000;
    // One frame is needed for the new position to take effect: the distance from the origin is
    // measured anew and the preview is released before PgDn is pressed.
    ASSERT_TRUE(run_frame());
    EXPECT_EQ(world.flight.preview_type, -1);
    EXPECT_EQ(world.pixel_count, 4);

    frame_with_key(0, kScanPageDown); // PgDn: a free object 9 units ahead
    ASSERT_EQ(world.object_count, objects_at_start + 1);
    // A new object is appended at the end of the table.
    const int k = world.object_count - 1;
    EXPECT_EQ(world.object_model[k], 7);
    EXPECT_EQ(world.object_host[k], -1);
    EXPECT_NEAR(world.object_z[k], 30009, 1e-9);
    EXPECT_EQ(world.flight.selected_model, -1);

    frame_with_key(0, kScanPageUp); // PgUp far out: pick the nearest free object up
    // Request, search and pick-up all happen within the frame of the key press; the object is
    // still about 9 units away, well inside the range of 500.
    EXPECT_EQ(world.object_count, objects_at_start);
    EXPECT_EQ(world.flight.selected_model, 7);
    EXPECT_EQ(world.flight.grab_request, 0);
}

TEST(Scenario, DockWalkOutDropOntoThePixelAndPickUpAgain) {
    TempDir dir;
    start_program(50000, -100, 49990);
    // Start from an empty table and a pixel that stands still at a known place, so that the counts
    // and offsets below are exact.
    world.object_count = 0;
    world.pixel_orbit_drive[0] = 0;
    world.pixel_type[0] = 0;
    world.pixel_x[0] = 50000;
    world.pixel_y[0] = 0;
    world.pixel_z[0] = 50000;
    ASSERT_TRUE(run_frame());
    ASSERT_EQ(world.flight.nearest_pixel, 0);

    frame_with_key(0, kScanF4); // F4: dock
    // Docking takes several frames. The limit of 60 ends the wait if it does not finish, and the
    // check after the loop then reports it.
    for (int i = 0; i < 60 && world.flight.dock_progress != 23; ++i) {
        ASSERT_TRUE(run_frame());
    }
    ASSERT_EQ(world.flight.dock_progress, 23);
    frame_with_key(0, kScanF3); // F3: out of the cockpit
    ASSERT_EQ(world.flight.walking, 1);

    // The model is put into the hands directly, because this far from the origin PgUp offers no
    // catalogue.
    world.flight.selected_model = 3;
    frame_with_key(0, kScanPageDown); // PgDn: onto the deck, 9 units ahead
    ASSERT_EQ(world.object_count, 1);
    EXPECT_EQ(world.object_host[0], 0);
    EXPECT_EQ(world.flight.placement_flight, 1);
    // The glide has to end before PgUp, so that the object rests at its final place when it is
    // looked for.
    for (int i = 0; i < 100 && world.flight.placement_flight; ++i) {
        ASSERT_TRUE(run_frame());
    }
    EXPECT_EQ(world.flight.placement_flight, 0);
    // The offsets are from the pixel: the walker stands at its centre, the deck of type 0 is at
    // -20 and the object goes 9 units ahead.
    EXPECT_NEAR(world.object_dx[0], 0, 1e-6);
    EXPECT_NEAR(world.object_dy[0], -20, 1e-6);
    EXPECT_NEAR(world.object_dz[0], 9, 1e-6);

    // While walking PgUp searches around a point 10 units ahead, so an object 9 units ahead is in
    // reach, and model 3 is light enough to lift without Caps Lock.
    frame_with_key(0, kScanPageUp); // PgUp: take it again
    EXPECT_EQ(world.object_count, 0);
    EXPECT_EQ(world.flight.selected_model, 3);
}
