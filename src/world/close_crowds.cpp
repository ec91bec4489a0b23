// Where the program would stop because more definitions are close than the
// close cache holds: the world's own frame steps move the craft and the
// pixels, and the close cache's own policy says what would be held.
#include "world/close_crowds.h"

#include "deflang/compiler.h"
#include "world/close_definitions.h"
#include "world/docking.h"
#include "world/flight.h"
#include "world/frame_steps.h"
#include "world/objects.h"
#include "world/world.h"

#include <algorithm>

namespace {

// The module states a flight's frames change, kept to start each flight
// from the same universe.
struct WorldKept {
    World world_state;
    DockingState docking_state;
    ViewerMeasures measure_state;
    ObjectsState objects_state;
};

void keep(WorldKept* k) {
    k->world_state = world;
    k->docking_state = docking;
    k->measure_state = measures;
    k->objects_state = objects;
}

void put_back(const WorldKept& k) {
    world = k.world_state;
    docking = k.docking_state;
    measures = k.measure_state;
    objects = k.objects_state;
}

// The slots the rebuild would hold now, each once; more than kCacheEntries
// of them end the program at the rebuild (a close slot that the cache
// lacks is drawn in the same frame, and its miss rebuilds).
std::vector<int16_t> close_slots_now() {
    std::vector<int16_t> slots;
    visit_close_slots([&slots](int16_t slot) {
        if (std::find(slots.begin(), slots.end(), slot) == slots.end()) {
            slots.push_back(slot);
        }
    });
    return slots;
}

// One frame of the main loop without input and without drawing: the steps
// that move the craft, the pixels and the walker, then the close set where
// drawing would ask for it, then the docking progress. True when the
// program would stop in this frame; `crowd` gets the close slots.
bool frame_stops(std::vector<int16_t>* crowd) {
    motion_frame();
    measures_frame();
    walk_frame();
    *crowd = close_slots_now();
    if (crowd->size() > static_cast<size_t>(kCacheEntries)) {
        return true;
    }
    advance_docking();
    return false;
}

struct FlightRun {
    int frames = 0;
    bool stopped = false;
    std::vector<int16_t> slots;
};

// Runs up to `n` frames (fewer when `until` holds first or the program
// stops); true when the program stopped.
template <typename Until> bool run(FlightRun* r, int n, Until until) {
    for (int i = 0; i < n && !until(); ++i) {
        ++r->frames;
        if (frame_stops(&r->slots)) {
            r->stopped = true;
            return true;
        }
    }
    return false;
}

bool never() {
    return false;
}

} // namespace

std::vector<CloseCrowd> find_close_crowds() {
    static WorldKept start; // large: not on the stack
    static WorldKept first;
    keep(&start);
    std::vector<CloseCrowd> crowds;
    FlightRun r;
    if (run(&r, 1, never)) {
        crowds.push_back(CloseCrowd{CloseFlight::kStart, -1, 1, r.slots});
        put_back(start);
        return crowds;
    }
    keep(&first);
    for (int p = 0; p < world.pixel_count; ++p) {
        // Passing: at rest at the centre of the pixel as it is after the
        // first frame.
        put_back(first);
        FlightRun passing;
        passing.frames = 1;
        world.flight.velocity_x = 0;
        world.flight.velocity_y = 0;
        world.flight.velocity_z = 0;
        set_viewer_position(world.pixel_x[p], world.pixel_y[p], world.pixel_z[p]);
        if (run(&passing, 1, never)) {
            crowds.push_back(CloseCrowd{CloseFlight::kPassing, p, passing.frames, passing.slots});
        }
        // Docking, and walking when docked.
        put_back(first);
        FlightRun dock;
        dock.frames = 1;
        FlightState& f = world.flight;
        const int t = world.pixel_type[p];
        set_viewer_angles(0, 0);
        set_viewer_position(world.pixel_x[p] + defs.dock_x[t],
                            world.pixel_y[p] + defs.dock_y[t] - 76,
                            world.pixel_z[p] + defs.dock_z[t] - 80);
        bool stopped = run(&dock, 4, never);
        if (!stopped) {
            dock_command();
            stopped = run(&dock, 60, []() { return world.flight.dock_progress == kDocked; });
        }
        if (stopped) {
            crowds.push_back(CloseCrowd{CloseFlight::kDocking, p, dock.frames, dock.slots});
            continue;
        }
        if (f.dock_progress != kDocked) {
            continue;
        }
        set_viewer_angles(0, world.viewer.yaw);
        exit_command();
        if (run(&dock, 3, never)) {
            crowds.push_back(CloseCrowd{CloseFlight::kWalking, p, dock.frames, dock.slots});
        }
    }
    put_back(start);
    return crowds;
}
