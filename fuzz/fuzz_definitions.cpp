// Any bytes as PIXELS.DEF: first `quorvelt check` of it (a report of
// well-formed diagnostics, and no error only when start-up then succeeds);
// then the header read, the sections counted, every definition compiled at
// start-up, then a flight past each pixel so that its definition is
// compiled into the close cache and drawn up close.
#include "fuzz_support.h"

#include "app/writers/check_command.h"

#include "harness/scratch_dir.h"
#include "harness/universe.h"
#include "harness/world_checks.h"
#include "platform/platform_scripted.h"
#include "render/view.h"
#include "world/world.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::enter_work_dir("definitions");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    harness::clear_current_directory({});
    fuzz_support::write_bytes("PIXELS.DEF", data, size);
    const CheckReport report = check_definition_file("PIXELS.DEF", "6 pixels 12 objects");
    for (const CheckDiagnostic& d : report.diagnostics) {
        fuzz_support::require(d.line >= 1 && d.column >= 1 ? "" : "a position before the file",
                              "check");
    }
    const bool started = fuzz_support::start_universe(6, 12);
    fuzz_support::require(
        started || report.errors > 0 ? "" : "start-up ended, check found no error", "check");
    if (!started) {
        return 0;
    }
    fuzz_support::require(harness::check_invariants(), "after start-up");
    // Each pixel from 3000, 400 and 60 units away, at rest.
    static const double kApproach[] = {3000.0, 400.0, 60.0};
    for (int p = 0; p < world.pixel_count && p < 6; ++p) {
        for (double distance : kApproach) {
            world.flight.velocity_x = world.flight.velocity_y = world.flight.velocity_z = 0;
            set_viewer_position(world.pixel_x[p], world.pixel_y[p] - distance / 4,
                                world.pixel_z[p] - distance);
            if (harness::run_frames(1).ended()) {
                return 0;
            }
            fuzz_support::require(harness::check_invariants(), "near a pixel");
        }
    }
    return 0;
}
