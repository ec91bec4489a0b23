// The close cache: the first cache_count entries of the element store hold
// the definitions of everything near enough to be drawn in full. It is
// rebuilt from scratch, in a fixed order, whenever the interpreter misses.
#include "deflang/close_cache.h"

#include "deflang/compiler.h"
#include "render/view.h"
#include "world/world.h"

#include <cmath>

// Resting objects are close while their host is nearer than this; free
// objects while they themselves are nearer to the viewer than this.
constexpr float kRestingObjectRange = 4000.0f;
constexpr double kFreeObjectRange = 1000.0;

int find_cache_entry(int16_t slot) {
    for (int e = 0; e < defs.cache_count && e < kCacheEntries; ++e) {
        if (defs.cache_slot[e] == slot) {
            return e;
        }
    }
    return -1;
}

void ensure_compiled(int16_t slot) {
    if (find_cache_entry(slot) < 0) {
        compile_definition(slot);
    }
}

void rebuild_close_cache() {
    defs.cache_count = 0;
    // Pixel types, in the order of the first close pixel of each type.
    for (int p = 0; p < world.pixel_count; ++p) {
        const uint16_t type = world.pixel_type[p];
        if (world.pixel_distance[p] < defs.total_mass[type]) {
            ensure_compiled(static_cast<int16_t>(type));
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
            const double dx = world.object_x[i] - view.x;
            const double dy = world.object_y[i] - view.y;
            const double dz = world.object_z[i] - view.z;
            close = std::sqrt(dx * dx + dy * dy + dz * dz) < kFreeObjectRange;
        }
        if (close) {
            ensure_compiled(static_cast<int16_t>(kFirstModelSlot + model));
        }
    }
    // The model chosen for dropping.
    if (world.flight.selected_model >= 3) {
        ensure_compiled(static_cast<int16_t>(kFirstModelSlot + world.flight.selected_model));
    }
}
