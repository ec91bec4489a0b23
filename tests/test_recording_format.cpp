// The recording's pieces: the coding of a tap segment (and every damage
// to it refused), the tap's clock while recording, and the layout of the
// situation's bytes that the checkpoints hash.
#include "recording_test_support.h"

using namespace recording_tests;

// ---------------------------------------------------------------------------
// The coding of a segment
// ---------------------------------------------------------------------------

namespace {

// Every field is zero or false: no keystrokes, no flags change, no quit. The rows below use it for
// idle polls and as the base they alter for polls that carry something.
tap::Poll plain_poll() {
    return tap::Poll{0, 0, false, false, 0, false};
}

// Compares what two segments say, not how they are grouped: each run is unrolled into single
// entries first, so the runs {1, v}, {40, v} equal one run {41, v}. Coding may merge neighbours,
// and that must not count as a difference. `why` is written only when the result is false and
// names the first part that differs.
bool same_segment(const tap::Segment& a, const tap::Segment& b, std::string* why) {
    auto polls = [](const tap::Segment& s) {
        std::vector<std::string> out;
        for (const tap::PollRun& run : s.polls) {
            for (uint64_t r = 0; r < run.repeat; ++r) {
                std::string p = run.poll.quit ? "q" : "-";
                // The value of the flags counts only when the poll says they changed. For an
                // unchanged poll "=" stands in, so a stale flags_after can't make two segments
                // differ.
                p += run.poll.flags_changed ? std::to_string(run.poll.flags_after) : "=";
                for (uint32_t k = 0; k < run.poll.key_count; ++k) {
                    // Keystrokes are reached through their poll, by first_key and key_count. The
                    // index itself isn't compared, and a key that no poll claims would go
                    // unnoticed here.
                    const tap::Keystroke& key = s.keys[run.poll.first_key + k];
                    p += " " + std::to_string(key.character) + "/" + std::to_string(key.scan);
                    // Without keys_carry_flags a key's own flags are left out of the comparison,
                    // as only polls marked with it vouch for them.
                    if (run.poll.keys_carry_flags) {
                        p += "/" + std::to_string(key.flags);
                    }
                }
                out.push_back(p);
            }
        }
        return out;
    };
    auto mouse = [](const tap::Segment& s) {
        std::vector<std::string> out;
        for (const tap::MouseRun& run : s.mouse) {
            for (uint64_t r = 0; r < run.repeat; ++r) {
                out.push_back(std::to_string(run.read.dx) + "," + std::to_string(run.read.dy) +
                              "," + std::to_string(run.read.buttons));
            }
        }
        return out;
    };
    auto clock = [](const tap::Segment& s) {
        std::vector<uint64_t> out;
        for (const tap::ClockRun& run : s.clock) {
            for (uint64_t r = 0; r < run.repeat; ++r) {
                out.push_back(run.value);
            }
        }
        return out;
    };
    std::vector<std::string> one_a, one_b;
    // The one-off values aren't in runs, so they are compared one by one in order, each as its
    // kind and its value: the same values in another order count as different.
    for (const tap::OneOffValue& v : a.one_offs) {
        one_a.push_back(std::to_string(static_cast<int>(v.kind)) + ":" + std::to_string(v.value));
    }
    for (const tap::OneOffValue& v : b.one_offs) {
        one_b.push_back(std::to_string(static_cast<int>(v.kind)) + ":" + std::to_string(v.value));
    }
    if (polls(a) != polls(b)) {
        *why = "polls";
    } else if (mouse(a) != mouse(b)) {
        *why = "mouse";
    } else if (clock(a) != clock(b)) {
        *why = "clock";
    } else if (a.text_keys != b.text_keys) {
        *why = "text keys";
    } else if (one_a != one_b) {
        *why = "start-up values";
    } else {
        return true;
    }
    return false;
}

} // namespace

