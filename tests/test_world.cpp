// The world tables: start values, removing objects and pixels, and the
// forward vector.
#include "world/layer_state.h"
#include "render/view.h"
#include "world/world.h"

#include <gtest/gtest.h>

namespace {

// Objects 0..n-1 with a different value in every column.
void fill_objects(int n) {
    world.object_count = static_cast<int16_t>(n);
    // The bases lie far enough apart that a column left unshifted or mixed up with another shows:
    // object 2 gets model 12, dx 102 and x 402.
    for (int i = 0; i < n; ++i) {
        world.object_model[i] = static_cast<int16_t>(10 + i);
        world.object_host[i] = static_cast<int16_t>(i);
        world.object_dx[i] = 100 + i;
        world.object_dy[i] = 200 + i;
        world.object_dz[i] = 300 + i;
        world.object_x[i] = 400 + i;
        world.object_y[i] = 500 + i;
        world.object_z[i] = 600 + i;
    }
}

// Checks that slot at now holds what fill_objects wrote to slot original. The bases here must
// match the ones there.
void expect_object_from(int at, int original) {
    SCOPED_TRACE(at);
    EXPECT_EQ(world.object_model[at], 10 + original);
    EXPECT_EQ(world.object_host[at], original);
    EXPECT_EQ(world.object_dx[at], 100 + original);
    EXPECT_EQ(world.object_dy[at], 200 + original);
    EXPECT_EQ(world.object_dz[at], 300 + original);
    EXPECT_EQ(world.object_x[at], 400 + original);
    EXPECT_EQ(world.object_y[at], 500 + original);
    EXPECT_EQ(world.object_z[at], 600 + original);
}

} // namespace

TEST(World, StartValues) {
    reset_world_layer();
    const FlightState& f = world.flight;
    EXPECT_EQ(world.model_count, 3);
    EXPECT_EQ(world.pixel_count, 0);
    EXPECT_EQ(world.object_count, 0);
    // For these three -1 means none, since 0 is a usable number. The count below it decides
    // whether nearest_pixel means anything: it starts at 0 even with no pixels.
    EXPECT_EQ(f.selected_model, -1);
    EXPECT_EQ(f.grab_candidate, -1);
    EXPECT_EQ(f.preview_type, -1);
    EXPECT_EQ(f.carry_smoothing, 5);
    EXPECT_EQ(f.mouse_look, 1);
    EXPECT_EQ(f.view_options, 1);
    EXPECT_EQ(f.thrust, 0.0);
    EXPECT_EQ(f.dock_progress, 0.0);
    EXPECT_EQ(f.nearest_pixel, 0);
    EXPECT_EQ(f.walking, 0);
}

TEST(World, RemoveObjectShiftsAllColumnsAndTakesItsModel) {
    reset_world_layer();
    fill_objects(4);
    // The model of the removed object becomes the selected one: object 1 has model 10 + 1 = 11.
    // Objects 2 and 3 then move down to slots 1 and 2.
    remove_object(1);
    EXPECT_EQ(world.object_count, 3);
    EXPECT_EQ(world.flight.selected_model, 11);
    expect_object_from(0, 0);
    expect_object_from(1, 2);
    expect_object_from(2, 3);

    remove_object(2); // the last one: nothing to shift
    EXPECT_EQ(world.object_count, 2);
    // Slot 2 held the original object 3 after the first removal, so the model is 13, not 12.
    EXPECT_EQ(world.flight.selected_model, 13);
    expect_object_from(1, 2);
}

TEST(World, RemoveObjectRefusedDuringPlacementFlight) {
    reset_world_layer();
    fill_objects(3);
    world.flight.placement_flight = 1;
    remove_object(0);
    EXPECT_EQ(world.object_count, 3);
    // A removal would have set this to 10, so -1 shows that the call was refused before it changed
    // anything.
    EXPECT_EQ(world.flight.selected_model, -1);
    expect_object_from(0, 0);
}

