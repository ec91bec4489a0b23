// A long soak of the sample universe: the random pilot of the harness flies
// for N frames, checking the world's invariants after every frame, in a
// scratch directory of its own.
//
// Usage: soak [frames] [seed] [universe directory]
//   frames    frames to run (default 100000)
//   seed      the pilot's random seed (default: from the clock; printed)
//   universe  the built sample universe (default: $QUORVELT_UNIVERSE, else
//             the build's <build>/universe)
// Exit code 0 when every frame passed and a mission of every kind reached
// its goal; 1 on a broken invariant, a mission stuck past its frame limit,
// a kind of mission of which more than half gave up over 100000 frames, an
// unexpected end of the program, or a kind of mission that never
// completed. An overflow of the close cache (too many distinct definitions
// near one place, which ends the program with code 255) is counted and the
// run goes on in a fresh universe.
#include "harness/scratch_dir.h"
#include "harness/soak_pilot.h"
#include "harness/universe.h"
#include "harness/world_checks.h"

#include "platform/platform_scripted.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

static void print_counts(const harness::Counts& c, long cache_stops) {
    std::printf("%s cache stops %ld\n%s\n", c.summary().c_str(), cache_stops,
                c.mission_summary().c_str());
}

int main(int argc, char** argv) {
    const long frames = argc > 1 ? std::atol(argv[1]) : 100000;
    const uint32_t seed =
        argc > 2
            ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10))
            : static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count());
    const std::string universe =
        argc > 3 ? std::filesystem::absolute(argv[3]).string() : harness::sample_universe_dir();
    std::printf("soak: %ld frames, seed %u, universe %s\n", frames, seed, universe.c_str());
    std::fflush(stdout);

    harness::ScratchDir work("soak");
    try {
        harness::copy_universe(universe);
    } catch (const std::exception& e) {
        std::printf("%s\n", e.what());
        return 1;
    }
    const int code = harness::start_new_universe(120, 300);
    if (code >= 0) {
        std::printf("start-up ended with code %d:\n%s\n", code, scripted::output().c_str());
        return 1;
    }
    // More distinct definitions close at once than the close cache holds
    // end the program with code 255, as they must. A long run of dropping
    // objects of many models gathers them; the soak then counts the stop and
    // goes on in a fresh universe with the next seed.
    auto pilot = std::make_unique<harness::SoakPilot>(seed);
    harness::Counts total;
    long cache_stops = 0;
    const auto start = std::chrono::steady_clock::now();
    bool passed = true;
    long next_report = 100000;
    while (total.frames + pilot->counts().frames < frames) {
        if (pilot->step()) {
            if (total.frames + pilot->counts().frames >= next_report) {
                harness::Counts so_far = total;
                so_far += pilot->counts();
                print_counts(so_far, cache_stops);
                std::printf("%s", harness::describe_state().c_str());
                std::fflush(stdout);
                next_report += 100000;
            }
            continue;
        }
        total += pilot->counts();
        if (pilot->exit_code() == 255 &&
            scripted::output().find("Too many close zandovir!!!") != std::string::npos) {
            ++cache_stops;
            std::printf("%s", harness::describe_state().c_str());
            std::printf("the close cache overflowed after %ld frames; a fresh universe\n",
                        total.frames);
            if (harness::start_new_universe(120, 300) >= 0) {
                std::printf("start-up ended:\n%s\n", scripted::output().c_str());
                passed = false;
                pilot.reset();
                break;
            }
            pilot = std::make_unique<harness::SoakPilot>(seed + static_cast<uint32_t>(cache_stops));
            continue;
        }
        // The pilot counts the frames of its own universe.
        std::printf("FAILED after %ld frames, in universe %ld at %s", total.frames, cache_stops + 1,
                    pilot->failure().c_str());
        passed = false;
        pilot.reset();
        break;
    }
    if (pilot) {
        total += pilot->counts();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    print_counts(total, cache_stops);
    const std::string never = total.kinds_never_completed();
    if (passed && !never.empty()) {
        std::printf("FAILED: no mission of these kinds completed: %s\n", never.c_str());
        passed = false;
    }
    std::printf("%ld frames in %.0f s, %s\n", total.frames, seconds, passed ? "passed" : "FAILED");
    return passed ? 0 : 1;
}
