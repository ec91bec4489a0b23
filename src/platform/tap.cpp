// The tap between the program and the input side of the backend (tap.h):
// passes every request through, records it, or answers it from a
// recording, and is the one sink of the keyboard: keystrokes and changes of
// the keyboard status byte that a backend hands in pass to the key ring
// (key_ring.h), are noted as well while recording, and are dropped during
// a replay, which feeds the ring itself from the recording.
#include "platform/tap.h"

#include "platform/backend.h"
#include "platform/files.h"
#include "platform/key_ring.h"
#include "platform/tap_format.h"

#include <cstdio>
#include <string>

namespace {

using tap::plain;
using tap::total;

// The kinds of request, for the replay's bookkeeping.
enum Kind { kPolls, kMouse, kClock, kTextKeys, kOneOffs, kKinds };

// During a replay the real backend is polled at the first poll of every
// segment and then every kRealPollEvery polls.
constexpr int kRealPollEvery = 64;
// A paced replay sleeps in slices no longer than this, polling the real
// backend in between, so that Esc is seen during a long recorded wait.
constexpr uint64_t kPaceSliceNs = 20000000;
// A paced replay that has fallen behind its recording by more than this
// goes on from where it is instead of rushing to catch up.
constexpr uint64_t kPaceSlackNs = 250000000;
// Requests a segment could not answer, after which the program is told to
// quit: a replay gone astray must not wait for ever for a key that never
// comes.
constexpr uint64_t kMaxUnanswered = 100000;
// A clock reading the segment could not answer moves the clock on by the
// sleeps since the last one, and at least this much, so that every wait
// still ends.
constexpr uint64_t kNeutralClockStepNs = 1000000;

struct TapState {
    tap::Mode mode = tap::Mode::kPassThrough;
    // The segment under way (record) or loaded (replay).
    tap::Segment segment;
    tap::SegmentContext context;
    // Record: keystrokes pushed outside any poll wait for the next one.
    size_t keys_given = 0;
    bool slept = false;
    bool have_clock = false;
    uint64_t last_clock = 0;
    // Replay.
    bool paced = false;
    bool last_segment = false;
    bool stop = false;
    bool any_key_stops = false;
    bool closed = false;
    bool ran_out = false;
    bool one_off_wrong = false;
    bool real_poll_due = false;
    int polls_since_real = 0;
    size_t poll_run = 0, mouse_run = 0, clock_run = 0;
    uint64_t poll_used = 0, mouse_used = 0, clock_used = 0;
    size_t text_at = 0, one_off_at = 0;
    uint64_t asked[kKinds] = {};
    uint64_t unanswered = 0;
    uint64_t pending_sleep = 0;
    uint8_t buttons = 0;
    bool pace_started = false;
    uint64_t pace_recorded = 0;
    uint64_t pace_real = 0;
};

TapState state;

// ---------------------------------------------------------------------------
// Record
// ---------------------------------------------------------------------------

void record_clock(uint64_t value) {
    std::vector<tap::ClockRun>& runs = state.segment.clock;
    if (!runs.empty() && runs.back().value == value) {
        ++runs.back().repeat;
    } else {
        runs.push_back({1, value});
    }
}

void record_mouse(const tap::MouseRead& m) {
    std::vector<tap::MouseRun>& runs = state.segment.mouse;
    if (!runs.empty() && m.dx == 0 && m.dy == 0 && runs.back().read.dx == 0 &&
        runs.back().read.dy == 0 && runs.back().read.buttons == m.buttons) {
        ++runs.back().repeat;
    } else {
        runs.push_back({1, m});
    }
}

void record_poll(const tap::Poll& p) {
    std::vector<tap::PollRun>& runs = state.segment.polls;
    if (plain(p) && !runs.empty() && plain(runs.back().poll)) {
        ++runs.back().repeat;
    } else {
        runs.push_back({1, p});
    }
}

// ---------------------------------------------------------------------------
// Replay
// ---------------------------------------------------------------------------

// Polls the real backend for Esc or a closed window only: what else it
// hands to the sink is dropped (platform_push_keystroke,
// platform_change_key_flags), so the keyboard stays as the recording has it.
void real_poll() {
    if (backend_poll_events()) {
        state.stop = true;
        state.closed = true;
    }
    state.polls_since_real = 0;
    state.real_poll_due = false;
}

// Notes a request the segment could not answer.
void unanswered() {
    if (++state.unanswered > kMaxUnanswered || state.last_segment) {
        state.ran_out = true;
    }
}

// Waits until the real clock has moved on from the first recorded reading
// as far as `recorded` has.
void pace_to(uint64_t recorded) {
    if (!state.pace_started) {
        state.pace_started = true;
        state.pace_recorded = recorded;
        state.pace_real = backend_clock_ns();
        return;
    }
    if (recorded < state.pace_recorded) {
        return;
    }
    const uint64_t target = state.pace_real + (recorded - state.pace_recorded);
    for (;;) {
        const uint64_t now = backend_clock_ns();
        if (now >= target) {
            if (now - target > kPaceSlackNs) {
                state.pace_real += now - target;
            }
            return;
        }
        if (state.stop) {
            return;
        }
        const uint64_t wait = target - now;
        backend_sleep_ns(wait < kPaceSliceNs ? wait : kPaceSliceNs);
        real_poll();
    }
}

uint64_t replay_one_off(tap::OneOff kind, uint64_t neutral) {
    ++state.asked[kOneOffs];
    const std::vector<tap::OneOffValue>& values = state.segment.one_offs;
    if (state.one_off_at < values.size() && values[state.one_off_at].kind == kind) {
        return values[state.one_off_at++].value;
    }
    state.one_off_wrong = true;
    unanswered();
    return neutral;
}

const char* const kKindWords[kKinds] = {
    "polled the input", "read the mouse", "read the clock", "read a key at the terminal",
    "asked for its start-up values (free memory, own file, lock states)"};

} // namespace

