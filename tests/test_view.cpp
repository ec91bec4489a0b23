// The trig tables and the perspective transform.
#include "render/view.h"
#include "support/render_frames.h"

#include <gtest/gtest.h>

using namespace render_frames;

TEST(TrigTables, PinnedValues) {
    reset_render_layer();
    build_trig_tables();
    // The angle is summed degree by degree with pi = 3.141592654, so the
    // zeros of the turn are tiny non-zero values; multiplying the degree by
    // its index instead gives cos[90] = -2.051034e-10, which these catch.
    struct Row {
        const char* name;
        const float* table;
        int index;
        float value;
    };
    // clang-format off
    const Row rows[] = {
        {"sin[0]", trig.sin, 0, 0.0f},
        {"cos[0]", trig.cos, 0, 1.0f},
        {"sin[90]", trig.sin, 90, 1.0f},
        {"cos[90]", trig.cos, 90, -2.0510299014731004e-10f},
        {"sin[180]", trig.sin, 180, -4.102010953133117e-10f},
        {"cos[180]", trig.cos, 180, -1.0f},
        {"cos[270]", trig.cos, 270, 6.152996445685233e-10f},
        {"sin[360]", trig.sin, 360, 8.20397749734525e-10f},
        {"cos[450]", trig.cos, 450, -1.0254957993893754e-09f},
        {"sin[719]", trig.sin, 719, -0.017452403903007507f},
        // Both focal banks restart the angle at 0.
        {"sin_fx[90]", trig.sin_fx, 90, 200.0f},
        {"cos_fy[180]", trig.cos_fy, 180, -150.0f},
        {"sin_fx[361 + 0]", trig.sin_fx, 361, 0.0f},
        {"cos_fx[361 + 0]", trig.cos_fx, 361, 318.0f},
        {"cos_fx[361 + 90]", trig.cos_fx, 361 + 90, -6.522274986764387e-08f},
        {"sin_fx[361 + 180]", trig.sin_fx, 361 + 180, -1.3044395075212378e-07f},
        {"sin_fy[361 + 90]", trig.sin_fy, 361 + 90, 198.0f},
        {"cos_fx[361 + 360]", trig.cos_fx, 361 + 360, 318.0f},
        {"sin_fx[360]", trig.sin_fx, 360, 1.6407955172326183e-07f},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.table[row.index], row.value);
    }
}

