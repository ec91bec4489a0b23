// A small scene drawn with the renderer's core operations, pinned by the hash
// of its frame: a floor of lines, a box, an upright frame, a few dots and a
// word of text, seen from a fixed viewer.
#include "render/font.h"
#include "render/glow.h"
#include "render/shapes.h"
#include "support/render_frames.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace render_frames;

namespace {

void draw_scene() {
    start_view();
    view.camera = camera_basis(0, -55, -60, 20, 5, 0);

    // A floor at y = 0: lines along z and along x, 20 units apart.
    view.draw_origin[0] = 0;
    view.draw_origin[1] = 0;
    view.draw_origin[2] = 100;
    for (int i = -4; i <= 4; ++i) {
        draw_local_line(i * 20.0, 0, -80, i * 20.0, 0, 80);
        draw_local_line(-80, 0, i * 20.0, 80, 0, i * 20.0);
    }

    // A box standing on the floor, left of centre, and an upright frame
    // (plane 0) behind and to the right of it.
    draw_local_box(-30, -15, 20, 15, 15, 15);
    draw_local_rectangle(35, -25, 50, 20, 25, 0);

    // Dots hanging above the floor.
    for (int i = 0; i < 5; ++i) {
        draw_local_dot(-40 + i * 20.0, -35, -40);
    }

    // A word hanging above the back edge of the floor.
    draw_text_3d("QUORVELT", -42, -70, 80, 3, 3, 0, 0);
}

} // namespace

TEST(RenderScene, FloorBoxFrameDotsAndText) {
    draw_scene();
    EXPECT_TRUE(
        testing_support::check_image_hash(frame.draw_target, "c80346d6ddc2dae1", "render_scene"));
}
