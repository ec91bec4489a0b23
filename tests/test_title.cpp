// The title screen: how it ends, where it leaves the camera, and the sparkle
// that never touches the middle band or anything outside the image.
#include "platform/platform.h"
#include "platform/platform_scripted.h"
#include "render/view.h"
#include "world/layer_state.h"
#include "world/title.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

void set_up_title() {
    reset_world_layer();
    scripted::reset();
    build_trig_tables();
    set_graphics_mode();
    // Scripts that go wrong end the run rather than hang it.
    scripted::set_frame_limit(400);
}

TEST(Title, KeyAlreadyWaitingEndsItBeforeAnyFrame) {
    set_up_title();
    scripted::key_at_frame(0, 'q');
    run_title_screen("A. N. AUTHOR");
    EXPECT_EQ(scripted::frames_presented(), 0);
    EXPECT_TRUE(key_ready()); // the key stays for the caller
    EXPECT_EQ(read_key(), 'q');
    EXPECT_DOUBLE_EQ(world.viewer.y, -4680.0);
    EXPECT_EQ(world.viewer.pitch, 90);
    EXPECT_EQ(world.viewer.yaw, 0);
}

TEST(Title, CameraWhereTheEndingInputLeftIt) {
    struct Row {
        const char* name;
        bool button;
        int frame;  // the input arrives after this many frames
        int frames; // frames shown until the title ends
        double y;
        int16_t yaw;
    };
    static const Row rows[] = {
        {"key after 10 frames", false, 10, 10, -4430.0, 20},
        // A button is seen by the mouse read of the next frame.
        {"left button after 5 frames", true, 5, 6, -4530.0, 12},
        {"key after both phases", false, 200, 200, -180.0, 360},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        set_up_title();
        if (row.button) {
            scripted::buttons_at_frame(row.frame, 1);
        } else {
            scripted::key_at_frame(row.frame, 'q');
        }
        run_title_screen("A. N. AUTHOR");
        EXPECT_EQ(scripted::frames_presented(), row.frames);
        EXPECT_DOUBLE_EQ(world.viewer.y, row.y);
        EXPECT_EQ(world.viewer.yaw, row.yaw);
        EXPECT_EQ(world.viewer.pitch, 90);
        EXPECT_EQ(key_ready(), !row.button);
    }
}

TEST(Title, LetteringShowsAndStaysOutOfTheMiddleBandInTheSecondPhase) {
    set_up_title();
    scripted::capture_frame(180);
    scripted::capture_frame(260);
    scripted::key_at_frame(260, 'q');
    run_title_screen("A. N. AUTHOR");
    for (int f : {180, 260}) {
        SCOPED_TRACE(f);
        const std::vector<uint8_t> image = scripted::captured_image(f);
        ASSERT_EQ(image.size(), static_cast<size_t>(kImageBytes));
        int top = 0;
        int bottom = 0;
        for (int i = 0; i < kImageBytes; ++i) {
            const int row = i / kScreenWidth;
            top += row < 65 && image[i] != 0;
            bottom += row > 134 && image[i] != 0;
        }
        // The title and credits above the band, the author's name below it.
        EXPECT_GT(top, 200);
        EXPECT_GT(bottom, 50);
    }
}

TEST(Title, SparkleHalvesOnlyBytesOutsideTheBandInsideTheImage) {
    reset_world_layer();
    // The image inside a larger block, so that bytes just before and after
    // it can be watched.
    static uint8_t block[16 + kImageBytes + 2000];
    for (uint16_t tick : {0, 1, 255, 256, 4000}) {
        SCOPED_TRACE(tick);
        std::memset(block, 0xFF, sizeof block);
        frame.draw_target = block + 16;
        sparkle_title_bands(tick);
        int halved = 0;
        for (size_t i = 0; i < sizeof block; ++i) {
            const long q = static_cast<long>(i) - 16;
            const bool in_image = q >= 0 && q < kImageBytes;
            const long row = q / kScreenWidth;
            if (!in_image || (row >= 65 && row <= 134)) {
                ASSERT_EQ(block[i], 0xFF) << "byte " << q;
            } else if (block[i] != 0xFF) {
                // A byte is halved once per visit.
                ASSERT_TRUE(block[i] == 0x7F || block[i] == 0x3F || block[i] == 0x1F)
                    << "byte " << q;
                ++halved;
            }
        }
        // The first visit is column tick mod 256 of row 0, the next one step
        // down and right.
        const int first = tick % 256;
        EXPECT_EQ(frame.draw_target[first], 0x7F);
        EXPECT_EQ(frame.draw_target[first + 321], 0x7F);
        EXPECT_EQ(frame.draw_target[first + 1], 0xFF);
        // About 16000 visits, of which the image outside the band gets the
        // part that falls on its 130 of 200 rows.
        EXPECT_GT(halved, 8000);
        EXPECT_LT(halved, 12000);
    }
    frame.draw_target = frame.offscreen_image;
}

} // namespace
