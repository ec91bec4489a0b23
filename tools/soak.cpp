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
// unexpected end of the program. An overflow of the close cache (too many
// distinct definitions near one place, which ends the program with code
// 255) is counted and the run goes on in a fresh universe.
#include "soak_pilot.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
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
    std::printf("       close cache:");
    for (int e = 0; e < defs.cache_count && e < kCacheEntries; ++e) {
        const int slot = defs.cache_slot[e];
        if (slot < kMaxTypes) {
            std::printf(" type %d", slot);
        } else {
            std::printf(" model %d", slot - kFirstModelSlot);
        }
    }
    std::printf("\n");
}

static void print_counts(const soak::Counts& c, long cache_stops) {
    std::printf("frames %ld: docks %ld walks %ld boardings %ld pick-ups %ld drops %ld notes %ld "
                "saves %ld restores %ld bombs %ld snapshots %ld jumps %ld cache stops %ld\n",
                c.frames, c.docks, c.walks, c.boardings, c.pick_ups, c.drops, c.notes, c.saves,
                c.restores, c.bombs, c.snapshots, c.jumps, cache_stops);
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
    // More distinct definitions close at once than the close cache holds
    // end the program with code 255, as they must. A long run of dropping
    // objects of many models gathers them; the soak then counts the stop and
    // goes on in a fresh universe with the next seed.
    auto pilot = std::make_unique<soak::Pilot>(seed);
    soak::Counts total;
    long cache_stops = 0;
    const auto start = std::chrono::steady_clock::now();
    bool passed = true;
    long next_report = 100000;
    while (total.frames + pilot->counts().frames < frames) {
        if (pilot->step()) {
            if (total.frames + pilot->counts().frames >= next_report) {
                soak::Counts so_far = total;
                so_far += pilot->counts();
                print_counts(so_far, cache_stops);
                print_state();
                std::fflush(stdout);
                next_report += 100000;
            }
            continue;
        }
        if (pilot->exit_code() == 255 &&
            scripted::output().find("Too many close zandovir!!!") != std::string::npos) {
            ++cache_stops;
            total += pilot->counts();
            print_state();
            std::printf("the close cache overflowed after %ld frames; a fresh universe\n",
                        total.frames);
            if (soak::start_new_universe(120, 300) >= 0) {
                std::printf("start-up ended:\n%s\n", scripted::output().c_str());
                passed = false;
                break;
            }
            pilot = std::make_unique<soak::Pilot>(seed + static_cast<uint32_t>(cache_stops));
            continue;
        }
        total += pilot->counts();
        std::printf("FAILED after %ld frames: %s\n", total.frames, pilot->failure().c_str());
        print_state();
        passed = false;
        break;
    }
    if (passed) {
        total += pilot->counts();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    print_counts(total, cache_stops);
    std::printf("%ld frames in %.0f s, %s\n", total.frames, seconds, passed ? "passed" : "FAILED");
    fs::current_path(fs::temp_directory_path());
    std::error_code error;
    fs::remove_all(work, error);
    return passed ? 0 : 1;
}
