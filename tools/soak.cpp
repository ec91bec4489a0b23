// A long soak of the sample universe: the random pilot of soak_pilot.h flies
// for N frames, checking the world's invariants after every frame, in a
// temporary directory of its own.
//
// Usage: soak [frames] [seed] [universe directory]
//   frames    frames to run (default 100000)
//   seed      the pilot's random seed (default: from the clock; printed)
//   universe  the built sample universe (default: "universe" next to the
//             directory of this program, as the build lays it out)
// Exit code 0 when every frame passed, 1 on a broken invariant or an
// unexpected end of the program.
#include "soak_pilot.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

static void print_state() {
    const FlightState& f = world.flight;
    std::printf("state: pixels %d objects %d view (%.1f, %.1f, %.1f) pitch %d yaw %d look %d %d\n"
                "       dock_progress %.2f undocking %d walking %d boarding %d turns %d %d %d\n"
                "       cockpit_asc %d cockpit_dec %d selected_model %d mouse_look %d\n",
                world.pixel_count, world.object_count, view.x, view.y, view.z, view.pitch, view.yaw,
                mouse.look_x, mouse.look_y, f.dock_progress, f.undocking, f.walking, f.boarding,
                f.spin_turn, f.lead_turn, f.origin_turn, f.cockpit_asc, f.cockpit_dec,
                f.selected_model, f.mouse_look);
}

static void print_counts(const soak::Counts& c) {
    std::printf("frames %ld: docks %ld walks %ld boardings %ld pick-ups %ld drops %ld notes %ld "
                "saves %ld restores %ld bombs %ld snapshots %ld jumps %ld\n",
                c.frames, c.docks, c.walks, c.boardings, c.pick_ups, c.drops, c.notes, c.saves,
                c.restores, c.bombs, c.snapshots, c.jumps);
}

int main(int argc, char** argv) {
    const long frames = argc > 1 ? std::atol(argv[1]) : 100000;
    const uint32_t seed =
        argc > 2
            ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10))
            : static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count());
    std::string universe;
    if (argc > 3) {
        universe = fs::absolute(argv[3]).string();
    } else {
        std::error_code error;
        universe = (fs::read_symlink("/proc/self/exe", error).parent_path() / "universe").string();
    }
    std::printf("soak: %ld frames, seed %u, universe %s\n", frames, seed, universe.c_str());
    std::fflush(stdout);

    const fs::path work = fs::temp_directory_path() / ("quorvelt-soak-" + std::to_string(getpid()));
    fs::create_directories(work);
    fs::current_path(work);
    if (soak::copy_universe(universe).empty()) {
        std::printf("no sample universe in %s\n", universe.c_str());
        return 1;
    }
    const int code = soak::start_new_universe(120, 300);
    if (code >= 0) {
        std::printf("start-up ended with code %d:\n%s\n", code, scripted::output().c_str());
        return 1;
    }
    soak::Pilot pilot(seed);
    const auto start = std::chrono::steady_clock::now();
    bool passed = true;
    for (long n = 0; n < frames; ++n) {
        if (!pilot.step()) {
            std::printf("FAILED after %ld frames: %s\n", pilot.counts().frames,
                        pilot.failure().c_str());
            print_state();
            passed = false;
            break;
        }
        if ((n + 1) % 100000 == 0) {
            print_counts(pilot.counts());
            print_state();
            std::fflush(stdout);
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    print_counts(pilot.counts());
    std::printf("%ld frames in %.0f s\n", pilot.counts().frames, seconds);
    fs::current_path(fs::temp_directory_path());
    std::error_code error;
    fs::remove_all(work, error);
    return passed ? 0 : 1;
}