TEST(ProjectPoint, WorkedProjections) {
    struct Row {
        const char* name;
        int bank;
        int16_t yaw, pitch;
        double viewer[3];
        double point[3];
        bool visible;
        int column, row;
    };
    // clang-format off
    const Row rows[] = {
        {"right of centre", 0, 0, 0, {0, 0, 0}, {10, 0, 100}, true, 180, 100},
        {"below centre", 0, 0, 0, {0, 0, 0}, {0, 10, 100}, true, 160, 115},
        {"bank 1, right", 1, 0, 0, {0, 0, 0}, {10, 0, 100}, true, 191, 100},
        {"bank 1, below", 1, 0, 0, {0, 0, 0}, {0, 10, 100}, true, 160, 119},
        {"straight ahead, near", 0, 0, 0, {0, 0, 0}, {0, 0, 1}, true, 160, 100},
        {"straight ahead, far", 0, 0, 0, {0, 0, 0}, {0, 0, 1.0e6}, true, 160, 100},
        {"viewer away from the origin", 0, 0, 0, {1000, -50, 2000}, {1010, -50, 2100}, true, 180, 100},
        {"depth 1.0", 0, 0, 0, {0, 0, 0}, {0, 0, 1.0}, true, 160, 100},
        {"depth 0.999", 0, 0, 0, {0, 0, 0}, {0, 0, 0.999}, false, 0, 0},
        {"behind the viewer", 0, 0, 0, {0, 0, 0}, {0, 0, -50}, false, 0, 0},
        {"column offset 157", 0, 0, 0, {0, 0, 0}, {78.5, 0, 100}, true, 317, 100},
        {"column offset 158", 0, 0, 0, {0, 0, 0}, {79, 0, 100}, false, 0, 0},
        {"column offset -157", 0, 0, 0, {0, 0, 0}, {-78.5, 0, 100}, true, 3, 100},
        {"column offset -158", 0, 0, 0, {0, 0, 0}, {-79, 0, 100}, false, 0, 0},
        {"row offset 97", 0, 0, 0, {0, 0, 0}, {0, 97, 150}, true, 160, 197},
        {"row offset 98", 0, 0, 0, {0, 0, 0}, {0, 98, 150}, false, 0, 0},
        {"row offset -97", 0, 0, 0, {0, 0, 0}, {0, -97, 150}, true, 160, 3},
        {"row offset -98", 0, 0, 0, {0, 0, 0}, {0, -98, 150}, false, 0, 0},
        // Offsets count by their part toward zero.
        {"column offset 157.9", 0, 0, 0, {0, 0, 0}, {78.95, 0, 100}, true, 317, 100},
        {"column offset -157.9", 0, 0, 0, {0, 0, 0}, {-78.95, 0, 100}, true, 3, 100},
        {"row offset 97.9", 0, 0, 0, {0, 0, 0}, {0, 97.9, 150}, true, 160, 197},
        {"row offset -97.9", 0, 0, 0, {0, 0, 0}, {0, -97.9, 150}, true, 160, 3},
        // Narrowed to 16 bits, these offsets would be 64 and 65 and pass.
        {"column offset 65600", 0, 0, 0, {0, 0, 0}, {328, 0, 1}, false, 0, 0},
        {"row offset 65601", 0, 0, 0, {0, 0, 0}, {0, 437.34, 1}, false, 0, 0},
        // At yaw 90 the view looks along -x, with +z drawn to the right.
        {"yaw 90", 0, 90, 0, {0, 0, 0}, {-100, 0, 10}, true, 180, 100},
        // At pitch 90 the view looks along +y, with +z drawn above.
        {"pitch 90", 0, 0, 90, {0, 0, 0}, {0, 100, 10}, true, 160, 85},
        // Turned and tilted together, in both banks.
        {"yaw 30, pitch 20", 0, 30, 20, {5, -7, 11}, {-32, 32, 92}, true, 177, 109},
        {"yaw 30, pitch 20, bank 1", 1, 30, 20, {5, -7, 11}, {-32, 32, 92}, true, 187, 112},
        {"yaw 300, pitch 340", 0, 300, 340, {5, -7, 11}, {95, -40, 60}, true, 164, 105},
        {"yaw 300, pitch 340, bank 1", 1, 300, 340, {5, -7, 11}, {95, -40, 60}, true, 167, 107},
        // The title screen leaves yaw at 360, which reads as 0.
        {"yaw 360", 0, 360, 0, {0, 0, 0}, {10, 0, 100}, true, 180, 100},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reset_render_layer();
        build_trig_tables();
        view.camera =
            camera_basis(row.viewer[0], row.viewer[1], row.viewer[2], row.pitch, row.yaw, row.bank);
        const auto seen = project_point(row.point[0], row.point[1], row.point[2]);
        ASSERT_EQ(seen.has_value(), row.visible);
        if (row.visible) {
            EXPECT_EQ(seen->column, row.column);
            EXPECT_EQ(seen->row, row.row);
        }
    }
}

TEST(ProjectPoint, NearDistanceIsTheViewsSetting) {
    start_view();
    view.near_distance = 50.0;
    EXPECT_FALSE(project_point(0, 0, 49.9).has_value());
    EXPECT_TRUE(project_point(0, 0, 50.0).has_value());
}

// A reset leaves the camera at the origin looking along +z with the flight
// focal lengths, exactly as the tables make it, whether or not they were
// built before the reset: a scene drawn without aiming the camera stays as
// it was.
TEST(Camera, ResetGivesTheTablesCameraAtTheOrigin) {
    reset_render_layer();
    build_trig_tables();
    const CameraBasis made = camera_basis(0, 0, 0, 0, 0, 0);
    reset_render_layer();
    const CameraBasis& c = view.camera;
    struct Field {
        const char* name;
        double reset, made;
    };
    const Field fields[] = {
        {"x", c.x, made.x},
        {"y", c.y, made.y},
        {"z", c.z, made.z},
        {"cos_yaw", c.cos_yaw, made.cos_yaw},
        {"sin_yaw", c.sin_yaw, made.sin_yaw},
        {"cos_pitch", c.cos_pitch, made.cos_pitch},
        {"sin_pitch", c.sin_pitch, made.sin_pitch},
        {"cos_yaw_fx", c.cos_yaw_fx, made.cos_yaw_fx},
        {"sin_yaw_fx", c.sin_yaw_fx, made.sin_yaw_fx},
        {"cos_pitch_fy", c.cos_pitch_fy, made.cos_pitch_fy},
        {"sin_pitch_fy", c.sin_pitch_fy, made.sin_pitch_fy},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.reset, f.made);
    }
    EXPECT_EQ(c.focal_bank, made.focal_bank);
}
