// Which definitions are close to the viewer, and drawing a definition
// through the close cache: on a miss the cache is rebuilt from scratch, in
// a fixed order, with every definition that is close now.
#include "world/close_definitions.h"

#include "deflang/close_cache.h"
#include "deflang/compiler.h"
#include "deflang/interpreter.h"
#include "render/view.h"
#include "world/world.h"

#include <cmath>
#include <functional>

// Resting objects are close while their host is nearer than this; free
// objects while they themselves are nearer to the viewer than this.
constexpr float kRestingObjectRange = 4000.0f;
constexpr double kFreeObjectRange = 1000.0;

void visit_close_slots(const std::function<void(int16_t slot)>& visit) {
    // Pixel types, in the order of the first close pixel of each type. The
    // mass is read at each pixel: a compile on the way sets it afresh.
    for (int p = 0; p < world.pixel_count; ++p) {
        const uint16_t type = world.pixel_type[p];
        if (world.pixel_distance[p] < defs.total_mass[type]) {
            visit(static_cast<int16_t>(type));
        }
    }
    // Object models, in the order of the first close object of each model;
    // the built-in models 0, 1 and 2 have no definition.
    for (int i = 0; i < world.object_count; ++i) {
        const int16_t model = world.object_model[i];
        if (model < 3) {
            continue;
        }
        const int16_t host = world.object_host[i];
        bool close = false;
        if (host >= 0) {
            close = world.pixel_distance[host] < kRestingObjectRange;
        } else {
            const double dx = world.object_x[i] - world.viewer.x;
            const double dy = world.object_y[i] - world.viewer.y;
            const double dz = world.object_z[i] - world.viewer.z;
            close = std::sqrt(dx * dx + dy * dy + dz * dz) < kFreeObjectRange;
        }
        if (close) {
            visit(static_cast<int16_t>(kFirstModelSlot + model));
        }
    }
    // The model chosen for dropping.
    if (world.flight.selected_model >= 3) {
        visit(static_cast<int16_t>(kFirstModelSlot + world.flight.selected_model));
    }
}

void rebuild_close_cache() {
    defs.cache_count = 0;
    visit_close_slots([](int16_t slot) { ensure_compiled(slot); });
}

void draw_definition(int16_t slot) {
    aim_camera(0);
    const int pixel = interp.current_pixel;
    double distance = 0;
    if (slot <= 249) {
        distance = world.pixel_distance[pixel];
        const double origin[3] = {world.pixel_x[pixel], world.pixel_y[pixel], world.pixel_z[pixel]};
        if (draw_far_pixel(slot, origin, distance)) {
            return;
        }
    }
    int e = find_cache_entry(slot);
    if (e < 0) {
        rebuild_close_cache();
        e = find_cache_entry(slot);
    }
    if (e < 0 && defs.cache_count < kCacheEntries) {
        // The rebuild does not admit every slot that callers draw in full (a
        // pixel exactly at its total_mass distance, objects on a pixel
        // exactly at their range): compile it on its own while there is room
        // rather than rebuild again.
        ensure_compiled(slot);
        e = find_cache_entry(slot);
    }
    if (e < 0) {
        // The cache is full of definitions that are really close, or
        // PIXELS.DEF could not be opened: nothing is drawn this frame. Only
        // the rebuild's own overflow ends the program.
        return;
    }
    // The bomb shakes the pixel it is about to hit (the objects on it get
    // the same from their caller).
    if (slot <= 249 && pixel == world.flight.nearest_pixel) {
        view.blast_countdown = static_cast<int8_t>(world.flight.bomb_countdown);
    }
    draw_cached_definition(slot, e, distance);
}
