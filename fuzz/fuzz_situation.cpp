// Any bytes as a situation file: checked, restored into a running world of
// the sample universe and flown on for a few frames. Whatever was restored,
// the world then saves (through the keys, in a frame) a file that is
// accepted again.
#include "fuzz_support.h"

#include "harness/scratch_dir.h"
#include "harness/universe.h"
#include "harness/world_checks.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"
#include "world/situation.h"
#include "world/world.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

static std::set<std::string> universe_files;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::enter_work_dir("situation");
    universe_files = harness::copy_universe();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    harness::clear_current_directory(universe_files);
    if (!fuzz_support::start_universe(30, 60)) {
        std::fprintf(stderr, "the sample universe did not start\n");
        std::abort();
    }
    fuzz_support::write_bytes(situation_file_name('A'), data, size);
    const bool acceptable = check_situation_file('A').empty();
    const bool restored = restore_situation('A');
    if (acceptable != restored) {
        std::fprintf(stderr, "check says %d, restore says %d\n", acceptable, restored);
        std::abort();
    }
    fuzz_support::require(harness::check_invariants(), "after the restore");
    if (harness::run_frames(4).ended()) {
        return 0;
    }
    fuzz_support::require(harness::check_invariants(), "after four frames");
    // Saved as a pilot saves, with left Shift and the letter, in a frame.
    scripted::flags_at_frame(scripted::frames_presented(), kLeftShift, kRightShift);
    scripted::key_at_frame(scripted::frames_presented(), 'B');
    if (harness::run_frames(1).ended()) {
        return 0;
    }
    if (harness::read_file(situation_file_name('B')).size() > 0) {
        const std::string reason = check_situation_file('B');
        if (!reason.empty()) {
            const FlightState& f = world.flight;
            std::fprintf(stderr,
                         "a saved situation is refused: %s\n(dock_progress %g dock_step %g "
                         "undocking %d boarding %d walking %d)\n",
                         reason.c_str(), f.dock_progress, f.dock_step, f.undocking, f.boarding,
                         f.walking);
            std::abort();
        }
    }
    return 0;
}
