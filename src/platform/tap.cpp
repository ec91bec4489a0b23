// The tap between the program and the input side of the backend, and the
// coding of a segment.
//
// A segment is coded as one mask byte saying which of its five parts follow
// (bit 0 polls, 1 mouse reads, 2 clock readings, 3 text-mode keys, 4
// start-up values; the other bits are 0), then each part present, in that
// order, as a varint count of the requests it answers and its groups:
//
// polls      varint g. Even: g / 2 plain polls (no keystroke, no quit, the
//            flags as before). Odd: one poll, d = g >> 1: bit 0 quit, bit 1
//            the flags after it follow, bit 2 every keystroke carries its
//            flags, d >> 3 keystrokes; then the keystrokes (character, scan
//            code, and the flags byte when bit 2), then the flags byte when
//            bit 1.
// mouse      varint g. Even: g / 2 reads without motion and with the buttons
//            of the read before. Odd: one read, d = g >> 1: bit 0 a zigzag
//            varint dx follows, bit 1 dy, bit 2 a buttons byte (absent
//            fields are 0, the buttons those of the read before).
// clock      varint g. g == 0: the reading's whole value follows as 8 bytes
//            (for a step too large for the forms below); other even g: g / 2
//            readings equal to the one before; g & 3 == 1: the one before
//            plus (g >> 2) + 1; g & 3 == 3: minus (g >> 2) + 1.
// text keys  one zigzag varint each.
// start-up   a kind byte (1 free memory, 2 own file length, 3 lock flags)
//            and a varint value each.
//
// "The one before" carries over from segment to segment (SegmentContext):
// the first clock reading of a recording is its whole value.
#include "platform/tap.h"

#include "platform/backend.h"
#include "platform/byte_coding.h"
#include "platform/platform.h"

#include <cstdio>
#include <string>

