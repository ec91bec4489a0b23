/*
 * Projects one recorded position per frame to an image cell, draws a glowing diamond there and
 * gives the window the same shape as line segments. The functions share one track and an index
 * into it. Drawing only reads the index, so the ghost stays at the same point until
 * ghost_next_frame moves it on.
 */
#include "world/ghost.h"

#include "platform/overlay.h"
#include "platform/platform.h"
#include "render/glow.h"
#include "render/view.h"
#include "world/world.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace {

struct GhostState {
    std::vector<GhostPoint> track;
    size_t next = 0;
};

GhostState ghost;

// The diamond's half width and height, in columns and rows, and its dot's.
constexpr int kReach = 6;
constexpr int kDot = 1;

int clamped(int v, int low, int high) {
    return v < low ? low : v > high ? high : v;
}

} // namespace

void set_ghost_track(std::vector<GhostPoint> track) {
    if (track.empty()) {
        // An empty track clears the marks here, without waiting for the next draw_ghost_frame.
        set_window_marks({});
    }
    ghost.track = std::move(track);
    ghost.next = 0;
}

bool ghost_loaded() {
    return !ghost.track.empty();
}

std::vector<OverlaySegment> ghost_marker(int column, int row) {
    // Half a cell is added to measure from the cell's centre: column 10 gives x = 10.5, a diamond
    // from 4.5 to 16.5 and a dot from 9.5 to 11.5.
    const float x = static_cast<float>(column) + 0.5f;
    const float y = static_cast<float>(row) + 0.5f;
    std::vector<OverlaySegment> marker;
    for (const float r : {static_cast<float>(kReach), static_cast<float>(kDot)}) {
        marker.push_back(OverlaySegment{x - r, y, x, y - r});
        marker.push_back(OverlaySegment{x, y - r, x + r, y});
        marker.push_back(OverlaySegment{x + r, y, x, y + r});
        marker.push_back(OverlaySegment{x, y + r, x - r, y});
    }
    return marker;
}

bool draw_ghost_frame() {
    aim_camera(0);
    // The index is tested before the track is read, so an empty or finished track takes the same
    // path as a point that does not project.
    const auto centre = ghost.next < ghost.track.size()
                            ? project_point(ghost.track[ghost.next].x, ghost.track[ghost.next].y,
                                            ghost.track[ghost.next].z)
                            : std::nullopt;
    if (!centre) {
        set_window_marks({});
        return false;
    }
    const int32_t cx = centre->column;
    const int32_t cy = centre->row;
    // The diamond's corners kept within the image, where glow_line draws.
    const int32_t left = clamped(cx - kReach, 0, kScreenWidth - 1);
    const int32_t right = clamped(cx + kReach, 0, kScreenWidth - 1);
    const int32_t top = clamped(cy - kReach, 0, kScreenHeight - 1);
    const int32_t bottom = clamped(cy + kReach, 0, kScreenHeight - 1);
    // Near an edge the diamond is squashed, not cut: cx = 2 puts the left corner at 0 instead of
    // -4.
    glow_line(left, cy, cx, top);
    glow_line(cx, top, right, cy);
    glow_line(right, cy, cx, bottom);
    glow_line(cx, bottom, left, cy);
    glow_kernel(cx, cy);
    // The marker is built from the unclamped centre, so its corners can lie outside the image.
    set_window_marks(ghost_marker(cx, cy));
    return true;
}

void ghost_next_frame() {
    // The index stops at the track's size: after three points it stays at 3 and nothing more is
    // drawn.
    if (ghost.next < ghost.track.size()) {
        ++ghost.next;
    }
}

void reset_ghost_state() {
    // Tested before the state is replaced, since the assignment below empties the track; without a
    // track the window's marks are left alone.
    if (!ghost.track.empty()) {
        set_window_marks({});
    }
    ghost = GhostState();
}
