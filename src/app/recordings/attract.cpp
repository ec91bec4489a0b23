// Attract mode.
#include "app/recordings/attract.h"

#include "app/program/program.h"
#include "app/recordings/flight_recording.h"
#include "app/recordings/recording_format.h"
#include "platform/backend.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/session.h"

#include <cstdint>

namespace {

// Thrown out of the title when it has waited long enough.
struct TitleIdle {};

// The title's frame hook. The wait is the window's business, not the
// program's, so it is read from the backend's own clock and not through the
// tap: a recorded flight never sees it.
void title_frame() {
    const uint64_t now = backend_clock_ns();
    Session& s = user_session;
    // The title is up: what the program says from here on is new.
    s.startup_text_held = false;
    if (!s.title_wait_started) {
        s.title_wait_started = true;
        s.title_wait_since_ns = now;
    } else if (now - s.title_wait_since_ns >= s.title_wait_ns) {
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

// The title's hook and its wait for one start of the program: set while
// this lives, cleared when it goes, however the program ends.
class TitleWait {
  public:
    explicit TitleWait(int seconds) {
        user_session.title_frame_hook = title_frame;
        user_session.title_wait_started = false;
        user_session.title_wait_ns = static_cast<uint64_t>(seconds) * 1000000000ull;
    }
    ~TitleWait() {
        user_session.title_frame_hook = nullptr;
        user_session.startup_text_held = false;
    }
    TitleWait(const TitleWait&) = delete;
    TitleWait& operator=(const TitleWait&) = delete;
};

} // namespace

int run_with_attract(const std::vector<std::string>& words) {
    recording::Recording flight;
    const int seconds = user_session.settings.attract_seconds;
    if (seconds <= 0 || !load_attract_flight(&flight)) {
        return run_program_afresh(words);
    }
    for (;;) {
        try {
            const TitleWait wait(seconds);
            return run_program_afresh(words);
        } catch (const TitleIdle&) {
            // Nobody came: the attract flight plays.
        }
        if (play_attract_flight(flight)) {
            // The window was closed during the flight: the program ends as
            // it does for a closed window.
            set_text_mode();
            return 0;
        }
        // The program starts again at its title, as it started the first
        // time, and its loading has been told already.
        user_session.startup_text_held = true;
    }
}