namespace {

constexpr uint8_t kHasPolls = 0x01;
constexpr uint8_t kHasMouse = 0x02;
constexpr uint8_t kHasClock = 0x04;
constexpr uint8_t kHasTextKeys = 0x08;
constexpr uint8_t kHasOneOffs = 0x10;
// A clock step must be less than this to fit one varint with its two tag
// bits.
constexpr uint64_t kLargestStep = 1ull << 62;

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
    bool pushing = false;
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

bool plain(const tap::Poll& poll) {
    return poll.key_count == 0 && !poll.quit && !poll.flags_changed;
}

// ---------------------------------------------------------------------------
// Coding
// ---------------------------------------------------------------------------

void encode_polls(const tap::Segment& s, std::vector<uint8_t>* out) {
    for (const tap::PollRun& run : s.polls) {
        const tap::Poll& p = run.poll;
        if (plain(p)) {
            bytecode::put_varint(*out, run.repeat << 1);
            continue;
        }
        for (uint64_t r = 0; r < run.repeat; ++r) {
            const uint64_t d = (p.quit ? 1u : 0u) | (p.flags_changed ? 2u : 0u) |
                               (p.keys_carry_flags ? 4u : 0u) |
                               (static_cast<uint64_t>(p.key_count) << 3);
            bytecode::put_varint(*out, (d << 1) | 1);
            for (uint32_t k = 0; k < p.key_count; ++k) {
                const tap::Keystroke& key = s.keys[p.first_key + k];
                out->push_back(key.character);
                out->push_back(key.scan);
                if (p.keys_carry_flags) {
                    out->push_back(key.flags);
                }
            }
            if (p.flags_changed) {
                out->push_back(p.flags_after);
            }
        }
    }
}

void encode_mouse(const tap::Segment& s, tap::SegmentContext* c, std::vector<uint8_t>* out) {
    for (const tap::MouseRun& run : s.mouse) {
        const tap::MouseRead& m = run.read;
        uint64_t left = run.repeat;
        while (left > 0) {
            if (m.dx == 0 && m.dy == 0 && m.buttons == c->buttons) {
                bytecode::put_varint(*out, left << 1);
                break;
            }
            const uint64_t d =
                (m.dx != 0 ? 1u : 0u) | (m.dy != 0 ? 2u : 0u) | (m.buttons != c->buttons ? 4u : 0u);
            bytecode::put_varint(*out, (d << 1) | 1);
            if (m.dx != 0) {
                bytecode::put_zigzag(*out, m.dx);
            }
            if (m.dy != 0) {
                bytecode::put_zigzag(*out, m.dy);
            }
            if (m.buttons != c->buttons) {
                out->push_back(m.buttons);
            }
            c->buttons = m.buttons;
            --left;
        }
    }
}

void encode_clock(const tap::Segment& s, tap::SegmentContext* c, std::vector<uint8_t>* out) {
    for (const tap::ClockRun& run : s.clock) {
        uint64_t same = run.repeat;
        if (run.value != c->clock) {
            const bool forward = run.value > c->clock;
            const uint64_t step = forward ? run.value - c->clock : c->clock - run.value;
            if (step - 1 >= kLargestStep) {
                bytecode::put_varint(*out, 0);
                bytecode::put_fixed(*out, run.value, 8);
            } else {
                bytecode::put_varint(*out, ((step - 1) << 2) | (forward ? 1 : 3));
            }
            c->clock = run.value;
            --same;
        }
        if (same > 0) {
            bytecode::put_varint(*out, same << 1);
        }
    }
}

template <class Run> uint64_t total(const std::vector<Run>& runs) {
    uint64_t n = 0;
    for (const Run& run : runs) {
        n += run.repeat;
    }
    return n;
}

std::string decode_polls(bytecode::ByteReader& in, tap::Segment* s) {
    const uint64_t count = in.varint();
    if (!in.ok() || count == 0 || count > tap::kMaxRequests) {
        return "a poll count out of range";
    }
    uint64_t seen = 0;
    while (seen < count) {
        const uint64_t g = in.varint();
        if (!in.ok()) {
            return "the polls end early";
        }
        if ((g & 1) == 0) {
            const uint64_t n = g >> 1;
            if (n == 0 || n > count - seen) {
                return "a run of polls out of range";
            }
            if (!s->polls.empty() && plain(s->polls.back().poll)) {
                s->polls.back().repeat += n;
            } else {
                s->polls.push_back({n, tap::Poll{0, 0, false, false, 0, false}});
            }
            seen += n;
            continue;
        }
        const uint64_t d = g >> 1;
        tap::Poll p{};
        p.quit = (d & 1) != 0;
        p.flags_changed = (d & 2) != 0;
        p.keys_carry_flags = (d & 4) != 0;
        const uint64_t keys = d >> 3;
        const size_t key_bytes = p.keys_carry_flags ? 3 : 2;
        if (keys > in.remaining() / key_bytes) {
            return "a poll claims more keystrokes than the segment holds";
        }
        p.first_key = static_cast<uint32_t>(s->keys.size());
        p.key_count = static_cast<uint32_t>(keys);
        for (uint64_t k = 0; k < keys; ++k) {
            tap::Keystroke key{};
            key.character = in.u8();
            key.scan = in.u8();
            key.flags = p.keys_carry_flags ? in.u8() : 0;
            s->keys.push_back(key);
        }
        if (p.flags_changed) {
            p.flags_after = in.u8();
        }
        if (!in.ok()) {
            return "a poll ends early";
        }
        if (plain(p)) {
            return "a single poll coded as one with news";
        }
        s->polls.push_back({1, p});
        ++seen;
    }
    return "";
}

std::string decode_mouse(bytecode::ByteReader& in, tap::SegmentContext* c, tap::Segment* s) {
    const uint64_t count = in.varint();
    if (!in.ok() || count == 0 || count > tap::kMaxRequests) {
        return "a mouse read count out of range";
    }
    uint64_t seen = 0;
    while (seen < count) {
        const uint64_t g = in.varint();
        if (!in.ok()) {
            return "the mouse reads end early";
        }
        if ((g & 1) == 0) {
            const uint64_t n = g >> 1;
            if (n == 0 || n > count - seen) {
                return "a run of mouse reads out of range";
            }
            s->mouse.push_back({n, tap::MouseRead{0, 0, c->buttons}});
            seen += n;
            continue;
        }
        const uint64_t d = g >> 1;
        if (d > 7) {
            return "a mouse read with unknown fields";
        }
        tap::MouseRead m{0, 0, c->buttons};
        const int64_t dx = (d & 1) != 0 ? in.zigzag() : 0;
        const int64_t dy = (d & 2) != 0 ? in.zigzag() : 0;
        if (dx < INT32_MIN || dx > INT32_MAX || dy < INT32_MIN || dy > INT32_MAX) {
            return "a mouse motion out of range";
        }
        m.dx = static_cast<int32_t>(dx);
        m.dy = static_cast<int32_t>(dy);
        if ((d & 4) != 0) {
            m.buttons = in.u8();
        }
        if (!in.ok()) {
            return "a mouse read ends early";
        }
        c->buttons = m.buttons;
        s->mouse.push_back({1, m});
        ++seen;
    }
    return "";
}

std::string decode_clock(bytecode::ByteReader& in, tap::SegmentContext* c, tap::Segment* s) {
    const uint64_t count = in.varint();
    if (!in.ok() || count == 0 || count > tap::kMaxRequests) {
        return "a clock reading count out of range";
    }
    uint64_t seen = 0;
    while (seen < count) {
        const uint64_t g = in.varint();
        if (!in.ok()) {
            return "the clock readings end early";
        }
        if (g == 0) {
            c->clock = in.fixed(8);
            if (!in.ok()) {
                return "the clock readings end early";
            }
            s->clock.push_back({1, c->clock});
            ++seen;
            continue;
        }
        if ((g & 1) == 0) {
            const uint64_t n = g >> 1;
            if (n == 0 || n > count - seen) {
                return "a run of clock readings out of range";
            }
            if (!s->clock.empty() && s->clock.back().value == c->clock) {
                s->clock.back().repeat += n;
            } else {
                s->clock.push_back({n, c->clock});
            }
            seen += n;
            continue;
        }
        const uint64_t step = (g >> 2) + 1;
        if ((g & 3) == 1) {
            if (step > UINT64_MAX - c->clock) {
                return "a clock reading past the end of time";
            }
            c->clock += step;
        } else {
            if (step > c->clock) {
                return "a clock reading before 0";
            }
            c->clock -= step;
        }
        s->clock.push_back({1, c->clock});
        ++seen;
    }
    return "";
}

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

// Polls the real backend for Esc or a closed window only: keyboard_flags
// stays as the recording has it.
void real_poll() {
    const uint8_t flags = keyboard_flags;
    if (backend_poll_events()) {
        state.stop = true;
        state.closed = true;
    }
    keyboard_flags = flags;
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
        const uint8_t before = keyboard_flags;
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
        p.flags_changed = keyboard_flags != before;
        p.flags_after = p.flags_changed ? keyboard_flags : 0;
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
    const tap::Poll& p = run.poll;
    const uint8_t before = keyboard_flags;
    for (uint32_t k = 0; k < p.key_count; ++k) {
        const tap::Keystroke& key = state.segment.keys[p.first_key + k];
        keyboard_flags = p.keys_carry_flags ? key.flags : before;
        state.pushing = true;
        platform_push_keystroke(key.character, key.scan);
        state.pushing = false;
    }
    keyboard_flags = p.flags_changed ? p.flags_after : before;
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
        FILE* file = std::fopen(own_file, "rb");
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

bool tap_admit_keystroke(uint8_t character, uint8_t scan) {
    switch (state.mode) {
    case tap::Mode::kPassThrough:
        return true;
    case tap::Mode::kRecord:
        state.segment.keys.push_back({character, scan, keyboard_flags});
        return true;
    case tap::Mode::kReplay:
        break;
    }
    if (state.pushing) {
        return true;
    }
    // A key at the real keyboard: Esc stops the replay (any key, when asked
    // for), nothing else counts.
    if (character == 27 || state.any_key_stops) {
        state.stop = true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Segments and modes
// ---------------------------------------------------------------------------

namespace tap {

void Segment::clear() {
    polls.clear();
    keys.clear();
    mouse.clear();
    clock.clear();
    text_keys.clear();
    one_offs.clear();
}

void encode_segment(const Segment& segment, SegmentContext* context, std::vector<uint8_t>* out) {
    const uint8_t mask = static_cast<uint8_t>(
        (segment.polls.empty() ? 0 : kHasPolls) | (segment.mouse.empty() ? 0 : kHasMouse) |
        (segment.clock.empty() ? 0 : kHasClock) | (segment.text_keys.empty() ? 0 : kHasTextKeys) |
        (segment.one_offs.empty() ? 0 : kHasOneOffs));
    out->push_back(mask);
    if ((mask & kHasPolls) != 0) {
        bytecode::put_varint(*out, total(segment.polls));
        encode_polls(segment, out);
    }
    if ((mask & kHasMouse) != 0) {
        bytecode::put_varint(*out, total(segment.mouse));
        encode_mouse(segment, context, out);
    }
    if ((mask & kHasClock) != 0) {
        bytecode::put_varint(*out, total(segment.clock));
        encode_clock(segment, context, out);
    }
    if ((mask & kHasTextKeys) != 0) {
        bytecode::put_varint(*out, segment.text_keys.size());
        for (int32_t key : segment.text_keys) {
            bytecode::put_zigzag(*out, key);
        }
    }
    if ((mask & kHasOneOffs) != 0) {
        bytecode::put_varint(*out, segment.one_offs.size());
        for (const OneOffValue& v : segment.one_offs) {
            out->push_back(static_cast<uint8_t>(v.kind));
            bytecode::put_varint(*out, v.value);
        }
    }
}

std::string decode_segment(const uint8_t* data, size_t size, SegmentContext* context,
                           Segment* segment) {
    segment->clear();
    bytecode::ByteReader in(data, size);
    const uint8_t mask = in.u8();
    if (!in.ok()) {
        return "an empty segment";
    }
    if ((mask & ~0x1F) != 0) {
        return "a segment with unknown parts";
    }
    std::string error;
    if ((mask & kHasPolls) != 0 && error.empty()) {
        error = decode_polls(in, segment);
    }
    if ((mask & kHasMouse) != 0 && error.empty()) {
        error = decode_mouse(in, context, segment);
    }
    if ((mask & kHasClock) != 0 && error.empty()) {
        error = decode_clock(in, context, segment);
    }
    if ((mask & kHasTextKeys) != 0 && error.empty()) {
        const uint64_t count = in.count(1);
        if (!in.ok() || count == 0) {
            error = "a text key count out of range";
        }
        for (uint64_t i = 0; i < count && error.empty(); ++i) {
            const int64_t key = in.zigzag();
            if (!in.ok() || key < INT32_MIN || key > INT32_MAX) {
                error = "a text key out of range";
            }
            segment->text_keys.push_back(static_cast<int32_t>(key));
        }
    }
    if ((mask & kHasOneOffs) != 0 && error.empty()) {
        const uint64_t count = in.count(2);
        if (!in.ok() || count == 0) {
            error = "a start-up value count out of range";
        }
        for (uint64_t i = 0; i < count && error.empty(); ++i) {
            const uint8_t kind = in.u8();
            const uint64_t value = in.varint();
            if (!in.ok() || kind < 1 || kind > 3) {
                error = "a start-up value of unknown kind";
            }
            segment->one_offs.push_back({static_cast<OneOff>(kind), value});
        }
    }
    if (error.empty() && !in.at_end()) {
        error = in.ok() ? "bytes after the end of a segment" : "a segment ends early";
    }
    return error;
}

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
