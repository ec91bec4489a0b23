// How long a save of PIXELS.DEF takes to be seen: from the moment the file
// starts to be written on disk to the show of the first frame that draws
// the new definition, in the definition viewer and in a --live flight.
//
// Everything is real but the display: the desktop backend on SDL's dummy
// driver with its own clock and sleeps (the frames paced as in a flight),
// real files in a scratch directory, the real file watch. A second thread
// is the writer: it waits a random 50 to 150 ms (so that the saves fall at
// every point of the frame's pacing), saves the definition with a marker
// line of its own (in place and by a rename, in turn) and notes the time.
// The backend's show is wrapped at link time (-Wl,--wrap): after the real
// show it looks for the marker in the element trace of the frame just
// shown.
//
// Prints one line per case, `name worst median rounds` in milliseconds:
// view_reload_ms (the sample universe's TYPE 0 in `quorvelt view`),
// live_reload_ms (a flight of the sample universe, 120 pixels and 300
// objects, at rest before pixel 0, a HARBOUR) and live_reload_large_ms (the
// same with the generated file of 250 types and 400 models, 500 pixels and
// 500 objects: every definition is compiled again at each save).
#include "bench/bench_support.h"

#include "app/writers/live_definitions.h"
#include "app/program/main_loop.h"
#include "app/program/program.h"
#include "app/program/startup.h"
#include "app/writers/view_command.h"
#include "base/exit.h"
#include "deflang/interpreter.h"
#include "harness/scratch_dir.h"
#include "platform/backend.h"
#include "platform/keycodes.h"
#include "platform/platform.h"
#include "platform/session.h"
#include "render/view.h"
#include "world/world.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRounds = 24;
constexpr double kGiveUpMs = 3000; // a save not seen by then counts as this

// What the writer and the frames share.
struct Measure {
    std::atomic<int> marker{-1};        // the marker of the save awaited, -1: none
    std::atomic<int64_t> written_ns{0}; // when that save began, on Clock
    std::atomic<bool> seen{false};
    std::atomic<bool> done{false}; // the writer has made every save
    std::vector<double> ms;        // the frames' thread only, read after the run
};
Measure measure;

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// The marker of round k: a line across the deck whose half length is
// 5000 + k, drawn before any DETAIL, so at every distance.
std::string marker_line(int k) {
    const std::string h = std::to_string(5000 + k);
    return "LINE, -" + h + ", 0, 33, " + h + ", 0, 33;\r\n";
}

bool frame_has_marker(int marker) {
    for (const TraceItem& t : element_trace.items) {
        if (t.kind == kTraceLine && t.v[3] == 5000 + marker && t.v[0] == -t.v[3] && t.v[2] == 33) {
            return true;
        }
    }
    return false;
}

// The file with `line` as the first element of TYPE 0.
std::string with_marker(const std::string& file, const std::string& line) {
    const std::string header = "TYPE 0;\r\n";
    const size_t at = file.find(header);
    if (at == std::string::npos) {
        throw std::runtime_error("no TYPE 0 in the file");
    }
    return file.substr(0, at + header.size()) + line + file.substr(at + header.size());
}

void write_whole(const std::string& name, const std::string& text) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << text;
}

// The writer: kRounds saves, then the run is ended (by an Esc).
void writer(const std::string& file) {
    std::mt19937 random(4711);
    std::uniform_int_distribution<int> pause_ms(50, 150);
    for (int k = 0; k < kRounds; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(random)));
        const std::string text = with_marker(file, marker_line(k));
        measure.seen = false;
        measure.written_ns = now_ns();
        measure.marker = k;
        if (k % 2 == 0) {
            write_whole("PIXELS.DEF", text);
        } else {
            write_whole("PIXELS.NEW", text);
            fs::rename("PIXELS.NEW", "PIXELS.DEF");
        }
        const int64_t give_up = now_ns() + static_cast<int64_t>(kGiveUpMs * 1e6);
        while (!measure.seen && now_ns() < give_up) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (!measure.seen) {
            measure.marker = -1;
            std::fprintf(stderr, "a save was not seen within %.0f ms\n", kGiveUpMs);
        }
    }
    measure.done = true;
}

} // namespace

// Every show of the program comes here first.
extern "C" void __real__Z12backend_showPKhS0_b(const uint8_t* image, const uint8_t* palette,
                                               bool is_frame);