TEST(World, RemoveObjectTakesDriveOffTheNearestPixelOnlyForAWalkerAndModelOne) {
    struct Row {
        const char* name;
        uint8_t walking;
        int16_t host;
        int16_t model;
        int drive_after;
    };
    // The first row meets all three conditions, and its drive falls from 2 to 1. Each other row
    // breaks just one of them and keeps 2.
    static const Row rows[] = {
        {"walker takes a resting model-1 object", 1, 2, 1, 1},
        {"in flight", 0, 2, 1, 2},
        {"free object", 1, -1, 1, 2},
        {"another model", 1, 2, 0, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reset_world_layer();
        fill_objects(2);
        world.pixel_count = 3;
        world.pixel_orbit_drive[2] = 2;
        world.flight.nearest_pixel = 2;
        world.flight.walking = row.walking;
        // Written after fill_objects, which sets the host and model of object 0 itself.
        world.object_host[0] = row.host;
        world.object_model[0] = row.model;
        remove_object(0);
        EXPECT_EQ(world.pixel_orbit_drive[2], row.drive_after);
        // The object goes in every row, whether or not the drive changes.
        EXPECT_EQ(world.object_count, 1);
    }
}

TEST(World, RemovePixelLowersLaterHostsAndShiftsPixelColumns) {
    reset_world_layer();
    world.pixel_count = 4;
    for (int i = 0; i < 4; ++i) {
        world.pixel_type[i] = static_cast<uint16_t>(i + 1);
        world.pixel_orbit_drive[i] = static_cast<uint8_t>(10 + i);
        // Halves and quarters this small are exact in binary, so the comparisons after the shift
        // need no tolerance.
        world.pixel_distance[i] = 20.5f + i;
        world.pixel_orbit_angle[i] = 0.25 * i;
        world.pixel_x[i] = 1000 + i;
        world.pixel_y[i] = 2000 + i;
        world.pixel_z[i] = 3000 + i;
    }
    // Objects on pixels 0, 2, 3 and a free one; pixel 1 carries none.
    world.object_count = 4;
    const int16_t hosts[4] = {0, 2, 3, -1};
    for (int i = 0; i < 4; ++i) {
        world.object_host[i] = hosts[i];
    }

    remove_pixel(1);

    EXPECT_EQ(world.pixel_count, 3);
    // Hosts above the removed pixel drop by one, so 2 and 3 become 1 and 2 and each object stays
    // on its own pixel. Host 0 lies below it, and -1 means free and must not be lowered.
    const int16_t expected_hosts[4] = {0, 1, 2, -1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(world.object_host[i], expected_hosts[i]) << i;
    }
    // The old index of the pixel now in each slot. Slot 1 holds old pixel 2, with type 3, drive
    // 12, distance 22.5 and x 1002.
    const int from[3] = {0, 2, 3};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const int o = from[i];
        EXPECT_EQ(world.pixel_type[i], o + 1);
        EXPECT_EQ(world.pixel_orbit_drive[i], 10 + o);
        EXPECT_EQ(world.pixel_distance[i], 20.5f + o);
        EXPECT_EQ(world.pixel_orbit_angle[i], 0.25 * o);
        EXPECT_EQ(world.pixel_x[i], 1000 + o);
        EXPECT_EQ(world.pixel_y[i], 2000 + o);
        EXPECT_EQ(world.pixel_z[i], 3000 + o);
    }
}

TEST(World, ForwardVector) {
    reset_world_layer();
    // The exact checks at the end read trig directly, so the tables must be filled before them.
    build_trig_tables();
    struct Row {
        const char* name;
        int16_t pitch, yaw;
        double fx, fy, fz;
    };
    // At yaw 0 the view runs along +z; yaw 90 turns it to -x; pitch 90 looks
    // down (+y).
    static const Row rows[] = {
        {"level, north", 0, 0, 0.0, 0.0, 1.0},   {"yaw 90", 0, 90, -1.0, 0.0, 0.0},
        {"yaw 270", 0, 270, 1.0, 0.0, 0.0},      {"pitch 90", 90, 0, 0.0, 1.0, 0.0},
        {"pitch 270", 270, 180, 0.0, -1.0, 0.0}, {"yaw 360 as 0", 0, 360, 0.0, 0.0, 1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        double fx, fy, fz;
        forward_vector(row.pitch, row.yaw, &fx, &fy, &fz);
        // A tolerance, because a sine or cosine that should be 0 at a right angle may come out as
        // a tiny remainder.
        EXPECT_NEAR(fx, row.fx, 1e-6);
        EXPECT_NEAR(fy, row.fy, 1e-6);
        EXPECT_NEAR(fz, row.fz, 1e-6);
    }
    // The components are the table products, to the bit.
    double fx, fy, fz;
    // Angles of 30 and 45 degrees make all three components nonzero, about -0.612, 0.5 and 0.612.
    // The cast makes each product a double one. With no tolerance here, a product rounded to a
    // lower precision could fail.
    forward_vector(30, 45, &fx, &fy, &fz);
    EXPECT_EQ(fx, -static_cast<double>(trig.sin[45]) * trig.cos[30]);
    EXPECT_EQ(fy, static_cast<double>(trig.sin[30]));
    EXPECT_EQ(fz, static_cast<double>(trig.cos[45]) * trig.cos[30]);
}