// ---------------------------------------------------------------------------
// The program's side
// ---------------------------------------------------------------------------

bool tap_poll_events() {
    switch (state.mode) {
    case tap::Mode::kPassThrough:
        return backend_poll_events();
    case tap::Mode::kRecord: {
        const uint8_t before = key_ring_flags();
        const bool quit = backend_poll_events();
        tap::Poll p{};
        p.first_key = static_cast<uint32_t>(state.keys_given);
        p.key_count = static_cast<uint32_t>(state.segment.keys.size() - state.keys_given);
        for (size_t k = state.keys_given; k < state.segment.keys.size(); ++k) {
            if (state.segment.keys[k].flags != before) {
                p.keys_carry_flags = true;
            }
        }
        state.keys_given = state.segment.keys.size();
        const uint8_t after = key_ring_flags();
        p.flags_changed = after != before;
        p.flags_after = p.flags_changed ? after : 0;
        p.quit = quit;
        record_poll(p);
        return quit;
    }
    case tap::Mode::kReplay:
        break;
    }
    ++state.asked[kPolls];
    if (state.real_poll_due || ++state.polls_since_real >= kRealPollEvery) {
        real_poll();
    }
    if (state.stop || state.ran_out) {
        return true;
    }
    const std::vector<tap::PollRun>& runs = state.segment.polls;
    if (state.poll_run >= runs.size()) {
        unanswered();
        return state.ran_out;
    }
    const tap::PollRun& run = runs[state.poll_run];
    if (++state.poll_used >= run.repeat) {
        ++state.poll_run;
        state.poll_used = 0;
    }
    // The recording feeds the ring straight: what the real keyboard does
    // meanwhile never reaches it.
    const tap::Poll& p = run.poll;
    const uint8_t before = key_ring_flags();
    for (uint32_t k = 0; k < p.key_count; ++k) {
        const tap::Keystroke& key = state.segment.keys[p.first_key + k];
        key_ring_push(key.character, key.scan, p.keys_carry_flags ? key.flags : before);
    }
    if (p.flags_changed) {
        key_ring_set_flags(p.flags_after);
    }
    return p.quit;
}

void tap_read_mouse(int32_t* dx, int32_t* dy, uint8_t* buttons) {
    switch (state.mode) {
    case tap::Mode::kPassThrough:
        backend_read_mouse(dx, dy, buttons);
        return;
    case tap::Mode::kRecord:
        backend_read_mouse(dx, dy, buttons);
        record_mouse({*dx, *dy, *buttons});
        return;
    case tap::Mode::kReplay:
        break;
    }
    ++state.asked[kMouse];
    const std::vector<tap::MouseRun>& runs = state.segment.mouse;
    if (state.mouse_run >= runs.size()) {
        unanswered();
        *dx = 0;
        *dy = 0;
        *buttons = 0;
        return;
    }
    const tap::MouseRun& run = runs[state.mouse_run];
    if (++state.mouse_used >= run.repeat) {
        ++state.mouse_run;
        state.mouse_used = 0;
    }
    *dx = run.read.dx;
    *dy = run.read.dy;
    *buttons = run.read.buttons;
}

