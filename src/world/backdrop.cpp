// The palette, the panorama behind the scene, the burst of spokes through the
// world origin and the tint of the palette near the origin.
#include "world/backdrop.h"

#include "base/random.h"
#include "deflang/compiler.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "render/glow.h"
#include "render/view.h"
#include "world/world.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

BackdropState backdrop;

// A panorama is shown while the nearest pixel is closer than this; beyond
// kFadeStart it darkens by one palette index every kFadeStep units.
static constexpr double kPanoramaRange = 628.0;
static constexpr double kFadeStart = 500.0;
static constexpr double kFadeStep = 4.0;
static constexpr double kTintSlope = 240.0;
static constexpr int kBlockBytes = 8000;
static constexpr int kBlocks = 8;

void build_palette(int16_t a) {
    uint8_t palette[768];
    for (int k = 0; k < 16; ++k) {
        // 3k x 1.333333 stays just below 4k, so this gives 0, 3, 7, 11, ..., 59.
        const int ramp = static_cast<int>(3 * k * 1.333333);
        const int lifted = static_cast<int>(3 * k * 1.333333 + a);
        const int top = lifted < 63 ? lifted : 63;
        // The colour registers take 6 bits per component.
        palette[3 * k + 0] = static_cast<uint8_t>(a & 63);
        palette[3 * k + 1] = static_cast<uint8_t>(a & 63);
        palette[3 * k + 2] = static_cast<uint8_t>(ramp & 63);
        palette[3 * (16 + k) + 0] = static_cast<uint8_t>(top & 63);
        palette[3 * (16 + k) + 1] = static_cast<uint8_t>(top & 63);
        palette[3 * (16 + k) + 2] = 63;
    }
    std::memset(palette + 3 * 32, 63, 768 - 3 * 32);
    load_palette(palette);
}

void load_palette(const uint8_t* palette) {
    std::memcpy(current_palette, palette, sizeof current_palette);
    // The whole palette is replaced at once; the visible image is shown again
    // with it so that a tint change is seen even before the next frame.
    show_screen();
}

uint32_t panorama_offset(int16_t pitch, int16_t yaw) {
    // The column part is 16-bit unsigned arithmetic throughout; only the row
    // part and the sum need 32 bits (a file for every view is 408956 bytes).
    const uint16_t p = static_cast<uint16_t>(static_cast<uint16_t>(pitch) % 360u);
    uint16_t c = static_cast<uint16_t>(360u - static_cast<uint16_t>(yaw));
    c = static_cast<uint16_t>(c * 32u);
    c = static_cast<uint16_t>(c / 36u);
    c = static_cast<uint16_t>(c * 4u);
    c = static_cast<uint16_t>(c % 320u);
    return static_cast<uint32_t>(p) * 960u + c;
}

// The distance from the viewer to the nearest pixel and that pixel's slot;
// false when there is no pixel to measure.
static bool nearest_pixel_slot(double* distance, int* slot) {
    const int p = world.flight.nearest_pixel;
    if (world.pixel_count <= 0 || p >= world.pixel_count || p >= kMaxPixels) {
        return false;
    }
    const double dx = world.pixel_x[p] - world.viewer.x;
    const double dy = world.pixel_y[p] - world.viewer.y;
    const double dz = world.pixel_z[p] - world.viewer.z;
    *distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    *slot = world.pixel_type[p];
    return *slot < kSlots;
}

void draw_backdrop() {
    double d = 0.0;
    int slot = 0;
    if (!nearest_pixel_slot(&d, &slot) || !(d < kPanoramaRange)) {
        fill_frame(0);
        return;
    }
    char name[sizeof defs.associated_name[0] + 1];
    std::memcpy(name, defs.associated_name[slot], sizeof defs.associated_name[0]);
    name[sizeof defs.associated_name[0]] = '\0';
    if (name[0] == '\0') {
        fill_frame(0);
        return;
    }
    FILE* file = open_dos_file(std::string(name) + ".atm", "rb");
    if (file == nullptr) {
        fill_frame(0);
        return;
    }
    uint8_t* target = frame.draw_target;
    size_t got = 0;
    // The view's 64000 bytes (eight blocks of 8000) come in one read, straight
    // into the frame: no stream buffer in between.
    std::setvbuf(file, nullptr, _IONBF, 0);
    if (std::fseek(file, static_cast<long>(panorama_offset(world.viewer.pitch, world.viewer.yaw)),
                   SEEK_SET) == 0) {
        got = std::fread(target, 1, static_cast<size_t>(kBlocks) * kBlockBytes, file);
    }
    std::fclose(file);
    // A file that ends early would leave part of the previous frame on the
    // screen: the part it does not cover is black instead.
    if (got < static_cast<size_t>(kImageBytes)) {
        std::memset(target + got, 0, kImageBytes - got);
    }
    if (d > kFadeStart) {
        const int k = static_cast<int>((d - kFadeStart) / kFadeStep);
        for (int i = 0; i < kImageBytes; ++i) {
            target[i] = target[i] < k ? 0 : static_cast<uint8_t>(target[i] - k);
        }
    }
}

void draw_origin_burst() {
    aim_camera(0);
    GlowBatch batch;
    // The angle grid follows the clock, read again at every test, so that the
    // burst shimmers; every spoke pair draws two lengths at random.
    for (int a = clock_ticks() % 18; a < clock_ticks() % 18 + 180; a += 18) {
        for (int b = clock_ticks() % 18; b < clock_ticks() % 18 + 180; b += 18) {
            int32_t r = next_random();
            double radius = static_cast<double>((r * 14000) / 32768 + 1000);
            double s = trig.sin[b] * radius;
            double x = trig.cos[a] * s;
            double y = trig.sin[a] * s;
            double z = trig.cos[b] * radius;
            draw_line_3d(-x, -z, y, x, z, -y);

            r = next_random();
            radius = static_cast<double>((r * 7000) / 32768 + 500);
            s = trig.sin[b] * radius;
            x = trig.cos[a] * s;
            y = trig.sin[a] * s;
            z = trig.cos[b] * radius;
            draw_line_3d(-x, y, -z, x, -y, z);
        }
    }
}

void update_origin_tint(double origin_distance) {
    if (origin_distance < kOriginZoneRadius) {
        build_palette(static_cast<int16_t>(63.0 - origin_distance / kTintSlope));
        backdrop.palette_tinted = true;
    } else if (backdrop.palette_tinted) {
        build_palette(0);
        backdrop.palette_tinted = false;
    }
}

void reset_backdrop_state() {
    backdrop = BackdropState{};
}