// Each row fills a segment, codes it twice with one context, then decodes both results with a
// second context. This checks the content, the state carried from one segment to the next and, for
// the first coding, the size.
TEST(RecordingSegments, EverySegmentDecodesToWhatWasCoded) {
    struct Row {
        const char* name;
        std::function<void(tap::Segment*)> fill;
        size_t largest; // bytes the coding may take at most
    };
    // The size limits guard the grouping: 100000 idle polls may take 7 bytes, which fails at once
    // if they are coded singly. Even the segment with nothing in it must produce a byte, since the
    // decoder refuses an input of length zero.
    const Row rows[] = {
        {"nothing at all", [](tap::Segment*) {}, 1},
        {"a long run of plain polls is one group",
         [](tap::Segment* s) {
             s->polls.push_back({100000, plain_poll()});
         },
         7},
        {"keystrokes with the flags of the poll",
         [](tap::Segment* s) {
             s->keys = {{'a', 0, 0}, {0, 72, 0}};
             tap::Poll p = plain_poll();
             p.key_count = 2;
             s->polls = {{3, plain_poll()}, {1, p}, {2, plain_poll()}};
         },
         12},
        {"keystrokes with their own flags, the flags changed and quit",
         [](tap::Segment* s) {
             // The keys' flags differ from each other and from the flags after the poll, so none
             // of the three can be worked out from another and each has to survive the coding by
             // itself.
             s->keys = {{'A', 0, kLeftShift}, {0, 59, kCapsLock}};
             tap::Poll p = plain_poll();
             p.key_count = 2;
             p.keys_carry_flags = true;
             p.flags_changed = true;
             p.flags_after = kScrollLock;
             tap::Poll q = plain_poll();
             q.quit = true;
             s->polls = {{1, p}, {1, q}};
         },
         16},
        {"mouse motion, held buttons and still reads",
         [](tap::Segment* s) {
             // A button held over several reads must come back in each of them: the single read
             // with buttons 2 and the seven after it unroll to eight equal entries. The motions of
             // -70000 and 2147483647 don't fit in 16 bits.
             s->mouse = {{1, {5, -3, 0}}, {4, {0, 0, 0}},      {1, {0, 0, 2}},
                         {7, {0, 0, 2}},  {1, {-70000, 0, 0}}, {1, {0, 2147483647, 1}}};
         },
         32},
        {"clock readings: the first whole, then steps both ways and repeats",
         [](tap::Segment* s) {
             // The steps are 0, then 27462701 up, 46 down, down to 0 and from there to the largest
             // value. That last step is too big for a signed 64-bit difference, so the coding has
             // to cope with the full range.
             s->clock = {{1, 123456789012345ull},
                         {40, 123456789012345ull},
                         {1, 123456816475046ull},
                         {1, 123456816475000ull},
                         {3, 0},
                         {1, UINT64_MAX}};
         },
         48},
        {"text keys and the start-up values",
         [](tap::Segment* s) {
             s->text_keys = {0, 27, -1, 2147483647};
             s->one_offs = {{tap::OneOff::kLockFlags, kNumLock},
                            {tap::OneOff::kFreeMemory, UINT64_MAX},
                            {tap::OneOff::kOwnFileLength, 0}};
         },
         32},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new segment for each row, since the fill functions set only the parts they are about
        // and leave the others empty.
        tap::Segment segment;
        row.fill(&segment);
        // Coded twice in a row: the second segment starts from where the
        // first left the clock and the buttons.
        tap::SegmentContext coding;
        std::vector<uint8_t> first, second;
        tap::encode_segment(segment, &coding, &first);
        // The remembered state matters here: the mouse row ends with buttons 1, so its second copy
        // opens with a read of buttons 0 against a held 1, where the first copy started from a new
        // context.
        tap::encode_segment(segment, &coding, &second);
        // Only the first coding is held to the limit. The second starts from another clock and
        // other buttons, so its size may differ.
        EXPECT_LE(first.size(), row.largest);
        tap::SegmentContext reading;
        // The two must be decoded in the order they were coded and with the same context, as the
        // second one builds on the state the first leaves behind.
        for (const std::vector<uint8_t>* bytes : {&first, &second}) {
            tap::Segment decoded;
            // An empty text means success. The test stops here on a failure, because the context
            // would no longer match for the segment that follows.
            ASSERT_EQ(tap::decode_segment(bytes->data(), bytes->size(), &reading, &decoded), "");
            std::string why;
            EXPECT_TRUE(same_segment(segment, decoded, &why)) << why << " differ";
        }
        // Both sides must end in the same state, or the next segment of a longer recording would
        // decode to other clock readings or buttons, even though these two came out right.
        EXPECT_EQ(reading.clock, coding.clock);
        EXPECT_EQ(reading.buttons, coding.buttons);
    }
}