uint64_t tap_clock_ns() {
    switch (state.mode) {
    case tap::Mode::kPassThrough:
        return backend_clock_ns();
    case tap::Mode::kRecord: {
        const uint64_t now = backend_clock_ns();
        uint64_t value = now;
        if (state.have_clock && !state.slept && now >= state.last_clock &&
            now - state.last_clock < tap::kClockHoldNs) {
            value = state.last_clock;
        }
        state.have_clock = true;
        state.slept = false;
        state.last_clock = value;
        record_clock(value);
        return value;
    }
    case tap::Mode::kReplay:
        break;
    }
    ++state.asked[kClock];
    uint64_t value;
    const std::vector<tap::ClockRun>& runs = state.segment.clock;
    if (state.clock_run < runs.size()) {
        const tap::ClockRun& run = runs[state.clock_run];
        if (++state.clock_used >= run.repeat) {
            ++state.clock_run;
            state.clock_used = 0;
        }
        value = run.value;
    } else {
        unanswered();
        const uint64_t step =
            state.pending_sleep > kNeutralClockStepNs ? state.pending_sleep : kNeutralClockStepNs;
        value = state.last_clock + step;
    }
    state.pending_sleep = 0;
    state.last_clock = value;
    if (state.paced) {
        pace_to(value);
    }
    return value;
}

void tap_sleep_ns(uint64_t ns) {
    switch (state.mode) {
    case tap::Mode::kPassThrough:
        backend_sleep_ns(ns);
        return;
    case tap::Mode::kRecord:
        state.slept = true;
        backend_sleep_ns(ns);
        return;
    case tap::Mode::kReplay:
        // The recorded clock says how long the sleep was; a paced replay
        // waits for it when the clock is read.
        state.pending_sleep += ns;
        return;
    }
}

int tap_text_read_key() {
    switch (state.mode) {
    case tap::Mode::kPassThrough:
        return backend_text_read_key();
    case tap::Mode::kRecord: {
        const int key = backend_text_read_key();
        state.segment.text_keys.push_back(key);
        return key;
    }
    case tap::Mode::kReplay:
        break;
    }
    ++state.asked[kTextKeys];
    if (state.text_at >= state.segment.text_keys.size()) {
        unanswered();
        return 0;
    }
    return state.segment.text_keys[state.text_at++];
}

static long measure_own_file() {
    const char* own_file = backend_own_file();
    long length = 0;
    if (own_file != nullptr) {
        FILE* file = open_regular_file(own_file);
        if (file != nullptr) {
            if (std::fseek(file, 0, SEEK_END) == 0) {
                length = std::ftell(file);
            }
            std::fclose(file);
        }
    }
    return length < 0 ? 0 : length;
}

uint64_t tap_free_memory() {
    switch (state.mode) {
    case tap::Mode::kPassThrough:
        return backend_free_memory();
    case tap::Mode::kRecord: {
        const uint64_t bytes = backend_free_memory();
        state.segment.one_offs.push_back({tap::OneOff::kFreeMemory, bytes});
        return bytes;
    }
    case tap::Mode::kReplay:
        break;
    }
    return replay_one_off(tap::OneOff::kFreeMemory, UINT64_MAX);
}

long tap_own_file_length() {
    switch (state.mode) {
    case tap::Mode::kPassThrough:
        return measure_own_file();
    case tap::Mode::kRecord: {
        const long length = measure_own_file();
        state.segment.one_offs.push_back(
            {tap::OneOff::kOwnFileLength, static_cast<uint64_t>(length)});
        return length;
    }
    case tap::Mode::kReplay:
        break;
    }
    const uint64_t length = replay_one_off(tap::OneOff::kOwnFileLength, 0);
    return length > static_cast<uint64_t>(INT32_MAX) ? 0 : static_cast<long>(length);
}

uint8_t tap_lock_flags() {
    switch (state.mode) {
    case tap::Mode::kPassThrough:
        return backend_lock_flags();
    case tap::Mode::kRecord: {
        const uint8_t flags = backend_lock_flags();
        state.segment.one_offs.push_back({tap::OneOff::kLockFlags, flags});
        return flags;
    }
    case tap::Mode::kReplay:
        break;
    }
    return static_cast<uint8_t>(replay_one_off(tap::OneOff::kLockFlags, 0) & 0xFF);
}

