#include "world/ghost.h"

#include "render/glow.h"
#include "render/view.h"
#include "world/world.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace {

struct GhostState {
    std::vector<GhostPoint> track;
    size_t next = 0;
};

GhostState ghost;

// The arms of the plus, in columns or rows either side of its centre.
constexpr int kArm = 2;

} // namespace

void set_ghost_track(std::vector<GhostPoint> track) {
    ghost.track = std::move(track);
    ghost.next = 0;
}

bool ghost_loaded() {
    return !ghost.track.empty();
}

bool draw_ghost_frame() {
    aim_camera(0);
    if (ghost.next >= ghost.track.size()) {
        return false;
    }
    const GhostPoint p = ghost.track[ghost.next];
    const auto centre = project_point(p.x, p.y, p.z);
    if (!centre) {
        return false;
    }
    // project_point keeps the centre 3 columns and rows inside the image,
    // so the arms and their kernels stay within it.
    const int32_t cx = centre->column;
    const int32_t cy = centre->row;
    glow_kernel(cx, cy);
    for (int d = 1; d <= kArm; ++d) {
        glow_kernel(cx - d, cy);
        glow_kernel(cx + d, cy);
        glow_kernel(cx, cy - d);
        glow_kernel(cx, cy + d);
    }
    return true;
}

void ghost_next_frame() {
    if (ghost.next < ghost.track.size()) {
        ++ghost.next;
    }
}

void reset_ghost_state() {
    ghost = GhostState();
}
