// Places where more definitions are close than the close cache holds.
#include "world/close_crowds.h"

#include "deflang/compiler.h"
#include "deflang/definition_problems.h"
#include "render/view.h"
#include "world/close_definitions.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>

std::vector<CloseCrowd> find_close_crowds() {
    std::vector<CloseCrowd> crowds;
    for (int v = 0; v < world.pixel_count; ++v) {
        world.viewer.x = world.pixel_x[v];
        world.viewer.y = world.pixel_y[v];
        world.viewer.z = world.pixel_z[v];
        // The distances as the flight measures them each frame.
        for (int i = 0; i < world.pixel_count; ++i) {
            const double dx = world.pixel_x[i] - world.viewer.x;
            const double dy = world.pixel_y[i] - world.viewer.y;
            const double dz = world.pixel_z[i] - world.viewer.z;
            world.pixel_distance[i] = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
        }
        definition_problems.record.refused.clear();
        rebuild_close_cache();
        if (definition_problems.record.refused.empty()) {
            continue;
        }
        CloseCrowd crowd{v, {}};
        for (int e = 0; e < defs.cache_count; ++e) {
            crowd.slots.push_back(defs.cache_slot[e]);
        }
        // A refused slot is asked for again by every close pixel of its type.
        for (int16_t slot : definition_problems.record.refused) {
            if (std::find(crowd.slots.begin(), crowd.slots.end(), slot) == crowd.slots.end()) {
                crowd.slots.push_back(slot);
            }
        }
        crowds.push_back(crowd);
    }
    definition_problems.record.refused.clear();
    return crowds;
}