extern "C" void __wrap__Z12backend_showPKhS0_b(const uint8_t* image, const uint8_t* palette,
                                               bool is_frame) {
    __real__Z12backend_showPKhS0_b(image, palette, is_frame);
    const int marker = measure.marker;
    if (is_frame && marker >= 0 && !measure.seen && frame_has_marker(marker)) {
        measure.ms.push_back(static_cast<double>(now_ns() - measure.written_ns) / 1e6);
        measure.marker = -1;
        measure.seen = true;
    }
    // Esc ends the viewer and the flight once the writer is done (pushed
    // here, on the program's own thread).
    if (measure.done.exchange(false)) {
        platform_push_keystroke(kKeyEscape, 0x01);
    }
    // A reset of the program (the viewer's start) stops the trace.
    element_trace.recording = true;
    element_trace.items.clear();
}

namespace {

// Where the figures go: standard output as it was, while the program's own
// messages go nowhere.
int result_fd = 1;

void report(const char* name) {
    std::vector<double> ms = measure.ms;
    const size_t seen = ms.size();
    while (ms.size() < static_cast<size_t>(kRounds)) {
        ms.push_back(kGiveUpMs);
    }
    std::sort(ms.begin(), ms.end());
    const double median = (ms[ms.size() / 2 - 1] + ms[ms.size() / 2]) / 2;
    dprintf(result_fd, "%s %.1f %.1f %zu\n", name, ms.back(), median, seen);
    measure.ms.clear();
}

std::string universe_dir() {
    const char* dir = std::getenv("QUORVELT_UNIVERSE");
    return dir != nullptr ? dir : QUORVELT_UNIVERSE_DIR;
}

void copy_universe() {
    for (const auto& entry : fs::directory_iterator(universe_dir())) {
        fs::copy_file(entry.path(), entry.path().filename(), fs::copy_options::overwrite_existing);
    }
}

void time_view() {
    harness::ScratchDir dir("reload-view");
    copy_universe();
    const std::string file = harness::read_file("PIXELS.DEF");
    std::thread w(writer, file);
    run_view("PIXELS.DEF", 0, 0);
    w.join();
    report("view_reload_ms");
}

// A flight of `words` in the current directory, at rest before pixel 0,
// with live definitions, until the writer is done.
void time_live(const char* name, const std::vector<std::string>& words, int title_keys) {
    const std::string file = harness::read_file("PIXELS.DEF");
    reset_session();
    reset_program_state();
    frame_hooks = live_frame_hooks();
    // The title, the fade, and a pause after each count that hits the limit.
    for (int k = 0; k < title_keys; ++k) {
        platform_push_keystroke(' ', 0x39);
    }
    try {
        run_startup(words);
        FlightState& f = world.flight;
        f.velocity_x = f.velocity_y = f.velocity_z = 0;
        f.thrust = 0;
        f.pitch_rate = f.yaw_rate = 0;
        const int t = world.pixel_type[0];
        set_viewer_position(world.pixel_x[0] + defs.dock_x[t],
                            world.pixel_y[0] + defs.dock_y[t] - 116,
                            world.pixel_z[0] + defs.dock_z[t] - 300);
        set_viewer_angles(0, 0);
        mouse.look_x = mouse.look_y = 0;
        enter_main_loop();
        std::thread w(writer, file);
        try {
            while (run_frame()) {
            }
        } catch (const ProgramExit&) {
        }
        w.join();
    } catch (const ProgramExit& e) {
        std::fprintf(stderr, "%s: the program ended with %d\n", name, e.code);
    }
    frame_hooks = FrameHooks{};
    reset_session();
    reset_program_state();
    report(name);
}

// Each case in a process of its own, so that each starts the backend afresh.
int run_case(int which) {
    std::fflush(stdout);
    result_fd = dup(1);
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
        return 1;
    }
    try {
        if (which == 0) {
            time_view();
        } else if (which == 1) {
            harness::ScratchDir dir("reload-live");
            copy_universe();
            time_live("live_reload_ms", {"120", "pixels", "300", "objects"}, 2);
        } else {
            harness::ScratchDir dir("reload-live-large");
            copy_universe();
            harness::write_file("PIXELS.DEF", bench::generated_definitions());
            time_live("live_reload_large_ms",
                      {std::to_string(bench::kGeneratedPixels), "pixels",
                       std::to_string(bench::kGeneratedObjects), "objects"},
                      4);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_reload: %s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace

int main() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    int failed = 0;
    for (int which = 0; which < 3; ++which) {
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            std::_Exit(run_case(which));
        }
        int status = 0;
        waitpid(child, &status, 0);
        failed += !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    }
    return failed == 0 ? 0 : 1;
}
