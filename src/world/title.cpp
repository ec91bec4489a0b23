// The title screen: glowing lettering on a plane below the viewer, which
// spins and sinks towards it leaving fading trails; then model 0 turns in the
// middle band while the lettering above and below it sparkles.
#include "world/title.h"

#include "platform/platform.h"
#include "platform/session.h"
#include "render/font.h"
#include "render/view.h"
#include "world/object_drawing.h"
#include "world/world.h"

#include <cstring>

static constexpr int kBandTop = 65;
static constexpr int kBandBottom = 134;
static constexpr double kStartHeight = -4680.0;
static constexpr double kSinkPerFrame = 25.0;
static constexpr int16_t kYawPerFrame = 2;
static constexpr double kModelLift = 140.0;

struct TitleLine {
    const char* text; // nullptr: the author's name
    double x, z, sx, sy;
};

// The lettering lies flat in the plane y = 0, read along +x, tops towards +z.
static const TitleLine kTitleLines[5] = {
    {"ZANDOVIR", -77, 100, 3, 4},
    {"A SMALL UNIVERSE MADE OF LIGHT", -115, 80, 2, 4},
    {"DRAWN IN GLOWING LINES", -85, 60, 2, 4},
    {"PROTOTYPE VERSION", -56, -85, 1.5, 3},
    {nullptr, 0, -60, 3, 4},
};

// Lowers every lit byte of rows first..last by one.
static void lower_rows(int first, int last) {
    uint8_t* p = frame.draw_target + first * kScreenWidth;
    uint8_t* end = frame.draw_target + (last + 1) * kScreenWidth;
    for (; p < end; ++p) {
        if (*p != 0) {
            --*p;
        }
    }
}

void sparkle_title_bands(uint16_t tick) {
    // Offsets run in a 64 KB window in which image byte q sits at q + 4, and
    // wrap around it; offsets that fall outside the image are skipped.
    uint16_t w = static_cast<uint16_t>(4 + tick % 256);
    for (int visit = 0; visit < 16000; ++visit) {
        if (w >= 4 && w < kImageBytes + 4) {
            const int q = w - 4;
            const int row = q / kScreenWidth;
            if (row < kBandTop || row > kBandBottom) {
                frame.draw_target[q] = static_cast<uint8_t>(frame.draw_target[q] >> 1);
            }
        }
        // 8001 steps down and to the right, then down and to the left.
        w = static_cast<uint16_t>(w + (visit < 8001 ? 321 : 319));
    }
}

void run_title_screen(const char* author) {
    static char author_text[kAuthorLength + 1];
    std::memcpy(author_text, author, strnlen(author, kAuthorLength));
    author_text[strnlen(author, kAuthorLength)] = '\0';
    const double author_x = -6.0 * (static_cast<double>(std::strlen(author_text)) - 1.0);

    world.viewer.y = kStartHeight;
    world.viewer.pitch = 90;
    view.draw_origin[0] = 0.0;
    view.draw_origin[1] = 0.0;
    view.draw_origin[2] = 0.0;
    int16_t spin = kTitleSpinStart;

    while (!key_ready() && mouse.mouse_buttons == 0) {
        if (user_session.title_frame_hook != nullptr) {
            user_session.title_frame_hook();
        }
        const uint16_t t0 = clock_ticks();
        // The draw target is never cleared: old images fade instead.
        aim_camera(0);
        for (const TitleLine& line : kTitleLines) {
            const char* text = line.text != nullptr ? line.text : author_text;
            const double x = line.text != nullptr ? line.x : author_x;
            draw_text_3d(text, x, 0.0, line.z, line.sx, line.sy, 270, 0);
        }
        if (world.viewer.yaw < 360) {
            world.viewer.y += kSinkPerFrame;
            world.viewer.yaw = static_cast<int16_t>(world.viewer.yaw + kYawPerFrame);
            lower_rows(0, kScreenHeight - 1);
        } else {
            spin = static_cast<int16_t>((spin + 1) % 360);
            const int16_t yaw = world.viewer.yaw;
            const double y = world.viewer.y;
            world.viewer.yaw = spin;
            world.viewer.y = y + kModelLift;
            draw_object_model(0);
            world.viewer.yaw = yaw;
            world.viewer.y = y;
            sparkle_title_bands(clock_ticks());
            lower_rows(kBandTop, kBandBottom);
        }
        read_mouse();
        present_frame();
        wait_tick_change(t0);
    }
}