// Each input is broken in one way and must be refused with exactly the text of its row, so a
// decoder that rejects it for another reason fails too. Changing the wording of a message means
// changing it here as well.
TEST(RecordingSegments, DamagedSegmentsAreRefused) {
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    const Row rows[] = {
        {"no bytes", {}, "an empty segment"},
        {"unknown parts", {0x20}, "a segment with unknown parts"},
        {"no poll count", {0x01}, "a poll count out of range"},
        {"a count of zero polls", {0x01, 0x00}, "a poll count out of range"},
        {"more polls than requests may be",
         {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
         "a poll count out of range"},
        {"a run longer than the count", {0x01, 0x02, 0x06}, "a run of polls out of range"},
        {"a run of no polls", {0x01, 0x02, 0x00}, "a run of polls out of range"},
        {"keystrokes the segment does not hold",
         {0x01, 0x01, 0xC1, 0x01},
         "a poll claims more keystrokes than the segment holds"},
        {"a plain poll coded as news", {0x01, 0x01, 0x01}, "a single poll coded as one with news"},
        {"a mouse read with unknown fields",
         {0x02, 0x01, 0x11},
         "a mouse read with unknown fields"},
        {"a clock before 0", {0x04, 0x01, 0x03}, "a clock reading before 0"},
        {"a clock past the end of time",
         {0x04, 0x02, 0x00, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x05},
         "a clock reading past the end of time"},
        {"a whole clock value cut short",
         {0x04, 0x01, 0x00, 0x01, 0x02},
         "the clock readings end early"},
        {"a start-up value of unknown kind",
         {0x10, 0x01, 0x09, 0x00},
         "a start-up value of unknown kind"},
        {"a count of text keys beyond the bytes",
         {0x08, 0x05, 0x00},
         "a text key count out of range"},
        {"bytes after the end", {0x00, 0x00}, "bytes after the end of a segment"},
        {"a varint that never ends",
         {0x04, 0x01, 0x81, 0x81, 0x81},
         "the clock readings end early"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new context for each row: a refused segment can't leave a clock or buttons behind that
        // would change why the next one is refused.
        tap::SegmentContext context;
        tap::Segment segment;
        // For the row without bytes data() may be null, so the decoder has to look at the size
        // before it reads anything.
        EXPECT_EQ(tap::decode_segment(row.bytes.data(), row.bytes.size(), &context, &segment),
                  row.reason);
    }
}

// ---------------------------------------------------------------------------
// The tap
// ---------------------------------------------------------------------------

// While recording, readings within one stretch of work share a value; a
// sleep or a longer stretch gives the clock as it is.
TEST(Tap, WhileRecordingTheClockIsHeldOnlyBetweenReadingsWithoutASleep) {
    // Static, so that the lambda below can use both arrays without capturing them. Their content
    // doesn't matter, as only the time that showing a frame takes is of interest.
    static const uint8_t kImage[kImageBytes] = {};
    static const uint8_t kPalette[768] = {};
    // The scripted clock moves without a sleep when a frame with a cost is
    // shown: that stands for work done between two readings.
    auto work = [](double ms) {
        scripted::set_frame_cost_ms(ms);
        backend_show(kImage, kPalette, true);
    };
    struct Row {
        const char* name;
        std::function<void()> between;
        bool held;
    };
    // The rows pin down the limit: 1 ms of work still holds the value and 1.05 ms no longer does.
    // A sleep ends the holding however short it is, even 1 ns.
    const Row rows[] = {
        {"nothing between", [] {}, true},
        {"10 us of work", [&] { work(0.01); }, true},
        {"1 ms of work", [&] { work(1.0); }, true},
        {"1.05 ms of work", [&] { work(1.05); }, false},
        {"a sleep of 10 us", [] { tap_sleep_ns(10000); }, false},
        {"10 us of work, then a sleep of 1 ns",
         [&] {
             // The work moves the clock before the sleep, so a value wrongly held would be off by
             // the 10 us and not just by the sleep's 1 ns.
             work(0.01);
             tap_sleep_ns(1);
         },
         false},
    };
    reset_session();
    reset_program_state();
    scripted::reset();
    tap::start_recording();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        work(5.0); // a fresh reading: the one before is long ago
        const uint64_t before = tap_clock_ns();
        // Makes sure `before` is a true reading. Were it still held from the row before, the
        // comparison at the end of the loop would say nothing about this row.
        EXPECT_EQ(before, backend_clock_ns());
        row.between();
        // Read past the tap, straight from the backend, to know the true time: a held reading must
        // equal `before`, a fresh one this value.
        const uint64_t now = backend_clock_ns();
        EXPECT_EQ(tap_clock_ns(), row.held ? before : now);
    }
    tap::stop();
}

// The keyboard's sink: what a backend hands in during a poll passes to the
// key ring and the byte, is noted with that poll while recording, and is
// dropped during a replay, which feeds the ring and the byte from the
// recording; the program's own change of the byte holds in every mode.
TEST(Tap, TheKeyboardSinkPassesRecordsOrDrops) {
    reset_session();
    reset_program_state();
    scripted::reset();
    set_graphics_mode();
    set_keyboard_flags(kNumLock);
    // One poll: a quick Shift+k, then Caps Lock.
    scripted::flags_at_frame(0, kLeftShift, 0);
    // The key arrives while Shift is down, so its flags are Num Lock and left Shift. By the end of
    // the same poll Shift is up and Caps Lock on, so the byte then no longer tells what the key
    // was typed with, and the recording must keep the key's own flags.
    scripted::key_at_frame(0, 'K');
    scripted::flags_at_frame(0, 0, kLeftShift);
    scripted::flags_at_frame(0, kCapsLock, 0);
    tap::start_recording();
    EXPECT_FALSE(tap_poll_events());
    // Made between the two polls, so that the second poll would show it as news if the tap mistook
    // it for something the keyboard did.
    set_keyboard_flags(kNumLock | kCapsLock | kScrollLock); // the program's own
    EXPECT_FALSE(tap_poll_events());
    std::vector<uint8_t> bytes;
    tap::take_segment(&bytes);
    tap::stop();
    ASSERT_TRUE(key_ready());
    EXPECT_EQ(read_key(), 'K');
    // The flags kept with the key, not the byte of now, which by this time holds Num Lock, Caps
    // Lock and Scroll Lock.
    EXPECT_EQ(last_key_flags(), kNumLock | kLeftShift);

    tap::Segment segment;
    tap::SegmentContext context;
    ASSERT_EQ(tap::decode_segment(bytes.data(), bytes.size(), &context, &segment), "");
    // Counts polls and not runs, so it holds however the polls are grouped.
    ASSERT_EQ(tap::total(segment.polls), 2u);
    const tap::Poll& first = segment.polls[0].poll;
    ASSERT_EQ(first.key_count, 1u);
    EXPECT_TRUE(first.keys_carry_flags);
    EXPECT_EQ(segment.keys[0].flags, kNumLock | kLeftShift);
    EXPECT_TRUE(first.flags_changed);
    EXPECT_EQ(first.flags_after, kNumLock | kCapsLock);
    EXPECT_TRUE(tap::plain(segment.polls.back().poll))
        << "the program's own change is not recorded";

    // The replay: the real keyboard's keys and locks reach nothing, Esc
    // stops it.
    scripted::reset();
    // Chosen to show up if they got through: the byte would gain Scroll Lock and right Shift and
    // lose Num Lock.
    scripted::flags_at_frame(0, kScrollLock | kRightShift, kNumLock);
    scripted::key_at_frame(0, 'x');
    // The replay starts from the same byte as the recording did.
    set_keyboard_flags(kNumLock);
    tap::start_replay(false);
    ASSERT_EQ(tap::load_segment(bytes.data(), bytes.size()), "");
    EXPECT_FALSE(tap_poll_events());
    // This is the first poll's flags_after from the recording. Scroll Lock is missing because the
    // program set it itself, and such changes aren't recorded.
    EXPECT_EQ(keyboard_flags(), kNumLock | kCapsLock);
    ASSERT_TRUE(key_ready());
    EXPECT_EQ(read_key(), 'K');
    EXPECT_EQ(last_key_flags(), kNumLock | kLeftShift);
    EXPECT_FALSE(key_ready()) << "the x typed during the replay reached the ring";
    set_keyboard_flags(kCapsLock);
    EXPECT_EQ(keyboard_flags(), kCapsLock) << "the program's own change holds in a replay";
    EXPECT_FALSE(tap::stop_requested());
    // Handed straight to the sink, without the script. The check before it shows that the dropped
    // x didn't ask for a stop; Esc does.
    platform_push_keystroke(27, 1);
    EXPECT_TRUE(tap::stop_requested());
    tap::stop();
}

// ---------------------------------------------------------------------------
// The situation's bytes and their layout
// ---------------------------------------------------------------------------

TEST(SituationBytes, TheLayoutFindsEveryBlockInTheBytesASaveWrites) {
    TempDir dir;
    reset_session();
    reset_program_state();
    // The counts differ from one another, so a mixed-up count shows. The type 4 and the model 6
    // set below stay under the 5 types and 8 models.
    world.type_count = 5;
    world.model_count = 8;
    world.pixel_count = 3;
    world.object_count = 2;
    world.objects_requested = 7; // a save writes object_count
    struct Row {
        const char* name;
        std::function<void()> set;
        std::function<size_t(const SituationLayout&)> at;
        std::vector<uint8_t> expected;
    };
    // The eight bytes of a double as this machine holds them in memory. The two-byte values in the
    // rows are spelled out with the low byte first instead.
    auto f64 = [](double v) {
        std::vector<uint8_t> out(8);
        std::memcpy(out.data(), &v, 8);
        return out;
    };
    // Offsets are the start of a block plus index times element size, with indices from 0: pixel 2
    // is 16 bytes into a column of doubles, pixel 1 is 2 bytes into the 16-bit types, and pixel 2
    // is 2 bytes into the one-byte orbit drives. The value 300 is stored as 44, 1, as 256 + 44 =
    // 300.
    const Row rows[] = {
        {"pixel count", [] {}, [](const SituationLayout& l) { return l.pixel_count; }, {3, 0}},
        {"orbit angle of pixel 2", [] { world.pixel_orbit_angle[2] = 0.25; },
         [](const SituationLayout& l) { return l.orbit_angles + 16; }, f64(0.25)},
        {"x of pixel 1", [] { world.pixel_x[1] = 1234.5; },
         [](const SituationLayout& l) { return l.pixel_x + 8; }, f64(1234.5)},
        {"z of pixel 2", [] { world.pixel_z[2] = -9.75; },
         [](const SituationLayout& l) { return l.pixel_z + 16; }, f64(-9.75)},
        {"object count", [] {}, [](const SituationLayout& l) { return l.object_count; }, {2, 0}},
        {"model of object 1",
         [] { world.object_model[1] = 6; },
         [](const SituationLayout& l) { return l.object_models + 2; },
         {6, 0}},
        {"y of object 1", [] { world.object_y[1] = 77.0; },
         [](const SituationLayout& l) { return l.object_columns[4] + 8; }, f64(77.0)},
        {"host of object 1",
         [] { world.object_host[1] = 2; },
         [](const SituationLayout& l) { return l.object_hosts + 2; },
         {2, 0}},
        {"viewer x", [] { world.viewer.x = 31.5; },
         [](const SituationLayout& l) { return l.viewer; }, f64(31.5)},
        {"the first field of the flight",
         [] { world.flight.cockpit_dec = 300; },
         [](const SituationLayout& l) { return l.flight; },
         {300 & 0xFF, 300 >> 8}},
        {"orbit drive of pixel 2",
         [] { world.pixel_orbit_drive[2] = 9; },
         [](const SituationLayout& l) { return l.orbit_drives + 2; },
         {9}},
        {"type of pixel 1",
         [] { world.pixel_type[1] = 4; },
         [](const SituationLayout& l) { return l.pixel_types + 2; },
         {4, 0}},
    };
    // All values are set before the bytes are taken, since one snapshot serves every row. That
    // works only while no two rows write the same field.
    for (const Row& row : rows) {
        row.set();
    }
    const std::vector<uint8_t> bytes = situation_bytes();
    // The same pixel and object counts as set in the world above. With others the blocks after the
    // first column would be looked for in the wrong place.
    const SituationLayout layout = situation_layout(3, 2);
    ASSERT_EQ(bytes.size(), layout.end);
    EXPECT_EQ(world.objects_requested, 7) << "the state is left as it was";
    ASSERT_TRUE(save_situation('Z'));
    EXPECT_EQ(read_file("QUORVELT.ZIT"), std::string(bytes.begin(), bytes.end()))
        << "the same bytes a save writes";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const size_t at = row.at(layout);
        // Stops the test before the iterators below could run past the end of the bytes.
        ASSERT_LE(at + row.expected.size(), bytes.size());
        EXPECT_EQ(
            std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + row.expected.size()),
            row.expected);
    }
}
