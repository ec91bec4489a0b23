// Any bytes as a situation file: checked, restored into a running world of
// the sample universe and flown on for a few frames. Whatever was restored,
// the world then saves a file that is accepted again.
#include "fuzz_support.h"

#include "world/situation.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

static std::set<std::string> universe_files;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::enter_work_dir("situation");
    universe_files = fuzz_support::copy_universe();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::clear_work_dir(universe_files);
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
    fuzz_support::require(fuzz_support::check_invariants(), "after the restore");
    if (!fuzz_support::run_frames(4)) {
        return 0;
    }
    fuzz_support::require(fuzz_support::check_invariants(), "after four frames");
    if (save_situation('B')) {
        const std::string reason = check_situation_file('B');
        if (!reason.empty()) {
            std::fprintf(stderr, "a saved situation is refused: %s\n", reason.c_str());
            std::abort();
        }
    }
    return 0;
}
