// Every world step that draws takes the camera from the viewer's pose as it
// is when the step runs: a pose moved since the camera was last aimed (by a
// command, the carried lens, boarding, a test) is what the step draws.
#include "deflang/interpreter.h"
#include "harness/scratch_dir.h"
#include "harness/universe.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"
#include "render/view.h"
#include "world/close_definitions.h"
#include "world/cockpit.h"
#include "world/docking.h"
#include "world/explosions.h"
#include "world/ghost.h"
#include "world/object_drawing.h"
#include "world/objects.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

using Image = std::vector<uint8_t>;

constexpr int kPixel = 0;

// A free object (no host) `ahead` units in front of the viewer's rest point,
// standing still; returns its index.
int add_free_object(double ahead) {
    const int k = world.object_count++;
    world.object_model[k] = 0;
    world.object_host[k] = -1;
    world.object_dx[k] = world.object_dy[k] = world.object_dz[k] = 0;
    world.object_x[k] = world.viewer.x;
    world.object_y[k] = world.viewer.y;
    world.object_z[k] = world.viewer.z + ahead;
    return k;
}

// What `step` draws into a cleared image.
Image drawn_by(const std::function<void()>& step) {
    std::memset(frame.draw_target, 0, kImageBytes);
    step();
    return Image(frame.draw_target, frame.draw_target + kImageBytes);
}

bool blank(const Image& image) {
    for (uint8_t b : image) {
        if (b != 0) {
            return false;
        }
    }
    return true;
}

void set_pose(const ViewerPose& pose) {
    set_viewer_position(pose.x, pose.y, pose.z);
    set_viewer_angles(pose.pitch, pose.yaw);
}

TEST(CameraAim, EveryDrawingStepSeesThePoseAsItIsNow) {
    harness::ScratchDir dir("camera-aim");
    harness::copy_universe();
    ASSERT_EQ(harness::start_new_universe(120, 300), -1);
    harness::rest_before_docking_point(kPixel);
    // A frame measures the distances and fills the close cache.
    ASSERT_FALSE(harness::run_frames(1).ended());
    const ViewerPose here = world.viewer;
    ViewerPose elsewhere = here;
    elsewhere.x += 40;
    elsewhere.y -= 20;
    elsewhere.z += 30;
    elsewhere.pitch = 10;
    elsewhere.yaw = 15;
    // The targeting marks show the velocity marker.
    world.flight.velocity_z = 5;

    struct Step {
        const char* name;
        std::function<void()> draw;
    };
    const Step steps[] = {
        {"a pixel's definition",
         [] {
             interp.current_pixel = kPixel;
             draw_definition(static_cast<int16_t>(world.pixel_type[kPixel]));
         }},
        {"an object model",
         [] {
             view.draw_origin[0] = world.pixel_x[kPixel];
             view.draw_origin[1] = world.pixel_y[kPixel];
             view.draw_origin[2] = world.pixel_z[kPixel];
             draw_object_model(0);
         }},
        {"the free objects",
         [] {
             const int count = world.object_count;
             add_free_object(200);
             free_objects_frame();
             world.object_count = static_cast<int16_t>(count);
         }},
        {"a burst",
         [] {
             const int count = world.object_count;
             EXPECT_TRUE(explode_object(add_free_object(300), 100));
             EXPECT_EQ(world.object_count, count);
         }},
        {"the ghost",
         [] {
             set_ghost_track({{world.viewer.x + 5, world.viewer.y, world.viewer.z + 100}});
             EXPECT_TRUE(draw_ghost_frame());
             set_ghost_track({});
         }},
        {"the targeting marks",
         [] {
             cockpit_pose();
             draw_targeting_marks();
         }},
        {"the cockpit",
         [] {
             cockpit_pose();
             draw_cockpit(0, false);
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The camera aimed where the viewer is.
        set_pose(here);
        aim_camera(0);
        const Image fresh = drawn_by(step.draw);
        ASSERT_FALSE(blank(fresh));
        // The same step from elsewhere draws something else, so that a
        // camera left behind would show.
        set_pose(elsewhere);
        aim_camera(0);
        const Image away = drawn_by(step.draw);
        ASSERT_NE(away, fresh);
        // The camera still aimed from elsewhere when the viewer has come
        // back: the step draws what it drew with a fresh camera.
        set_pose(here);
        EXPECT_EQ(drawn_by(step.draw), fresh);
    }
}

} // namespace
