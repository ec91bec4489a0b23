// Attract mode.
#include "app/recordings/attract.h"

#include "app/recordings/flight_recording.h"
#include "app/program/program.h"
#include "app/recordings/recording_format.h"
#include "platform/backend.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/settings.h"
#include "world/title.h"

#include <cstdint>

namespace {

// Thrown out of the title when it has waited long enough.
struct TitleIdle {};

struct TitleClock {
    bool started = false;
    uint64_t since_ns = 0;
    uint64_t after_ns = 0;
};
TitleClock title_clock;

// The title's frame hook. The wait is the window's business, not the
// program's, so it is read from the backend's own clock and not through the
// tap: a recorded flight never sees it.
void title_frame() {
    const uint64_t now = backend_clock_ns();
    if (!title_clock.started) {
        title_clock.started = true;
        title_clock.since_ns = now;
    } else if (now - title_clock.since_ns >= title_clock.after_ns) {
        throw TitleIdle{};
    }
}

// The folder's attract flight, when there is one that can be played here.
bool load_attract_flight(recording::Recording* r) {
    const std::string name = resolve_dos_name(kAttractFlightFile);
    if (name.empty() || !recording::read_recording_file(name, r).empty()) {
        return false;
    }
    return attract_flight_problem(*r).empty();
}

} // namespace

int run_with_attract(const std::vector<std::string>& words) {
    recording::Recording flight;
    if (settings.attract_seconds <= 0 || !load_attract_flight(&flight)) {
        return run_program_afresh(words);
    }
    for (;;) {
        title_clock = TitleClock();
        title_clock.after_ns = static_cast<uint64_t>(settings.attract_seconds) * 1000000000ull;
        set_title_frame_hook(title_frame);
        try {
            const int code = run_program_afresh(words);
            set_title_frame_hook(nullptr);
            return code;
        } catch (const TitleIdle&) {
            set_title_frame_hook(nullptr);
        }
        if (play_attract_flight(flight)) {
            // The window was closed during the flight: the program ends as
            // it does for a closed window.
            set_text_mode();
            return 0;
        }
    }
}