// ---------------------------------------------------------------------------
// The sink: what the backends hand in
// ---------------------------------------------------------------------------

void platform_push_keystroke(uint8_t character, uint8_t scan) {
    switch (state.mode) {
    case tap::Mode::kPassThrough:
        key_ring_push(character, scan, key_ring_flags());
        return;
    case tap::Mode::kRecord:
        state.segment.keys.push_back({character, scan, key_ring_flags()});
        key_ring_push(character, scan, key_ring_flags());
        return;
    case tap::Mode::kReplay:
        break;
    }
    // A key at the real keyboard: Esc stops the replay (any key, when asked
    // for), nothing else counts.
    if (character == 27 || state.any_key_stops) {
        state.stop = true;
    }
}

bool platform_keystroke_waiting() {
    // During a replay the buffer holds the recording's keys, and the
    // backend's never go in.
    return state.mode != tap::Mode::kReplay && key_ring_waiting();
}

void set_keyboard_flags(uint8_t flags) {
    // The program's own change: the same in every mode, and made again by a
    // replay at the same point, so never recorded.
    key_ring_set_flags(flags);
}

void platform_change_key_flags(const KeyFlagChange& change) {
    if (state.mode == tap::Mode::kReplay) {
        // The replay's keyboard is the recorded one: a Shift or a lock key
        // at the real keyboard changes nothing in it.
        return;
    }
    // While recording, the poll under way notes the byte after it.
    key_ring_set_flags(changed_flags(key_ring_flags(), change));
}

// ---------------------------------------------------------------------------
// Segments and modes
// ---------------------------------------------------------------------------

namespace tap {

Mode mode() {
    return state.mode;
}

void start_recording() {
    state = TapState();
    state.mode = Mode::kRecord;
}

void take_segment(std::vector<uint8_t>* out) {
    encode_segment(state.segment, &state.context, out);
    // Keystrokes pushed since the last poll stay for the next one.
    std::vector<Keystroke> waiting(state.segment.keys.begin() +
                                       static_cast<std::ptrdiff_t>(state.keys_given),
                                   state.segment.keys.end());
    state.segment.clear();
    state.segment.keys = waiting;
    state.keys_given = 0;
}

void start_replay(bool paced, bool any_key_stops) {
    state = TapState();
    state.mode = Mode::kReplay;
    state.paced = paced;
    state.any_key_stops = any_key_stops;
}

std::string load_segment(const uint8_t* data, size_t size) {
    Segment segment;
    SegmentContext context = state.context;
    const std::string error = decode_segment(data, size, &context, &segment);
    if (!error.empty()) {
        return error;
    }
    state.segment = std::move(segment);
    state.context = context;
    state.poll_run = state.mouse_run = state.clock_run = 0;
    state.poll_used = state.mouse_used = state.clock_used = 0;
    state.text_at = state.one_off_at = 0;
    for (uint64_t& n : state.asked) {
        n = 0;
    }
    state.unanswered = 0;
    state.one_off_wrong = false;
    state.real_poll_due = true;
    return "";
}

void set_last_segment() {
    state.last_segment = true;
}

std::string segment_mismatch() {
    const Segment& s = state.segment;
    const uint64_t recorded[kKinds] = {total(s.polls), total(s.mouse), total(s.clock),
                                       s.text_keys.size(), s.one_offs.size()};
    std::string text;
    for (int k = 0; k < kKinds; ++k) {
        if (state.asked[k] == recorded[k] && !(k == kOneOffs && state.one_off_wrong)) {
            continue;
        }
        char part[160];
        std::snprintf(part, sizeof part, "%sit %s %llu times, the recording has %llu",
                      text.empty() ? "" : "; ", kKindWords[k],
                      static_cast<unsigned long long>(state.asked[k]),
                      static_cast<unsigned long long>(recorded[k]));
        text += part;
        if (k == kOneOffs && state.one_off_wrong) {
            text += " (in another order)";
        }
    }
    return text;
}

bool stop_requested() {
    return state.stop;
}

bool window_closed() {
    return state.closed;
}

bool ran_out() {
    return state.ran_out;
}

void stop() {
    state = TapState();
}

} // namespace tap
