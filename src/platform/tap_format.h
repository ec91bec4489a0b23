// A tap segment: what the program took from outside over a stretch of its
// run (platform/tap.h records and replays them), and its coding, which is
// the body of a recording's input records. The coding is described in
// tap_format.cpp and in the README.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tap {

struct Keystroke {
    uint8_t character;
    uint8_t scan;
    uint8_t flags; // keyboard_flags() when it was pushed
};

// One poll of the events: the keystrokes pushed during it, keyboard_flags()
// after it, and its answer.
struct Poll {
    uint32_t first_key; // index into Segment::keys
    uint32_t key_count;
    bool keys_carry_flags; // else every keystroke came with the flags before
    bool flags_changed;    // else the flags after equal those before
    uint8_t flags_after;
    bool quit;
};

struct MouseRead {
    int32_t dx;
    int32_t dy;
    uint8_t buttons;
};

// The values read once at start-up.
enum class OneOff : uint8_t { kFreeMemory = 1, kOwnFileLength = 2, kLockFlags = 3 };
struct OneOffValue {
    OneOff kind;
    uint64_t value;
};

// A run of equal entries is kept once with its count. Only entries that
// carry nothing new repeat: polls without keystrokes, quit or a change of
// the flags; mouse reads without motion.
struct PollRun {
    uint64_t repeat;
    Poll poll;
};
struct MouseRun {
    uint64_t repeat;
    MouseRead read;
};
struct ClockRun {
    uint64_t repeat;
    uint64_t value;
};

struct Segment {
    std::vector<PollRun> polls;
    std::vector<Keystroke> keys;
    std::vector<MouseRun> mouse;
    std::vector<ClockRun> clock;
    std::vector<int32_t> text_keys;
    std::vector<OneOffValue> one_offs;
    void clear();
};

// Requests of one kind a segment may hold at most (a run's count is one
// varint, so a damaged count could otherwise claim anything).
constexpr uint64_t kMaxRequests = 1ull << 40;

// What a segment's coding carries from one segment to the next: the last
// clock reading and the last mouse buttons. Both start at 0.
struct SegmentContext {
    uint64_t clock = 0;
    uint8_t buttons = 0;
};

// Appends the coding of `segment` to `out` (the format is described in
// tap.cpp and in the README) and moves `context` on past it.
void encode_segment(const Segment& segment, SegmentContext* context, std::vector<uint8_t>* out);
// Decodes one segment that fills exactly `size` bytes. Returns "" or what is
// wrong with the bytes; `context` moves on past the segment either way.
std::string decode_segment(const uint8_t* data, size_t size, SegmentContext* context,
                           Segment* segment);

// A poll that carries nothing new: no keystroke, no quit, the flags as
// before. Runs of these are kept as one entry with its count.
inline bool plain(const Poll& poll) {
    return poll.key_count == 0 && !poll.quit && !poll.flags_changed;
}

// The requests a list of runs answers.
template <class Run> uint64_t total(const std::vector<Run>& runs) {
    uint64_t n = 0;
    for (const Run& run : runs) {
        n += run.repeat;
    }
    return n;
}

} // namespace tap
