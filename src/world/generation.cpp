// A new universe from the seed: pixel positions, the object layout and the
// layout form of the position test.
#include "world/generation.h"

#include <cmath>

#include "base/random.h"
#include "deflang/close_cache.h"
#include "deflang/compiler.h"
#include "platform/system.h"
#include "world/boxes.h"
#include "world/world.h"

GenerationState generation;

int32_t scaled_draw(int16_t s) {
    const int32_t r = next_random();
    return (r * static_cast<int32_t>(s)) / 32768;
}

// A float truncated toward zero and kept to its low 16 bits, as the layout
// takes the spans of an area. Values beyond the 32-bit range (never seen in a
// sensible definition) are first held at its ends.
static int16_t truncate_to_16(float v) {
    double d = std::trunc(static_cast<double>(v));
    if (!(d >= -2147483648.0)) {
        d = -2147483648.0;
    }
    if (d > 2147483647.0) {
        d = 2147483647.0;
    }
    return static_cast<int16_t>(
        static_cast<uint16_t>(static_cast<uint32_t>(static_cast<int32_t>(d))));
}

void place_pixels() {
    for (int i = 0; i < kMaxPixels; ++i) {
        world.pixel_type[i] =
            static_cast<uint16_t>(world.type_count > 0 ? i % world.type_count : 0);
        const int32_t x1 = scaled_draw(10000);
        const int32_t x2 = scaled_draw(10000);
        world.pixel_x[i] = static_cast<int16_t>(x1 - x2) * 150.0;
        const int32_t y1 = scaled_draw(1000) - 500;
        world.pixel_y[i] = y1 * 150.0;
        const int32_t z1 = scaled_draw(10000);
        const int32_t z2 = scaled_draw(10000);
        world.pixel_z[i] = static_cast<int16_t>(z1 - z2) * 150.0;
        world.pixel_orbit_drive[i] = 0;
    }
}

// The difference of two draws, the first minus the second (the order of the
// two calls is fixed: it decides the layout).
static int32_t draw_difference(int16_t s) {
    const int32_t first = scaled_draw(s);
    const int32_t second = scaled_draw(s);
    return first - second;
}

void lay_out_objects() {
    generation.layout_mode = true;
    world.object_count = 0;
    const int requested = world.objects_requested;
    for (int k = 0; k < requested && world.object_count < kMaxObjects; ++k) {
        out_printf("Disposing objects, please wait. Percentage completed: %d \r",
                   k * 100 / requested);
        const int index = world.object_count;
        int host = 0;
        int16_t t = 0;
        PositionResult test{0, 0.0};
        bool placed = false;
        for (int attempt = 0; attempt < kLayoutAttempts; ++attempt) {
            host = scaled_draw(world.pixel_count);
            world.object_host[index] = static_cast<int16_t>(host);
            t = static_cast<int16_t>(world.pixel_type[host]);
            defs.cache_count = 0;
            compile_definition(t);
            world.object_model[index] = static_cast<int16_t>(k % world.model_count);
            const int16_t sx = truncate_to_16(defs.dock_span_x[t]);
            double dx = draw_difference(sx);
            double dz;
            if (defs.dock_span_z[t] >= 0) {
                const int16_t sz = truncate_to_16(defs.dock_span_z[t]);
                dz = draw_difference(sz);
            } else {
                // A disc of radius span_x: both offsets come from the square
                // that fits inside it.
                dx = dx / 1.4142;
                dz = draw_difference(sx) / 1.4142;
            }
            world.object_dx[index] = dx;
            world.object_dz[index] = dz;
            world.object_x[index] = 0.0;
            world.object_y[index] = 0.0;
            world.object_z[index] = 0.0;
            test = position_test_layout(host, dx, dz);
            if (test.result != 2) {
                placed = true;
                break;
            }
        }
        if (!placed) {
            // No allowed place in all those attempts: the areas of the world
            // are forbidden (near enough) everywhere. The object is not made,
            // nor are the ones after it.
            break;
        }
        if (world.object_model[index] == 1) {
            world.pixel_orbit_drive[host]++;
        }
        world.object_dy[index] = test.result == 1 ? test.surface : defs.dock_y[t];
        world.object_count++;
    }
    generation.layout_mode = false;
}

PositionResult position_test_layout(int pixel, double x, double z) {
    double best = 1e10;
    PositionResult out{0, 0.0};
    for_each_collision_box(pixel, 0.0, 0.0, 0.0, true, [&](const CollisionBox& box) {
        if (box.kind == kCollisionHigh) {
            return; // a floating box: nothing rests on it during the layout
        }
        if (box.c[0] - box.h[0] <= x && x <= box.c[0] + box.h[0] && box.c[2] - box.h[2] <= z &&
            z <= box.c[2] + box.h[2]) {
            out.result = box.kind == kForbidden ? 2 : 1;
            const double top = box.c[1] - box.h[1]; // y points down: the upper face
            if (top < best) {
                best = top;
                out.surface = top;
            }
        }
    });
    return out;
}

void reset_generation_state() {
    generation = GenerationState{};
}
