// The scripted backend: the backend contract of platform.h over a virtual
// clock, an input script and in-memory captures.
#include "platform/platform_scripted.h"

#include "base/exit.h"
#include "platform/backend.h"
#include "platform/platform.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <utility>

namespace {

struct ScriptEntry {
    scripted::Input input;
    bool fired;
};

struct Capture {
    std::vector<uint8_t> image;
    std::vector<uint8_t> palette;
};

// Settings: kept from one run to the next, cleared by reset().
struct Settings {
    // The inputs still to come, and those that fired: all of them with
    // replay, else only the latest, until they are let go in a batch.
    std::vector<ScriptEntry> script;
    // Set by start_run: the script is run again by the next start_run, so
    // inputs that fired are kept. Otherwise (a program driven frame by frame
    // after reset, adding inputs as it goes) they are let go, so that a long
    // run holds only the inputs still to come.
    bool replay = false;
    scripted::FrameObserver frame_observer;
    uint64_t frame_cost_ns = 0;
    uint64_t free_memory = 1ull << 30;
    std::string own_file;
    uint8_t lock_flags = 0;
    bool echo = false;
    std::set<int> capture_requests;
    int frame_limit = scripted::kDefaultFrameLimit;
};

// What one run did: cleared at the start of every run.
struct RunState {
    uint64_t clock_ns = 0;
    uint64_t total_sleep_ns = 0;
    int sleeps = 0;
    int frames = 0;
    int shows = 0;
    int polls_since_frame = 0;
    // Every entry of the script before this one has fired, so a poll starts
    // here: a long run that adds inputs as it goes stays linear in time.
    size_t first_unfired = 0;
    bool quit = false;
    bool window_open = false;
    int window_opens = 0;
    int32_t mouse_dx = 0;
    int32_t mouse_dy = 0;
    uint8_t buttons_down = 0;
    uint8_t buttons_clicked = 0; // pressed since the last read of the mouse
    int32_t wheel = 0;
    std::string output;
    uint8_t last_image[kImageBytes] = {};
    uint8_t last_palette[768] = {};
    std::map<int, Capture> captures;
};

Settings settings;
RunState run;

void start_run_now() {
    run = RunState();
    for (ScriptEntry& entry : settings.script) {
        entry.fired = false;
    }
}

bool is_due(const scripted::Input& input) {
    if (input.frame >= 0) {
        return run.frames >= input.frame;
    }
    return run.clock_ns >= input.time_ms * 1000000ull;
}

void apply(const scripted::Input& input) {
    switch (input.kind) {
    case scripted::Input::kKey:
        platform_push_keystroke(input.character, input.scan);
        break;
    case scripted::Input::kMouseMove:
        run.mouse_dx += input.dx;
        run.mouse_dy += input.dy;
        break;
    case scripted::Input::kButtons:
        run.buttons_clicked |= static_cast<uint8_t>(input.buttons & ~run.buttons_down);
        run.buttons_down = input.buttons;
        break;
    case scripted::Input::kFlags:
        platform_change_key_flags(KeyFlagChange{input.flags_clear, input.flags_set, 0});
        break;
    case scripted::Input::kWheel:
        run.wheel += input.dy;
        break;
    case scripted::Input::kQuit:
        run.quit = true;
        break;
    }
}

// The program is polling without presenting frames: fire the next inputs of
// the script (those of the earliest frame, else of the earliest time).
// Returns false when nothing is left to fire.
bool fire_next_group() {
    const ScriptEntry* next = nullptr;
    for (const ScriptEntry& entry : settings.script) {
        if (entry.fired) {
            continue;
        }
        const scripted::Input& in = entry.input;
        if (next == nullptr) {
            next = &entry;
            continue;
        }
        const scripted::Input& best = next->input;
        const bool earlier = (in.frame >= 0 && best.frame < 0) ||
                             (in.frame >= 0 && best.frame >= 0 && in.frame < best.frame) ||
                             (in.frame < 0 && best.frame < 0 && in.time_ms < best.time_ms);
        if (earlier) {
            next = &entry;
        }
    }
    if (next == nullptr) {
        return false;
    }
    const int frame = next->input.frame;
    const uint64_t time_ms = next->input.time_ms;
    for (ScriptEntry& entry : settings.script) {
        const bool same = frame >= 0 ? entry.input.frame == frame
                                     : entry.input.frame < 0 && entry.input.time_ms == time_ms;
        if (!entry.fired && same) {
            entry.fired = true;
            apply(entry.input);
        }
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Backend contract
// ---------------------------------------------------------------------------

void backend_open_window() {
    if (!run.window_open) {
        run.window_open = true;
        ++run.window_opens;
    }
}

void backend_close_window() {
    run.window_open = false;
}

void backend_show(const uint8_t* image, const uint8_t* palette, bool is_frame) {
    std::memcpy(run.last_image, image, kImageBytes);
    std::memcpy(run.last_palette, palette, sizeof run.last_palette);
    ++run.shows;
    if (!is_frame) {
        return;
    }
    ++run.frames;
    run.polls_since_frame = 0;
    run.clock_ns += settings.frame_cost_ns;
    if (settings.capture_requests.count(run.frames) != 0) {
        Capture& c = run.captures[run.frames];
        c.image.assign(image, image + kImageBytes);
        c.palette.assign(palette, palette + 768);
    }
    if (settings.frame_observer) {
        settings.frame_observer(run.frames, image, palette);
    }
}

bool backend_poll_events() {
    std::vector<ScriptEntry>& script = settings.script;
    for (size_t i = run.first_unfired; i < script.size(); ++i) {
        if (!script[i].fired && is_due(script[i].input)) {
            script[i].fired = true;
            apply(script[i].input);
        }
    }
    while (run.first_unfired < script.size() && script[run.first_unfired].fired) {
        ++run.first_unfired;
    }
    // Without replay the inputs that fired go, in batches, so that letting
    // them go costs no more than adding them.
    if (!settings.replay && run.first_unfired >= 64 && 2 * run.first_unfired >= script.size()) {
        script.erase(script.begin(),
                     script.begin() + static_cast<std::ptrdiff_t>(run.first_unfired));
        run.first_unfired = 0;
    }
    if (++run.polls_since_frame > scripted::kStallPolls) {
        run.polls_since_frame = 0;
        if (!fire_next_group()) {
            run.quit = true;
        }
    }
    if (settings.frame_limit > 0 && run.frames >= settings.frame_limit) {
        run.quit = true;
    }
    return run.quit;
}

int32_t backend_read_wheel() {
    const int32_t steps = run.wheel;
    run.wheel = 0;
    return steps;
}

void backend_read_mouse(int32_t* dx, int32_t* dy, uint8_t* buttons) {
    *dx = run.mouse_dx;
    *dy = run.mouse_dy;
    *buttons = static_cast<uint8_t>(run.buttons_down | run.buttons_clicked);
    run.mouse_dx = 0;
    run.mouse_dy = 0;
    run.buttons_clicked = 0;
}

uint64_t backend_clock_ns() {
    return run.clock_ns;
}

void backend_sleep_ns(uint64_t ns) {
    run.clock_ns += ns;
    run.total_sleep_ns += ns;
    ++run.sleeps;
}

void backend_write_text(const char* text, size_t length) {
    run.output.append(text, length);
    if (settings.echo) {
        std::fwrite(text, 1, length, stdout);
        std::fflush(stdout);
    }
}

int backend_text_read_key() {
    // Standard input of a scripted run is never a terminal.
    return 0;
}

uint64_t backend_free_memory() {
    return settings.free_memory;
}

const char* backend_own_file() {
    return settings.own_file.empty() ? nullptr : settings.own_file.c_str();
}

uint8_t backend_lock_flags() {
    return settings.lock_flags;
}

// ---------------------------------------------------------------------------
// Script, settings and observations
// ---------------------------------------------------------------------------

namespace scripted {

void reset() {
    settings = Settings();
    start_run_now();
}

void add_input(const Input& input) {
    settings.script.push_back({input, false});
}

static Input at_frame(Input::Kind kind, int frame) {
    Input in;
    in.kind = kind;
    in.frame = frame < 0 ? 0 : frame;
    return in;
}

void key_at_frame(int frame, uint8_t character, uint8_t scan) {
    Input in = at_frame(Input::kKey, frame);
    in.character = character;
    in.scan = scan;
    add_input(in);
}

void key_at_ms(uint64_t time_ms, uint8_t character, uint8_t scan) {
    Input in;
    in.kind = Input::kKey;
    in.time_ms = time_ms;
    in.character = character;
    in.scan = scan;
    add_input(in);
}

void keys_at_frame(int frame, const std::string& characters) {
    for (char c : characters) {
        key_at_frame(frame, static_cast<uint8_t>(c), 0);
    }
}

void flags_at_frame(int frame, uint8_t set, uint8_t clear) {
    Input in = at_frame(Input::kFlags, frame);
    in.flags_set = set;
    in.flags_clear = clear;
    add_input(in);
}

void mouse_at_frame(int frame, int32_t dx, int32_t dy) {
    Input in = at_frame(Input::kMouseMove, frame);
    in.dx = dx;
    in.dy = dy;
    add_input(in);
}

void wheel_at_frame(int frame, int32_t steps) {
    Input in = at_frame(Input::kWheel, frame);
    in.dy = steps;
    add_input(in);
}

void buttons_at_frame(int frame, uint8_t buttons) {
    Input in = at_frame(Input::kButtons, frame);
    in.buttons = buttons;
    add_input(in);
}

void quit_at_frame(int frame) {
    add_input(at_frame(Input::kQuit, frame));
}

void set_frame_cost_ms(double ms) {
    settings.frame_cost_ns = ms > 0 ? static_cast<uint64_t>(std::llround(ms * 1e6)) : 0;
}

void set_free_memory(uint64_t bytes) {
    settings.free_memory = bytes;
}

void set_own_file(const std::string& path) {
    settings.own_file = path;
}

void set_lock_flags(uint8_t flags) {
    settings.lock_flags = flags;
}

void set_echo(bool echo) {
    settings.echo = echo;
}

void capture_frame(int frame) {
    settings.capture_requests.insert(frame);
}

void observe_frames(FrameObserver observer) {
    settings.frame_observer = std::move(observer);
}

void set_frame_limit(int frames) {
    settings.frame_limit = frames > 0 ? frames : 0;
}

int frames_presented() {
    return run.frames;
}

uint64_t now_ms() {
    return run.clock_ns / 1000000u;
}

double now_ms_exact() {
    return static_cast<double>(run.clock_ns) / 1e6;
}

const std::string& output() {
    return run.output;
}

const uint8_t* last_image() {
    return run.last_image;
}

const uint8_t* last_palette() {
    return run.last_palette;
}

int shows() {
    return run.shows;
}

bool window_open() {
    return run.window_open;
}

int window_opens() {
    return run.window_opens;
}

std::vector<uint8_t> captured_image(int frame) {
    auto it = run.captures.find(frame);
    return it == run.captures.end() ? std::vector<uint8_t>() : it->second.image;
}

std::vector<uint8_t> captured_palette(int frame) {
    auto it = run.captures.find(frame);
    return it == run.captures.end() ? std::vector<uint8_t>() : it->second.palette;
}

uint64_t total_sleep_ns() {
    return run.total_sleep_ns;
}

int sleep_count() {
    return run.sleeps;
}

int inputs_pending() {
    int n = 0;
    for (const ScriptEntry& entry : settings.script) {
        n += entry.fired ? 0 : 1;
    }
    return n;
}

int inputs_held() {
    return static_cast<int>(settings.script.size());
}

void start_run() {
    settings.replay = true;
    start_run_now();
}

} // namespace scripted
