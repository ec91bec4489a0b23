// The coding of a tap segment (tap_format.h).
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
#include "platform/tap_format.h"

#include "platform/byte_coding.h"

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

using tap::plain;
using tap::total;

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
} // namespace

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
} // namespace tap
