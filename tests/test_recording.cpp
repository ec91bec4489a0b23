// Flight recordings: the coding of a segment, recording and replaying whole
// flights on the scripted platform (frames, files, the desync report), bad
// recordings, the flags, the checked-in recordings and the SDL program.
#include "recording_flights.h"

#include "app/recordings/attract.h"
#include "app/recordings/flight_recording.h"
#include "app/program/options.h"
#include "app/recordings/recording_format.h"
#include "platform/backend.h"
#include "platform/byte_coding.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"
#include "platform/settings.h"
#include "platform/tap.h"
#include "render/view.h"
#include "support/test_support.h"
#include "world/situation.h"
#include "world/world.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testing_support::matches;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

const fs::path kUniverse = fs::path(QUORVELT_BINARY_DIR) / "universe";
const fs::path kRecordings = fs::path(QUORVELT_SOURCE_DIR) / "tests/data/recordings";

// Copies every file of `from` into the current directory.
void copy_files_of(const fs::path& from) {
    for (const auto& entry : fs::directory_iterator(from)) {
        if (entry.is_regular_file()) {
            fs::copy_file(entry.path(), entry.path().filename(),
                          fs::copy_options::overwrite_existing);
        }
    }
}

// Flips the lowest bit of byte `at` of `name`: the same size, other bytes.
void flip_byte(const std::string& name, size_t at) {
    std::string bytes = read_file(name);
    bytes[at] = static_cast<char>(bytes[at] ^ 1);
    write_file(name, bytes);
}

// The PIXELS.DEF here with another SEED: another universe.
void sow_another_seed() {
    std::string def = read_file("PIXELS.DEF");
    def.replace(def.find("SEED = 2026;"), 12, "SEED = 2027;");
    write_file("PIXELS.DEF", def);
}

// Every file of the current directory but recordings, by name.
std::map<std::string, std::string> files_here() {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.find(".qrf") == std::string::npos) {
            files[name] = read_file(name);
        }
    }
    return files;
}

// The hash of every frame of the flight, as the frame observer sees them,
// while it lives.
class FrameHashes {
  public:
    explicit FrameHashes(std::function<void(uint32_t)> each = nullptr) {
        set_frame_observer([this, each](uint32_t frame, const uint8_t* image,
                                        const uint8_t* palette) {
            hashes.push_back(XXH3_64bits_withSeed(palette, 768, XXH3_64bits(image, kImageBytes)));
            if (each) {
                each(frame);
            }
        });
    }
    ~FrameHashes() {
        set_frame_observer(nullptr);
    }
    std::vector<uint64_t> hashes;
};

int run_options(const Options& options) {
    scripted::start_run();
    return run_flight(options);
}

// Records `flight` (its inputs on the scripted platform) into `path`.
int record(const flights::Flight& flight, const std::string& path) {
    scripted::reset();
    flight.inputs();
    Options options;
    options.action = Options::Action::kRecord;
    options.recording = path;
    options.words = flight.words;
    return run_options(options);
}

// Replays `path` with the given flags; `inputs` adds scripted inputs (keys
// at the real keyboard during the replay).
int replay(const std::string& path, const std::vector<std::string>& flags = {},
           const std::function<void()>& inputs = nullptr) {
    scripted::reset();
    scripted::set_frame_limit(0);
    if (inputs) {
        inputs();
    }
    std::vector<std::string> args = flags;
    args.insert(args.begin(), {"--play", path});
    const Options options = parse_options(args);
    EXPECT_EQ(options.action, Options::Action::kPlay);
    return run_options(options);
}

// A directory with the sample universe in it, as the current directory.
class UniverseDir : public TempDir {
  public:
    UniverseDir() {
        copy_files_of(kUniverse);
    }
};

const flights::Flight& flight_named(const std::string& name) {
    for (const flights::Flight& flight : flights::all()) {
        if (name == flight.name) {
            return flight;
        }
    }
    ADD_FAILURE() << "no flight " << name;
    return flights::all()[0];
}

// Makes a recording of `name` in a directory of its own, which stays the
// current directory; returns its path.
std::string fresh_recording(const std::string& name, TempDir* dir) {
    copy_files_of(kUniverse);
    const flights::Flight& flight = flight_named(name);
    if (flight.build_start != nullptr) {
        flight.build_start();
    }
    EXPECT_EQ(record(flight, "flight.qrf"), 0) << scripted::output();
    return dir->path() + "/flight.qrf";
}

// The checked-in recording of `name`, ready to replay in the current
// directory with its start files; returns its path.
std::string checked_in(const std::string& name) {
    copy_files_of(kUniverse);
    for (const auto& entry : fs::directory_iterator(kRecordings / name)) {
        if (entry.path().extension() != ".qrf") {
            fs::copy_file(entry.path(), entry.path().filename());
        }
    }
    return (kRecordings / name / "flight.qrf").string();
}

std::vector<uint8_t> bytes_of(const std::string& path) {
    const std::string text = read_file(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    write_file(path, std::string(bytes.begin(), bytes.end()));
}

// A chunk around `records`, with its check.
std::vector<uint8_t> chunk(const std::vector<uint8_t>& records) {
    std::vector<uint8_t> out;
    bytecode::put_varint(out, records.size());
    out.insert(out.end(), records.begin(), records.end());
    bytecode::put_fixed(out, static_cast<uint32_t>(XXH3_64bits(records.data(), records.size())), 4);
    return out;
}

std::vector<uint8_t> record_of(uint8_t kind, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out{kind};
    bytecode::put_varint(out, payload.size());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::vector<uint8_t> file_start(uint16_t version = recording::kFormatVersion) {
    std::vector<uint8_t> out(recording::kMagic, recording::kMagic + 4);
    bytecode::put_fixed(out, version, 2);
    bytecode::put_fixed(out, 0, 2);
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// The coding of a segment
// ---------------------------------------------------------------------------

namespace {

tap::Poll plain_poll() {
    return tap::Poll{0, 0, false, false, 0, false};
}

bool same_segment(const tap::Segment& a, const tap::Segment& b, std::string* why) {
    auto polls = [](const tap::Segment& s) {
        std::vector<std::string> out;
        for (const tap::PollRun& run : s.polls) {
            for (uint64_t r = 0; r < run.repeat; ++r) {
                std::string p = run.poll.quit ? "q" : "-";
                p += run.poll.flags_changed ? std::to_string(run.poll.flags_after) : "=";
                for (uint32_t k = 0; k < run.poll.key_count; ++k) {
                    const tap::Keystroke& key = s.keys[run.poll.first_key + k];
                    p += " " + std::to_string(key.character) + "/" + std::to_string(key.scan);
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

TEST(RecordingSegments, EverySegmentDecodesToWhatWasCoded) {
    struct Row {
        const char* name;
        std::function<void(tap::Segment*)> fill;
        size_t largest; // bytes the coding may take at most
    };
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
             s->mouse = {{1, {5, -3, 0}}, {4, {0, 0, 0}},      {1, {0, 0, 2}},
                         {7, {0, 0, 2}},  {1, {-70000, 0, 0}}, {1, {0, 2147483647, 1}}};
         },
         32},
        {"clock readings: the first whole, then steps both ways and repeats",
         [](tap::Segment* s) {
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
        tap::Segment segment;
        row.fill(&segment);
        // Coded twice in a row: the second segment starts from where the
        // first left the clock and the buttons.
        tap::SegmentContext coding;
        std::vector<uint8_t> first, second;
        tap::encode_segment(segment, &coding, &first);
        tap::encode_segment(segment, &coding, &second);
        EXPECT_LE(first.size(), row.largest);
        tap::SegmentContext reading;
        for (const std::vector<uint8_t>* bytes : {&first, &second}) {
            tap::Segment decoded;
            ASSERT_EQ(tap::decode_segment(bytes->data(), bytes->size(), &reading, &decoded), "");
            std::string why;
            EXPECT_TRUE(same_segment(segment, decoded, &why)) << why << " differ";
        }
        EXPECT_EQ(reading.clock, coding.clock);
        EXPECT_EQ(reading.buttons, coding.buttons);
    }
}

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
        tap::SegmentContext context;
        tap::Segment segment;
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
    const Row rows[] = {
        {"nothing between", [] {}, true},
        {"10 us of work", [&] { work(0.01); }, true},
        {"1 ms of work", [&] { work(1.0); }, true},
        {"1.05 ms of work", [&] { work(1.05); }, false},
        {"a sleep of 10 us", [] { tap_sleep_ns(10000); }, false},
        {"10 us of work, then a sleep of 1 ns",
         [&] {
             work(0.01);
             tap_sleep_ns(1);
         },
         false},
    };
    reset_program_state();
    scripted::reset();
    tap::start_recording();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        work(5.0); // a fresh reading: the one before is long ago
        const uint64_t before = tap_clock_ns();
        EXPECT_EQ(before, backend_clock_ns());
        row.between();
        const uint64_t now = backend_clock_ns();
        EXPECT_EQ(tap_clock_ns(), row.held ? before : now);
    }
    tap::stop();
}

// ---------------------------------------------------------------------------
// The situation's bytes and their layout
// ---------------------------------------------------------------------------

TEST(SituationBytes, TheLayoutFindsEveryBlockInTheBytesASaveWrites) {
    TempDir dir;
    reset_program_state();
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
    auto f64 = [](double v) {
        std::vector<uint8_t> out(8);
        std::memcpy(out.data(), &v, 8);
        return out;
    };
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
        {"viewer x", [] { view.x = 31.5; }, [](const SituationLayout& l) { return l.viewer; },
         f64(31.5)},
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
    for (const Row& row : rows) {
        row.set();
    }
    const std::vector<uint8_t> bytes = situation_bytes();
    const SituationLayout layout = situation_layout(3, 2);
    ASSERT_EQ(bytes.size(), layout.end);
    EXPECT_EQ(world.objects_requested, 7) << "the state is left as it was";
    ASSERT_TRUE(save_situation('Z'));
    EXPECT_EQ(read_file("QUORVELT.ZIT"), std::string(bytes.begin(), bytes.end()))
        << "the same bytes a save writes";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const size_t at = row.at(layout);
        ASSERT_LE(at + row.expected.size(), bytes.size());
        EXPECT_EQ(
            std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + row.expected.size()),
            row.expected);
    }
}

// ---------------------------------------------------------------------------
// The flags
// ---------------------------------------------------------------------------

TEST(Options, TheFlagsComeBeforeTheWordsOfTheProgram) {
    using A = Options::Action;
    struct Row {
        const char* name;
        std::vector<std::string> args;
        A action;
        std::string recording;
        std::vector<std::string> words;
        const char* flags; // f fast, t timedemo, k keep-going, F force
        int shots;
        const char* error;
    };
    const Row rows[] = {
        {"no flag: the words as they are",
         {"120", "pixels", "300", "objects"},
         A::kRun,
         "",
         {"120", "pixels", "300", "objects"},
         "",
         0,
         ""},
        {"a letter", {"A"}, A::kRun, "", {"A"}, "", 0, ""},
        {"no words", {}, A::kRun, "", {}, "", 0, ""},
        {"a single dash is a word", {"-"}, A::kRun, "", {"-"}, "", 0, ""},
        {"record",
         {"--record", "f.qrf", "5", "pixels", "5", "objects"},
         A::kRecord,
         "f.qrf",
         {"5", "pixels", "5", "objects"},
         "",
         0,
         ""},
        {"play with every replay flag",
         {"--play", "f.qrf", "--fast", "--timedemo", "--keep-going", "--force"},
         A::kPlay,
         "f.qrf",
         {},
         "ftkF",
         0,
         ""},
        {"flags in any order", {"--fast", "--play", "f.qrf"}, A::kPlay, "f.qrf", {}, "f", 0, ""},
        {"-- ends the flags",
         {"--record", "f.qrf", "--", "--odd"},
         A::kRecord,
         "f.qrf",
         {"--odd"},
         "",
         0,
         ""},
        {"flags after the first word are words",
         {"A", "--fast"},
         A::kRun,
         "",
         {"A", "--fast"},
         "",
         0,
         ""},
        {"shots", {"--shots", "every", "10", "d", "s"}, A::kRun, "", {"d", "s"}, "", 10, ""},
        {"help wins", {"--play", "f.qrf", "--help"}, A::kHelp, "", {}, "", 0, ""},
        {"an unknown flag", {"--fly"}, A::kError, "", {}, "", 0, "unknown flag --fly"},
        {"record without a file",
         {"--record"},
         A::kError,
         "",
         {},
         "",
         0,
         "--record needs the name of a recording file"},
        {"record and play",
         {"--record", "a", "--play", "b"},
         A::kError,
         "",
         {},
         "",
         0,
         "--play after --record: one recording at a time"},
        {"fast without play", {"--fast", "A"}, A::kError, "", {}, "", 0, "--fast goes with --play"},
        {"force while recording",
         {"--record", "a", "--force"},
         A::kError,
         "",
         {},
         "",
         0,
         "--force goes with --play"},
        {"shots without every",
         {"--shots", "10"},
         A::kError,
         "",
         {},
         "",
         0,
         "--shots needs 'every N' with N a whole number from 1 up"},
        {"ghost without a file",
         {"--ghost"},
         A::kError,
         "",
         {},
         "",
         0,
         "--ghost needs the name of a recording file"},
        {"two ghosts",
         {"--ghost", "a", "--ghost", "b"},
         A::kError,
         "",
         {},
         "",
         0,
         "--ghost after --ghost: one ghost at a time"},
        {"a ghost while recording",
         {"--record", "a", "--ghost", "b"},
         A::kError,
         "",
         {},
         "",
         0,
         "--ghost does not go with --record: a replay would show no ghost"},
        {"a ghost in a replay",
         {"--ghost", "a", "--play", "b"},
         A::kError,
         "",
         {},
         "",
         0,
         "--ghost does not go with --play: a replay draws its own frames"},
        {"shots every 0",
         {"--shots", "every", "0"},
         A::kError,
         "",
         {},
         "",
         0,
         "--shots needs 'every N' with N a whole number from 1 up"},
        {"live definitions while recording",
         {"--live", "--record", "a"},
         A::kError,
         "",
         {},
         "",
         0,
         "--live does not go with --record: a replay would not see the edits of PIXELS.DEF"},
        {"live definitions in a replay",
         {"--play", "a", "--live"},
         A::kError,
         "",
         {},
         "",
         0,
         "--live does not go with --play: a replay flies with the files it was recorded with"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Options o = parse_options(row.args);
        EXPECT_EQ(o.action, row.action);
        EXPECT_EQ(o.error, row.error);
        if (row.action == A::kError || row.action == A::kHelp) {
            continue;
        }
        EXPECT_EQ(o.recording, row.recording);
        EXPECT_EQ(o.words, row.words);
        const std::string flags = row.flags;
        EXPECT_EQ(o.fast, flags.find('f') != std::string::npos);
        EXPECT_EQ(o.timedemo, flags.find('t') != std::string::npos);
        EXPECT_EQ(o.keep_going, flags.find('k') != std::string::npos);
        EXPECT_EQ(o.force, flags.find('F') != std::string::npos);
        EXPECT_EQ(o.shots_every, row.shots);
    }
    const Options ghosted = parse_options({"--ghost", "g.qrf", "B"});
    EXPECT_EQ(ghosted.action, A::kRun);
    EXPECT_EQ(ghosted.ghost, "g.qrf");
    EXPECT_EQ(ghosted.words, std::vector<std::string>{"B"});
    EXPECT_FALSE(ghosted.live);
    // Live definitions fly with a ghost, and never change the words.
    const Options live = parse_options({"--live", "--ghost", "g.qrf", "--", "--live"});
    EXPECT_EQ(live.action, A::kRun);
    EXPECT_TRUE(live.live);
    EXPECT_EQ(live.ghost, "g.qrf");
    EXPECT_EQ(live.words, std::vector<std::string>{"--live"});
    EXPECT_NE(options_help(false).find("--live"), std::string::npos);
    EXPECT_EQ(options_help(true).find("--live"), std::string::npos);
    EXPECT_EQ(options_help(true).find("--shots every N") != std::string::npos, true);
    EXPECT_EQ(options_help(false).find("--shots"), std::string::npos);
    EXPECT_NE(options_help(true).find("--shots every N"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Recording and replaying whole flights
// ---------------------------------------------------------------------------

// Each flight recorded in one directory and replayed in another made the
// same way: every frame, every file and the output are the same.
TEST(Recording, AReplayShowsTheSameFramesAndWritesTheSameFiles) {
    for (const flights::Flight& flight : flights::all()) {
        SCOPED_TRACE(flight.name);
        std::string path;
        std::vector<uint64_t> recorded;
        std::map<std::string, std::string> start_files, recorded_files;
        std::string recorded_output;
        TempDir a;
        copy_files_of(kUniverse);
        if (flight.build_start != nullptr) {
            flight.build_start();
        }
        start_files = files_here();
        {
            FrameHashes frames;
            ASSERT_EQ(record(flight, "flight.qrf"), 0) << scripted::output();
            recorded = frames.hashes;
        }
        EXPECT_EQ(flight.check(), "");
        recorded_files = files_here();
        recorded_output = scripted::output();
        path = a.path() + "/flight.qrf";

        TempDir b;
        for (const auto& file : start_files) {
            write_file(file.first, file.second);
        }
        FrameHashes frames;
        EXPECT_EQ(replay(path, {"--fast"}), 0) << scripted::output();
        EXPECT_EQ(frames.hashes, recorded);
        EXPECT_EQ(flight.check(), "");
        EXPECT_EQ(files_here(), recorded_files);
        // The program's own output is the same up to the two runs' last
        // words (the record's and the replay's summaries).
        const std::string replayed = scripted::output();
        const size_t end = recorded_output.rfind("\nRecorded ");
        ASSERT_NE(end, std::string::npos);
        EXPECT_EQ(replayed.substr(0, end), recorded_output.substr(0, end));
        EXPECT_TRUE(matches("*\nReplay of */flight.qrf: the same flight, " +
                                std::to_string(recorded.size()) + " frames, *",
                            replayed))
            << replayed.substr(end);
    }
}

// On the scripted platform a recorded flight is the flight the program flies
// without a recording: the clock the tap holds within a frame is the clock
// of the scripted platform, which moves only with sleeps and frames.
TEST(Recording, RecordingDoesNotChangeTheFlight) {
    const flights::Flight& flight = flight_named("save_restore");
    for (double cost : {0.0, 27.5}) {
        SCOPED_TRACE("frame cost " + std::to_string(cost));
        std::vector<uint64_t> plain, recorded;
        {
            UniverseDir dir;
            scripted::reset();
            scripted::set_frame_cost_ms(cost);
            flight.inputs();
            FrameHashes frames;
            Options options;
            options.words = flight.words;
            ASSERT_EQ(run_options(options), 0);
            plain = frames.hashes;
        }
        {
            UniverseDir dir;
            scripted::reset();
            scripted::set_frame_cost_ms(cost);
            flight.inputs();
            FrameHashes frames;
            Options options;
            options.action = Options::Action::kRecord;
            options.recording = "flight.qrf";
            options.words = flight.words;
            ASSERT_EQ(run_options(options), 0);
            recorded = frames.hashes;
        }
        ASSERT_FALSE(plain.empty());
        EXPECT_EQ(recorded, plain);
    }
}

TEST(Recording, ARecordingOfAnotherPixelsDefIsRefusedBeforeItStarts) {
    TempDir a;
    const std::string path = fresh_recording("origin", &a);
    UniverseDir b;
    sow_another_seed();
    EXPECT_EQ(replay(path, {"--fast"}), kExitFilesDiffer);
    EXPECT_TRUE(matches("Can't replay */flight.qrf: it was recorded with other files than those "
                        "here:\n  PIXELS.DEF has changed since (* bytes then, * now)\n"
                        "Replay it in a copy of the directory as it was when the recording "
                        "began, or give --force.\n",
                        scripted::output()))
        << scripted::output();
    EXPECT_EQ(scripted::frames_presented(), 0) << "nothing was replayed";
    EXPECT_FALSE(scripted::window_open());
}

TEST(Recording, TheOtherFilesOfTheRunAreCheckedToo) {
    struct Row {
        const char* name;
        std::function<void()> change;
        const char* line;
    };
    const Row rows[] = {
        {"a panorama changed", [] { flip_byte("STARS.atm", 1000); },
         "  STARS.atm has changed since (409600 bytes then, 409600 now)\n"},
        {"a panorama missing", [] { fs::remove("NEBULA.atm"); }, "  NEBULA.atm is missing\n"},
        {"the start situation changed", [] { flip_byte("QUORVELT.HIT", 200); },
         "  QUORVELT.HIT has changed since (4669 bytes then, 4669 now)\n"},
        {"a note that was not there", [] { write_file("text-003.fix", std::string(512, 'X')); },
         "  text-003.fix was not here when the flight was recorded\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string path = checked_in("harbour");
        row.change();
        EXPECT_EQ(replay(path, {"--fast"}), kExitFilesDiffer);
        EXPECT_NE(scripted::output().find(row.line), std::string::npos) << scripted::output();
        EXPECT_EQ(scripted::frames_presented(), 0);
    }
}

TEST(Recording, ForceReplaysAnotherPixelsDefAndReportsTheDesync) {
    TempDir a;
    const std::string path = fresh_recording("origin", &a);
    UniverseDir b;
    sow_another_seed();
    EXPECT_EQ(replay(path, {"--fast", "--force"}), kExitDesync);
    const std::string& out = scripted::output();
    EXPECT_TRUE(matches("*--force: replaying all the same.\n*", out)) << out;
    EXPECT_TRUE(matches("*\nDesync in */flight.qrf at frame 1: the frame image differs first (the "
                        "frames before it match).\nThe first part that differs, at the checkpoint "
                        "of frame 35: pixel 0 (its position, orbit or type).\nThe replay stopped "
                        "at frame 35; --keep-going replays on.\n",
                        out))
        << out;
}

// The report names the part that differs first: a change made to the state
// at frame 30 of a replay shows at the checkpoint of frame 35.
TEST(Recording, TheDesyncReportNamesThePartThatDiffersFirst) {
    struct Row {
        const char* name;
        uint32_t at_frame;
        std::function<void()> change;
        const char* part;
    };
    const Row rows[] = {
        {"the viewer", 30, [] { view.x += 0.5; }, "the viewer (its position and angles)"},
        {"a pixel", 30, [] { world.pixel_y[7] += 1.0; }, "pixel 7 (its position, orbit or type)"},
        {"an object", 30, [] { world.object_dz[4] += 1.0; }, "object 4 (its model, place or host)"},
        {"the flight state", 30, [] { world.flight.view_options ^= kViewE; },
         "the flight state (speed, turns, docking, walking, carried model, keyboard)"},
        {"the pixel count", 30,
         [] { world.pixel_count = static_cast<int16_t>(world.pixel_count - 1); },
         "the pixel count (recorded 40, now 39)"},
        {"the image only", 35, [] { frame.screen_image[1000] ^= 1; }, "the frame image"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string path = checked_in("harbour");
        FrameHashes frames([&row](uint32_t frame) {
            if (frame == row.at_frame) {
                row.change();
            }
        });
        EXPECT_EQ(replay(path, {"--fast"}), kExitDesync);
        const std::string& out = scripted::output();
        EXPECT_NE(out.find(std::string("\nThe first part that differs, at the checkpoint of frame "
                                       "35: ") +
                           row.part + ".\nThe replay stopped at frame 35;"),
                  std::string::npos)
            << out;
        EXPECT_EQ(frames.hashes.size(), 35u) << "the replay stops at the checkpoint";
    }
}

TEST(Recording, KeepGoingReplaysToTheEndAndCountsTheCheckpointsThatDiffer) {
    TempDir dir;
    const std::string path = checked_in("harbour");
    FrameHashes frames([](uint32_t frame) {
        if (frame == 30) {
            world.pixel_y[7] += 1.0;
        }
    });
    EXPECT_EQ(replay(path, {"--fast", "--keep-going"}), kExitDesync);
    EXPECT_TRUE(matches("*\nThe first part that differs, at the checkpoint of frame 35: pixel 7 "
                        "(its position, orbit or type).\n5 of 5 checkpoints differed; the replay "
                        "went on to frame 141.\n",
                        scripted::output()))
        << scripted::output();
    EXPECT_EQ(frames.hashes.size(), 141u);
}

// Input the recording does not hold (a program that asks for more) is
// answered with nothing, the report says so, and the replay never hangs.
TEST(Recording, AProgramThatAsksForOtherInputIsReported) {
    TempDir dir;
    const std::string path = checked_in("harbour");
    FrameHashes frames([](uint32_t frame) {
        if (frame == 20) {
            // Asks for a mouse read and a clock reading the recording lacks.
            read_mouse();
            clock_ticks();
        }
    });
    EXPECT_EQ(replay(path, {"--fast", "--keep-going"}), kExitDesync);
    EXPECT_TRUE(matches("*\nDesync in */flight.qrf at frame 20: the program asks for input "
                        "differently from the recording.\nFrom frame 20 on the program takes its "
                        "input differently: it polled the input * times, the recording has *; it "
                        "read the mouse 2 times, the recording has 1; it read the clock * times, "
                        "the recording has *.\n*",
                        scripted::output()))
        << scripted::output();
}

TEST(Recording, EscAtTheKeyboardStopsAReplayAndNoOtherKeyChangesIt) {
    struct Row {
        const char* name;
        std::function<void()> keys;
        int code;
        const char* output;
        size_t frames;
    };
    const Row rows[] = {
        {"keys, shift, buttons and the mouse change nothing",
         [] {
             scripted::key_at_frame(10, 'w');
             scripted::key_at_frame(12, 0, kScanCtrlUp);
             scripted::key_at_frame(14, 0, kScanF4);
             scripted::flags_at_frame(16, kCapsLock | kLeftShift, 0);
             scripted::key_at_frame(17, 'A');
             scripted::mouse_at_frame(20, 300, -200);
             scripted::buttons_at_frame(22, 3);
         },
         0, "*\nReplay of */flight.qrf: the same flight, 141 frames, *", 141},
        {"Esc stops it",
         [] {
             scripted::key_at_frame(10, 'w');
             scripted::key_at_frame(50, kKeyEscape);
         },
         0, "*\nReplay of */flight.qrf stopped at frame * of 141; up to there the same flight.\n",
         50},
        {"a closed window stops it", [] { scripted::quit_at_frame(60); }, 0,
         "*\nReplay of */flight.qrf stopped at frame * of 141; up to there the same flight.\n", 60},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string path = checked_in("harbour");
        FrameHashes frames;
        EXPECT_EQ(replay(path, {}, row.keys), row.code);
        EXPECT_TRUE(matches(row.output, scripted::output())) << scripted::output();
        EXPECT_GE(frames.hashes.size(), row.frames);
        EXPECT_LE(frames.hashes.size(), row.frames + 2);
    }
}

// The keyboard's status byte is part of the flight: a Shift + letter whose
// Shift is down and up again within one poll of the input (a quick tap, or
// the page handing on what its handlers queued) still saves, and Caps Lock
// and Scroll Lock (F12) changes replay, checkpoint by checkpoint, with the
// same frames and files.
TEST(Recording, ShiftLettersAndLockKeysReplayAsTheSameFlight) {
    struct Row {
        const char* name;
        void (*inputs)();
        const char* written; // a file the flight must have written, or ""
    };
    static const Row rows[] = {
        {"Shift+K within one poll saves K",
         [] {
             scripted::key_at_frame(2, ' ');
             scripted::flags_at_frame(20, kLeftShift, 0);
             scripted::key_at_frame(20, 'K');
             scripted::flags_at_frame(20, 0, kLeftShift);
             scripted::key_at_frame(50, kKeyEscape);
         },
         "QUORVELT.KIT"},
        {"Shift+K over three frames saves K",
         [] {
             scripted::key_at_frame(2, ' ');
             scripted::flags_at_frame(20, kLeftShift, 0);
             scripted::key_at_frame(21, 'K');
             scripted::flags_at_frame(22, 0, kLeftShift);
             scripted::key_at_frame(50, kKeyEscape);
         },
         "QUORVELT.KIT"},
        {"Caps Lock on and off again",
         [] {
             scripted::key_at_frame(2, ' ');
             scripted::key_at_frame(6, 0, kScanCtrlUp);
             scripted::flags_at_frame(10, kCapsLock, 0);
             scripted::key_at_frame(12, 'm');
             scripted::flags_at_frame(40, 0, kCapsLock);
             scripted::key_at_frame(80, kKeyEscape);
         },
         ""},
        {"Scroll Lock on, then Shift+K",
         [] {
             scripted::key_at_frame(2, ' ');
             scripted::key_at_frame(6, 0, kScanCtrlUp);
             scripted::flags_at_frame(10, kScrollLock, 0);
             scripted::flags_at_frame(45, kLeftShift, 0);
             scripted::key_at_frame(45, 'K');
             scripted::flags_at_frame(46, 0, kLeftShift);
             scripted::key_at_frame(80, kKeyEscape);
         },
         "QUORVELT.KIT"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const flights::Flight flight{row.name, flights::universe_words(), nullptr, row.inputs,
                                     nullptr};
        TempDir a;
        copy_files_of(kUniverse);
        const std::map<std::string, std::string> start_files = files_here();
        std::vector<uint64_t> recorded;
        {
            FrameHashes frames;
            ASSERT_EQ(record(flight, "flight.qrf"), 0) << scripted::output();
            recorded = frames.hashes;
        }
        const std::map<std::string, std::string> recorded_files = files_here();
        if (row.written[0] != 0) {
            ASSERT_EQ(recorded_files.count(row.written), 1u) << "the flight itself did not save";
        }

        TempDir b;
        for (const auto& file : start_files) {
            write_file(file.first, file.second);
        }
        FrameHashes frames;
        EXPECT_EQ(replay(a.path() + "/flight.qrf", {"--fast"}), 0) << scripted::output();
        EXPECT_TRUE(matches("*\nReplay of */flight.qrf: the same flight, " +
                                std::to_string(recorded.size()) + " frames, *",
                            scripted::output()))
            << scripted::output();
        EXPECT_EQ(frames.hashes, recorded);
        EXPECT_EQ(files_here(), recorded_files);
    }
}

// Shift and the lock keys at the real keyboard during a replay (one played
// for show included) reach neither the flight nor the keyboard's byte: the
// frames, the files and the end are those of the replay alone.
TEST(Recording, LockKeysAtTheKeyboardDuringAReplayChangeNothing) {
    struct Row {
        const char* name;
        bool for_show;
        void (*keys)();
    };
    static const Row rows[] = {
        {"Caps Lock", false, [] { scripted::flags_at_frame(64, kCapsLock, 0); }},
        {"Scroll Lock", false, [] { scripted::flags_at_frame(64, kScrollLock, 0); }},
        {"Num Lock and both Shifts", false,
         [] { scripted::flags_at_frame(64, kNumLock | kLeftShift | kRightShift, 0); }},
        {"Scroll Lock during a flight played for show", true,
         [] { scripted::flags_at_frame(64, kScrollLock | kCapsLock, 0); }},
    };
    TempDir dir;
    const std::string path = checked_in("save_restore");
    const std::map<std::string, std::string> start_files = files_here();
    recording::Recording flight;
    ASSERT_EQ(recording::read_recording_file(path, &flight), "");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::vector<uint64_t>> runs;
        std::vector<std::map<std::string, std::string>> files;
        for (const bool with_keys : {false, true}) {
            TempDir here;
            for (const auto& file : start_files) {
                write_file(file.first, file.second);
            }
            FrameHashes frames;
            if (row.for_show) {
                scripted::reset();
                scripted::set_frame_limit(0);
                if (with_keys) {
                    row.keys();
                }
                scripted::start_run();
                EXPECT_FALSE(play_attract_flight(flight));
            } else {
                EXPECT_EQ(replay(path, {"--fast"}, with_keys ? row.keys : nullptr), 0)
                    << scripted::output();
                EXPECT_TRUE(matches("*\nReplay of *: the same flight, *", scripted::output()))
                    << scripted::output();
            }
            runs.push_back(frames.hashes);
            files.push_back(files_here());
        }
        ASSERT_GT(runs[0].size(), 20u);
        EXPECT_EQ(runs[1], runs[0]);
        EXPECT_EQ(files[1], files[0]);
    }
}

// The file under way is readable at any moment of the flight, up to its last
// whole chunk; the finished file replaces it.
TEST(Recording, ARecordingUnderWayIsAReadablePrefix) {
    TempDir dir;
    copy_files_of(kUniverse);
    const flights::Flight& flight = flight_named("origin");
    recording::Recording prefix;
    std::string error = "not read";
    {
        FrameHashes frames([&](uint32_t frame) {
            if (frame == 100) {
                error = recording::read_recording_file("flight.qrf.part", &prefix);
            }
        });
        ASSERT_EQ(record(flight, "flight.qrf"), 0);
    }
    EXPECT_EQ(error, "");
    EXPECT_FALSE(prefix.complete);
    EXPECT_TRUE(prefix.has_startup);
    EXPECT_EQ(prefix.frames.size(), 70u) << "flushed with the checkpoint of frame 70";
    EXPECT_EQ(prefix.cut, "it ends after frame 70 without its end (the recording was cut off)");
    EXPECT_FALSE(fs::exists("flight.qrf.part"));
    recording::Recording whole;
    EXPECT_EQ(recording::read_recording_file("flight.qrf", &whole), "");
    EXPECT_TRUE(whole.complete);
    EXPECT_EQ(whole.frames.size(), 174u);
}

TEST(Recording, BadRecordingsAreRefused) {
    TempDir dir;
    const std::string good_path = checked_in("harbour");
    const std::vector<uint8_t> good = bytes_of(good_path);
    const size_t header_chunk_end = [&] {
        bytecode::ByteReader in(good.data() + 8, good.size() - 8);
        const uint64_t n = in.varint();
        return 8 + in.position() + static_cast<size_t>(n) + 4;
    }();
    std::vector<uint8_t> header_chunk(good.begin() + 8, good.begin() + header_chunk_end);

    std::vector<uint8_t> garbage(3000);
    uint32_t seed = 7;
    for (uint8_t& b : garbage) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    std::vector<uint8_t> huge_words = file_start();
    {
        std::vector<uint8_t> payload;
        bytecode::put_varint(payload, 1ull << 62);
        const std::vector<uint8_t> c = chunk(record_of(recording::kHeaderRecord, payload));
        huge_words.insert(huge_words.end(), c.begin(), c.end());
    }
    std::vector<uint8_t> huge_polls = file_start();
    {
        huge_polls.insert(huge_polls.end(), header_chunk.begin(), header_chunk.end());
        std::vector<uint8_t> segment{0x01};
        bytecode::put_varint(segment, 1ull << 50);
        bytecode::put_varint(segment, 2ull << 50);
        const std::vector<uint8_t> c = chunk(record_of(recording::kStartupRecord, segment));
        huge_polls.insert(huge_polls.end(), c.begin(), c.end());
    }
    std::vector<uint8_t> huge_chunk = file_start();
    bytecode::put_varint(huge_chunk, 1ull << 40);
    std::vector<uint8_t> wrong_version = good;
    wrong_version[4] = 3;
    std::vector<uint8_t> version_zero = good;
    version_zero[4] = 0;
    // A position record where version 1 has none, and one of the wrong
    // size in version 2: both after a start-up and a frame.
    auto after_a_frame = [&](uint16_t version, size_t position_bytes) {
        std::vector<uint8_t> out = file_start(version);
        out.insert(out.end(), header_chunk.begin(), header_chunk.end());
        std::vector<uint8_t> records = record_of(recording::kStartupRecord, {0});
        const std::vector<uint8_t> f = record_of(recording::kFrameRecord, {0, 0, 0});
        const std::vector<uint8_t> p =
            record_of(recording::kPositionRecord, std::vector<uint8_t>(position_bytes, 0));
        records.insert(records.end(), f.begin(), f.end());
        records.insert(records.end(), p.begin(), p.end());
        const std::vector<uint8_t> c = chunk(records);
        out.insert(out.end(), c.begin(), c.end());
        return out;
    };
    std::vector<uint8_t> position_in_version_1 = after_a_frame(1, 12);
    std::vector<uint8_t> short_position = after_a_frame(2, 11);
    std::vector<uint8_t> two_positions = file_start(2);
    {
        two_positions.insert(two_positions.end(), header_chunk.begin(), header_chunk.end());
        std::vector<uint8_t> records = record_of(recording::kStartupRecord, {0});
        for (const std::vector<uint8_t>& r :
             {record_of(recording::kFrameRecord, {0, 0, 0}),
              record_of(recording::kPositionRecord, std::vector<uint8_t>(12, 0)),
              record_of(recording::kPositionRecord, std::vector<uint8_t>(12, 0))}) {
            records.insert(records.end(), r.begin(), r.end());
        }
        const std::vector<uint8_t> c = chunk(records);
        two_positions.insert(two_positions.end(), c.begin(), c.end());
    }
    std::vector<uint8_t> flipped = good;
    flipped[good.size() / 2] ^= 0x10;
    std::vector<uint8_t> appended = good;
    appended.push_back(0);
    std::vector<uint8_t> frames_first = file_start();
    {
        frames_first.insert(frames_first.end(), header_chunk.begin(), header_chunk.end());
        const std::vector<uint8_t> c = chunk(record_of(recording::kFrameRecord, {0, 0, 0}));
        frames_first.insert(frames_first.end(), c.begin(), c.end());
    }

    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<std::string> flags;
        int code;
        const char* output;
    };
    const Row rows[] = {
        {"an empty file",
         {},
         {},
         kExitBadRecording,
         "Can't replay bad.qrf: it is not a flight recording.\n"},
        {"garbage",
         garbage,
         {},
         kExitBadRecording,
         "Can't replay bad.qrf: it is not a flight recording.\n"},
        {"another format version",
         wrong_version,
         {},
         kExitBadRecording,
         "Can't replay bad.qrf: it has format version 3; this program reads versions 1 to 2.\n"},
        {"format version 0",
         version_zero,
         {},
         kExitBadRecording,
         "Can't replay bad.qrf: it has format version 0; this program reads versions 1 to 2.\n"},
        {"a position in a version 1 recording",
         position_in_version_1,
         {},
         kExitBadRecording,
         "Can't replay bad.qrf: it is damaged: a position out of place (byte *).\n"},
        {"a position of 11 bytes",
         short_position,
         {},
         kExitBadRecording,
         "Can't replay bad.qrf: it is damaged: a position is damaged (byte *).\n"},
        {"two positions for one frame",
         two_positions,
         {},
         kExitBadRecording,
         "Can't replay bad.qrf: it is damaged: a position out of place (byte *).\n"},
        {"cut inside the file's header",
         std::vector<uint8_t>(good.begin(), good.begin() + 6),
         {},
         kExitBadRecording,
         "Can't replay bad.qrf: it is cut off inside its header.\n"},
        {"cut inside the header chunk",
         std::vector<uint8_t>(good.begin(), good.begin() + 40),
         {},
         kExitBadRecording,
         "Can't replay bad.qrf: it is cut off inside its header.\n"},
        {"cut before the first frame",
         std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(header_chunk_end)),
         {},
         kExitBadRecording,
         "Can't replay bad.qrf: it was cut off before its first frame.\n"},
        {"cut in the middle of the flight",
         std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2)),
         {},
         kExitBadRecording,
         "Can't replay bad.qrf: it ends after frame * without its end (the recording was cut "
         "off). --force replays the * frames it holds.\n"},
        {"a flipped byte",
         flipped,
         {},
         kExitBadRecording,
         "Can't replay bad.qrf: the chunk at byte * is damaged (its check differs).\n"},
        {"a byte after the end",
         appended,
         {},
         kExitBadRecording,
         "Can't replay bad.qrf: it is damaged: bytes after its end.\n"},
        {"a header with 2^62 words",
         huge_words,
         {},
         kExitBadRecording,
         "Can't replay bad.qrf: it is damaged: its header is damaged (byte *).\n"},
        {"a segment with 2^50 polls",
         huge_polls,
         {},
         kExitBadRecording,
         "Can't replay bad.qrf: it is damaged: a segment is damaged (a poll count out of range) "
         "(byte *).\n"},
        {"a chunk of a terabyte",
         huge_chunk,
         {},
         kExitBadRecording,
         "Can't replay bad.qrf: the chunk at byte 8 is damaged (length 1099511627776).\n"},
        {"a frame before the start-up",
         frames_first,
         {},
         kExitBadRecording,
         "Can't replay bad.qrf: it is damaged: a frame out of place (byte *).\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        write_bytes("bad.qrf", row.bytes);
        EXPECT_EQ(replay("bad.qrf", row.flags), row.code);
        EXPECT_TRUE(matches(row.output, scripted::output())) << scripted::output();
        EXPECT_EQ(scripted::frames_presented(), 0);
        EXPECT_EQ(tap::mode(), tap::Mode::kPassThrough);
    }
    EXPECT_EQ(replay("no-such.qrf"), kExitBadRecording);
    EXPECT_TRUE(matches("Can't replay no-such.qrf: it can't be opened (No such file or "
                        "directory).\n",
                        scripted::output()));
}

TEST(Recording, ForceReplaysWhatACutOffRecordingHolds) {
    TempDir dir;
    const std::string good_path = checked_in("harbour");
    const std::vector<uint8_t> good = bytes_of(good_path);
    write_bytes("cut.qrf", std::vector<uint8_t>(good.begin(), good.begin() + good.size() * 3 / 4));
    recording::Recording cut;
    ASSERT_EQ(recording::read_recording_file("cut.qrf", &cut), "");
    ASSERT_FALSE(cut.complete);
    FrameHashes frames;
    EXPECT_EQ(replay("cut.qrf", {"--force", "--fast"}), 0);
    EXPECT_TRUE(matches("cut.qrf: it ends after frame * without its end (the recording was cut "
                        "off); --force: replaying the * frames it holds.\n*\nReplay of cut.qrf: "
                        "the same flight as far as the recording goes (*).\n",
                        scripted::output()))
        << scripted::output();
    EXPECT_EQ(frames.hashes.size(), cut.frames.size());
}

TEST(Recording, ARecordingOfARunThatNeverStartedIsRefused) {
    struct Row {
        const char* name;
        std::vector<std::string> words;
        const char* recorded;
    };
    const Row rows[] = {
        {"wrong words", {"5", "pickles"}, "Syntax is: QUORVELT <n> pixels <n> objects\n"},
        {"no situation to restore",
         {"Q"},
         "\nMissing initial parameters: read the documentation, please.\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UniverseDir dir;
        scripted::reset();
        Options options;
        options.action = Options::Action::kRecord;
        options.recording = "never.qrf";
        options.words = row.words;
        EXPECT_EQ(run_options(options), 1);
        EXPECT_EQ(scripted::output(), std::string(row.recorded) +
                                          "\nThe run ended before its first frame: never.qrf holds "
                                          "no flight to replay.\n");
        EXPECT_EQ(replay("never.qrf"), kExitBadRecording);
        EXPECT_EQ(scripted::output(), "Can't replay never.qrf: the recorded run ended before its "
                                      "first frame (exit code 1), so it holds no flight.\n");
    }
}

TEST(Recording, TimedemoPrintsFramesSecondsAndFramesPerSecond) {
    TempDir dir;
    const std::string path = checked_in("origin");
    EXPECT_EQ(replay(path, {"--timedemo"}), 0);
    EXPECT_TRUE(matches("*\ntimedemo: 174 frames, * seconds, * frames per second\nReplay of "
                        "*/flight.qrf: the same flight, 174 frames, *",
                        scripted::output()))
        << scripted::output();
}

TEST(Recording, APacedReplayKeepsTheRecordedTimes) {
    // On the scripted platform the pacing sleeps on the virtual clock: a
    // paced replay ends when the recording did, one that is not paced at
    // once.
    TempDir dir;
    const std::string path = checked_in("harbour");
    EXPECT_EQ(replay(path), 0);
    const uint64_t paced = scripted::now_ms();
    EXPECT_EQ(replay(path, {"--fast"}), 0);
    const uint64_t fast = scripted::now_ms();
    EXPECT_EQ(fast, 0u);
    // 141 frames half a tick apart.
    EXPECT_GE(paced, 141u * 27u);
    EXPECT_LE(paced, 141u * 28u + 2000u);
}

// The recordings in tests/data/recordings replay to the end on the states
// pinned here. A change of behaviour shows as a desync report; a change
// meant to alter these flights makes them again (see the README).
TEST(Recording, TheCheckedInRecordingsEndOnTheirPinnedStates) {
    struct Row {
        const char* name;
        size_t frames;
        uint64_t state;
    };
    const Row rows[] = {
        {"origin", 174, 0x8429598645569e28ull},      {"harbour", 141, 0x9e08a1b02871c981ull},
        {"bomb", 191, 0x0a653e649df0d91bull},        {"note", 60, 0xc4792adebb749dd6ull},
        {"save_restore", 99, 0x664bacc2c2a56f47ull},
    };
    ASSERT_EQ(std::size(rows), flights::all().size());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string path = checked_in(row.name);
        recording::Recording r;
        ASSERT_EQ(recording::read_recording_file(path, &r), "");
        EXPECT_EQ(r.frames.size(), row.frames);
        EXPECT_EQ(r.final_checkpoint.state, row.state);
        EXPECT_EQ(replay(path, {"--fast"}), 0) << scripted::output();
        char state[17];
        std::snprintf(state, sizeof state, "%016llx", static_cast<unsigned long long>(row.state));
        EXPECT_TRUE(matches("*\nReplay of */flight.qrf: the same flight, " +
                                std::to_string(row.frames) + " frames, *; final state " + state +
                                ", final image *.\n",
                            scripted::output()))
            << scripted::output();
        EXPECT_EQ(flight_named(row.name).check(), "");
        // A typical flight costs well within 64 bytes a frame, header and
        // checkpoints included.
        EXPECT_LT(r.bytes.size(), 64 * row.frames);
    }
}

// ---------------------------------------------------------------------------
// Ghosts
// ---------------------------------------------------------------------------

// A recording holds the viewer's position at the end of every frame, as the
// frame observer sees it, and stays within 64 bytes a frame with them; a
// recording of the version before has none, and can't be a ghost.
TEST(Ghost, ARecordingHoldsTheViewersPositionOfEveryFrame) {
    TempDir dir;
    copy_files_of(kUniverse);
    const flights::Flight& flight = flight_named("origin");
    std::vector<recording::Position> seen;
    {
        FrameHashes frames([&](uint32_t) {
            seen.push_back({static_cast<float>(view.x), static_cast<float>(view.y),
                            static_cast<float>(view.z)});
        });
        ASSERT_EQ(record(flight, "flight.qrf"), 0) << scripted::output();
    }
    recording::Recording r;
    ASSERT_EQ(recording::read_recording_file("flight.qrf", &r), "");
    EXPECT_EQ(r.version, recording::kFormatVersion);
    ASSERT_EQ(r.positions.size(), r.frames.size());
    ASSERT_EQ(r.positions.size(), seen.size());
    bool moved = false;
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        EXPECT_EQ(r.positions[i].x, seen[i].x);
        EXPECT_EQ(r.positions[i].y, seen[i].y);
        EXPECT_EQ(r.positions[i].z, seen[i].z);
        moved = moved || r.positions[i].z != r.positions[0].z;
    }
    EXPECT_TRUE(moved);
    EXPECT_LT(r.bytes.size(), 64 * r.frames.size());

    recording::Recording old;
    ASSERT_EQ(recording::read_recording_file(checked_in("origin"), &old), "");
    EXPECT_EQ(old.version, 1);
    EXPECT_TRUE(old.positions.empty());
    EXPECT_FALSE(old.frames.empty());
    scripted::reset();
    Options options;
    options.ghost = checked_in("origin");
    options.words = flight.words;
    EXPECT_EQ(run_options(options), kExitBadRecording);
    EXPECT_TRUE(matches("Can't fly with the ghost *flight.qrf: it holds no positions (it was "
                        "recorded by an older version).\n",
                        scripted::output()))
        << scripted::output();
    EXPECT_EQ(scripted::frames_presented(), 0);
}

// Flying with the ghost of a flight that sped off while the viewer stays
// where it started: in every frame the ghost's plus is drawn around the
// projection of its recorded position, the frames differ from the flight
// without the ghost there and nowhere else, and frames where it is out of
// view are the same.
TEST(Ghost, TheGhostIsDrawnAtTheProjectionOfItsRecordedPosition) {
    TempDir dir;
    const std::string path = fresh_recording("origin", &dir);
    recording::Recording r;
    ASSERT_EQ(recording::read_recording_file(path, &r), "");
    ASSERT_FALSE(r.positions.empty());

    struct Shot {
        std::vector<uint8_t> image;
        bool in_view = false;
        int x = 0;
        int y = 0;
    };
    auto fly = [&](const std::string& ghost, std::vector<Shot>* shots) {
        scripted::reset();
        scripted::key_at_frame(2, ' ');
        scripted::key_at_frame(120, kKeyEscape);
        set_frame_observer([&](uint32_t k, const uint8_t* image, const uint8_t*) {
            Shot shot;
            shot.image.assign(image, image + kImageBytes);
            if (k <= r.positions.size()) {
                const recording::Position& p = r.positions[k - 1];
                shot.in_view = project_point(p.x, p.y, p.z);
                shot.x = view.projected_x;
                shot.y = view.projected_y;
            }
            shots->push_back(std::move(shot));
        });
        Options options;
        options.ghost = ghost;
        options.words = flight_named("origin").words;
        EXPECT_EQ(run_options(options), 0) << scripted::output();
        set_frame_observer(nullptr);
    };
    std::vector<Shot> plain, ghosted;
    fly("", &plain);
    fly(path, &ghosted);
    ASSERT_EQ(plain.size(), ghosted.size());
    ASSERT_GT(plain.size(), 100u);
    int drawn = 0;
    for (size_t i = 0; i < plain.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        const Shot& g = ghosted[i];
        if (!g.in_view) {
            EXPECT_EQ(g.image, plain[i].image);
            continue;
        }
        ++drawn;
        const size_t centre = static_cast<size_t>(g.y) * kScreenWidth + static_cast<size_t>(g.x);
        if (plain[i].image[centre] < 32) {
            EXPECT_GT(g.image[centre], plain[i].image[centre]);
        }
        for (int y = 0; y < kScreenHeight; ++y) {
            for (int x = 0; x < kScreenWidth; ++x) {
                const size_t at = static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(x);
                if (g.image[at] != plain[i].image[at]) {
                    ASSERT_LE(std::abs(x - g.x) + std::abs(y - g.y), 4)
                        << "a change at " << x << "," << y << " far from the ghost at " << g.x
                        << "," << g.y;
                }
            }
        }
    }
    EXPECT_GT(drawn, 20);
}

// ---------------------------------------------------------------------------
// The headless runner
// ---------------------------------------------------------------------------

#ifdef QUORVELT_RUNNER_PATH

namespace {

int run_runner(const std::vector<std::string>& words, std::string* output) {
    return testing_support::run_built_program(QUORVELT_RUNNER_PATH, words, 120, output);
}

void make_universe_in(const std::string& name) {
    fs::create_directory(name);
    for (const auto& entry : fs::directory_iterator(kUniverse)) {
        fs::copy_file(entry.path(), fs::path(name) / entry.path().filename());
    }
}

} // namespace

// The runner records with a script, replays in another directory (paths
// relative to where it started) and writes every Nth frame as a PNG.
TEST(RecordingRunner, TheRunnerRecordsReplaysAndWritesShots) {
    TempDir dir;
    make_universe_in("u");
    make_universe_in("v");
    write_file("fly.script", "frame 2 key space\nframe 6 key ctrl+up\nframe 8 key ctrl+up\n"
                             "frame 60 key f6\nframe 100 key esc\n");
    std::string output;
    EXPECT_EQ(run_runner({"--record", "f.qrf", "u", "fly.script", "20", "pixels", "30", "objects"},
                         &output),
              0);
    EXPECT_TRUE(matches("*\nRecorded 99 frames into */f.qrf (* bytes, * bytes a frame).\n", output))
        << output;
    ASSERT_TRUE(fs::exists("f.qrf"));
    EXPECT_EQ(run_runner({"--play", "f.qrf", "--shots", "every", "30", "v"}, &output), 0);
    EXPECT_TRUE(matches("*\nReplay of */f.qrf: the same flight, 99 frames, *", output)) << output;
    EXPECT_EQ(read_file("v/SNAP.BMP"), read_file("u/SNAP.BMP"));
    for (const char* shot : {"frame-000030.png", "frame-000060.png", "frame-000090.png"}) {
        EXPECT_TRUE(fs::exists(shot)) << shot;
    }
    EXPECT_FALSE(fs::exists("frame-000120.png"));
    EXPECT_EQ(run_runner({"--play", "f.qrf"}, &output), 2);
    EXPECT_EQ(run_runner({"--play", "f.qrf", "v", "w"}, &output), 2);
    EXPECT_EQ(run_runner({"--help"}, &output), 0);
    EXPECT_TRUE(matches("Usage: quorvelt_runner *--shots every N*", output)) << output;
}

#endif

// ---------------------------------------------------------------------------
// Attract mode
// ---------------------------------------------------------------------------

namespace {

// The hash of every frame each start of the program showed (a new start
// begins where the frame count starts again at 1: the attract flight is
// one).
using ProgramRuns = std::vector<std::vector<uint64_t>>;
// The state at the first frame of each start, and the viewer's z then.
std::vector<recording::Checkpoint> first_frames;
std::vector<double> first_z;

// Runs the program with `words` and an attract wait of `seconds`, with the
// inputs scripted since scripted::reset.
int run_attracting(int seconds, const std::vector<std::string>& words, ProgramRuns* runs) {
    set_frame_observer([runs](uint32_t frame, const uint8_t* image, const uint8_t* palette) {
        if (frame == 1) {
            runs->emplace_back();
            first_frames.push_back(take_checkpoint(1));
            first_z.push_back(view.z);
        }
        runs->back().push_back(
            XXH3_64bits_withSeed(palette, 768, XXH3_64bits(image, kImageBytes)));
    });
    Options options;
    options.words = words;
    first_frames.clear();
    first_z.clear();
    scripted::start_run();
    settings.attract_seconds = seconds;
    const int code = run_flight(options);
    settings.attract_seconds = 0;
    set_frame_observer(nullptr);
    return code;
}

int lines_with(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

const std::vector<std::string> kSampleWords = {"120", "pixels", "300", "objects"};

} // namespace

// The sample universe's attract flight is a flight of this program in the
// built sample universe: it replays to its end as recorded, and writes
// nothing. (When a change of the program alters it, make it again with
// the command in the README.)
TEST(Attract, TheShippedFlightReplaysInTheSampleUniverse) {
    UniverseDir dir;
    const std::map<std::string, std::string> before = files_here();
    EXPECT_EQ(replay(kAttractFlightFile, {"--fast"}), 0) << scripted::output();
    EXPECT_TRUE(matches("*\nReplay of ATTRACT.QRF: the same flight, * frames, *",
                        scripted::output()))
        << scripted::output();
    EXPECT_EQ(files_here(), before);
}

// Nobody at the title for a second: the attract flight plays, frame for
// frame as its replay, in the window already open and without a word on
// the terminal; a key ends it and the program starts again at its title,
// from where another key starts a new flight as usual.
TEST(Attract, TheTitleGivesWayToTheFlightUntilAKey) {
    UniverseDir dir;
    const std::map<std::string, std::string> before = files_here();
    std::vector<uint64_t> replayed;
    {
        FrameHashes hashes;
        ASSERT_EQ(replay(kAttractFlightFile, {"--fast"}), 0) << scripted::output();
        replayed = hashes.hashes;
    }
    // The flight as it starts without attract mode.
    scripted::reset();
    scripted::key_at_frame(5, ' ');
    scripted::add_input({scripted::Input::kKey, 120, 0, kKeyEscape});
    ProgramRuns plain;
    ASSERT_EQ(run_attracting(0, kSampleWords, &plain), 0) << scripted::output();
    ASSERT_EQ(plain.size(), 1u);
    const recording::Checkpoint plain_start = first_frames[0];
    const double plain_z = first_z[0];

    scripted::reset();
    scripted::key_at_ms(7000, ' '); // some seconds into the attract flight
    scripted::key_at_ms(7600, ' '); // at the title again
    scripted::key_at_ms(11000, kKeyEscape);
    ProgramRuns runs;
    ASSERT_EQ(run_attracting(1, kSampleWords, &runs), 0) << scripted::output();
    ASSERT_EQ(runs.size(), 2u);
    const std::vector<uint64_t>& shown = runs[0];
    ASSERT_GT(shown.size(), 100u);
    ASSERT_LT(shown.size(), replayed.size());
    EXPECT_TRUE(std::equal(shown.begin(), shown.end(), replayed.begin()));
    // The flight after it: a fresh start, as without attract mode: the
    // viewer as far out as a new universe starts, every object where it
    // starts. (The frames and the viewer's height and heading differ: the
    // title's camera and the clock, which turns the rotors and the burst,
    // ran for another while.)
    ASSERT_GT(runs[1].size(), 20u);
    ASSERT_EQ(first_frames.size(), 2u);
    EXPECT_EQ(first_z[1], plain_z);
    EXPECT_EQ(first_frames[1].objects, plain_start.objects);
    EXPECT_EQ(first_frames[1].object_hashes, plain_start.object_hashes);
    // Loaded twice (the start and the start after the attract flight), the
    // flight said nothing; one window all along; no file written.
    EXPECT_EQ(lines_with(scripted::output(), "Loading pixel types"), 2) << scripted::output();
    EXPECT_EQ(scripted::window_opens(), 1);
    EXPECT_EQ(files_here(), before);
}

// An attract flight that saves a situation and takes a snapshot plays to
// its end and back to the title, and leaves no file behind.
TEST(Attract, TheFlightWritesNoFile) {
    UniverseDir dir;
    ASSERT_EQ(record(flight_named("save_restore"), kAttractFlightFile), 0) << scripted::output();
    ASSERT_TRUE(fs::exists("QUORVELT.AIT"));
    ASSERT_TRUE(fs::exists("SNAP.BMP"));
    fs::remove("QUORVELT.AIT");
    fs::remove("SNAP.BMP");
    const std::map<std::string, std::string> before = files_here();
    scripted::reset();
    scripted::key_at_ms(7500, ' '); // after the flight's 99 frames, at the title again
    scripted::key_at_ms(8500, kKeyEscape);
    ProgramRuns runs;
    ASSERT_EQ(run_attracting(3, kSampleWords, &runs), 0) << scripted::output();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].size(), 99u);
    EXPECT_EQ(files_here(), before);
}

// Closing the window during the attract flight ends the program.
TEST(Attract, AClosedWindowEndsTheProgram) {
    UniverseDir dir;
    scripted::reset();
    scripted::Input quit{scripted::Input::kQuit};
    quit.time_ms = 5000;
    scripted::add_input(quit);
    ProgramRuns runs;
    EXPECT_EQ(run_attracting(1, kSampleWords, &runs), 0) << scripted::output();
    EXPECT_EQ(runs.size(), 1u);
    EXPECT_FALSE(scripted::window_open());
}

// No attract flight: the title waits for its key as it always has.
TEST(Attract, TheTitleWaitsWhenThereIsNoFlightToPlay) {
    struct Row {
        const char* name;
        int seconds;
        std::function<void()> change;
        uint64_t key_ms;
    };
    const Row rows[] = {
        {"attract mode off", 0, nullptr, 3000},
        {"a key before the wait is over", 2, nullptr, 1500},
        {"no attract flight", 1, [] { fs::remove(kAttractFlightFile); }, 3000},
        {"not a recording", 1, [] { write_file(kAttractFlightFile, "QRF\x1a garbage"); }, 3000},
        {"another PIXELS.DEF",
         1,
         [] { write_file("PIXELS.DEF", read_file("PIXELS.DEF") + "\r\n"); },
         3000},
        {"another panorama", 1, [] { flip_byte("STARS.atm", 1000); }, 3000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UniverseDir dir;
        if (row.change) {
            row.change();
        }
        scripted::reset();
        scripted::key_at_ms(row.key_ms, ' ');
        scripted::key_at_ms(row.key_ms + 3000, kKeyEscape);
        ProgramRuns runs;
        EXPECT_EQ(run_attracting(row.seconds, kSampleWords, &runs), 0) << scripted::output();
        EXPECT_EQ(runs.size(), 1u);
        EXPECT_EQ(lines_with(scripted::output(), "Loading pixel types"), 1);
    }
}

// ---------------------------------------------------------------------------
// The SDL program
// ---------------------------------------------------------------------------

#ifdef QUORVELT_PROGRAM_PATH

namespace {

// Runs the SDL program without a display in the current directory; after
// `seconds` it gets `signal` (TERM ends it as a closed window does, KILL at
// once). Returns its exit code and fills `output`.
int run_sdl(const std::vector<std::string>& words, const char* signal, int seconds,
            std::string* output) {
    return testing_support::run_built_program_until(QUORVELT_PROGRAM_PATH, words, signal,
                                                    seconds, output);
}

// Starts the SDL program without a display recording a flight into `name`
// (restoring situation N, a flight that needs no keys), waits until its
// .part file holds at least `frames` frames of flight, then sends it
// `signal` once. Returns its exit code (-1 for an end by the signal) and
// fills `output`.
int record_with_sdl(const std::string& name, size_t frames, int signal, std::string* output) {
    testing_support::LaunchedProgram program(QUORVELT_PROGRAM_PATH, {"--record", name, "N"},
                                             {{"SDL_VIDEODRIVER", "dummy"}});
    const bool flying = program.wait_until(120, [&] {
        recording::Recording r;
        return recording::read_recording_file(name + ".part", &r).empty() &&
               r.frames.size() >= frames;
    });
    EXPECT_TRUE(flying) << program.output() << program.errors();
    ::kill(program.pid(), signal);
    EXPECT_TRUE(program.ended_within(30));
    *output = program.output();
    return program.exit_code();
}

} // namespace

// Recorded headless, replayed by the SDL program: the same frames' checks,
// the same situation and snapshot bytes.
TEST(RecordingProgram, TheSdlProgramReplaysAFlightOfTheRunner) {
    TempDir a;
    const std::string path = fresh_recording("save_restore", &a);
    const std::map<std::string, std::string> recorded = files_here();
    for (const char* pace : {"--fast", "--timedemo"}) {
        SCOPED_TRACE(pace);
        UniverseDir b;
        std::string output;
        EXPECT_EQ(run_sdl({"--play", path, pace}, "KILL", 120, &output), 0) << output;
        EXPECT_TRUE(matches("*\nReplay of */flight.qrf: the same flight, 99 frames, *", output))
            << output;
        EXPECT_EQ(files_here(), recorded);
    }
}

// A flight recorded by the SDL program on its own clock (restored at start,
// flown until the program is told to end) replays in the SDL program.
TEST(RecordingProgram, TheSdlProgramRecordsAndReplaysItsOwnFlight) {
    UniverseDir dir;
    flights::note_start(); // leaves QUORVELT.NIT: a flight that needs no keys
    const std::map<std::string, std::string> start = files_here();
    std::string output;
    EXPECT_EQ(record_with_sdl("own.qrf", 40, SIGTERM, &output), 0) << output;
    EXPECT_TRUE(matches("*\nRecorded * frames into own.qrf (* bytes, * bytes a frame).\n", output))
        << output;
    recording::Recording r;
    ASSERT_EQ(recording::read_recording_file("own.qrf", &r), "");
    EXPECT_TRUE(r.complete);
    EXPECT_GE(r.frames.size(), 40u) << output;
    // Bytes a frame of a real clock, a real window and its polls, from the
    // start-up on (the header is the same for a flight of any length).
    EXPECT_LT(r.bytes.size() - r.startup.at, 64 * r.frames.size()) << output;

    TempDir replay_dir;
    for (const auto& file : start) {
        write_file(file.first, file.second);
    }
    EXPECT_EQ(run_sdl({"--play", dir.path() + "/own.qrf", "--fast"}, "KILL", 120, &output), 0)
        << output;
    EXPECT_TRUE(matches("*\nReplay of */own.qrf: the same flight, " +
                            std::to_string(r.frames.size()) + " frames, *",
                        output))
        << output;
}

// A killed recording leaves its .part file, which replays as far as it goes
// when asked to.
TEST(RecordingProgram, AKilledRecordingLeavesAReplayablePrefix) {
    UniverseDir dir;
    flights::note_start();
    std::string output;
    EXPECT_EQ(record_with_sdl("killed.qrf", 40, SIGKILL, &output), -1);
    EXPECT_FALSE(fs::exists("killed.qrf"));
    ASSERT_TRUE(fs::exists("killed.qrf.part"));
    fs::remove("SNAP.BMP");
    EXPECT_EQ(run_sdl({"--play", "killed.qrf.part", "--fast"}, "KILL", 60, &output),
              kExitBadRecording);
    EXPECT_TRUE(matches("Can't replay killed.qrf.part: it ends after frame * without its end (the "
                        "recording was cut off). --force replays the * frames it holds.\n",
                        output))
        << output;
    EXPECT_EQ(run_sdl({"--play", "killed.qrf.part", "--fast", "--force"}, "KILL", 60, &output), 0);
    EXPECT_TRUE(matches("*\nReplay of killed.qrf.part: the same flight as far as the recording "
                        "goes (*).\n",
                        output))
        << output;
}

// In a real window (Xvfb, keys typed by xdotool): a flight recorded with a
// Shift+K, Caps Lock and F12 (Scroll Lock) saves situation K, and its
// replay without a display is the same flight and writes the same files; a
// paced replay in the window with the lock keys and Shift typed all along
// is the same flight too. Needs Xvfb and xdotool; only where they are
// missing is this skipped.
TEST(RecordingProgram, InAWindowShiftLettersAndLockKeysRecordAndReplay) {
    const std::string xvfb = testing_support::find_in_path("Xvfb");
    const std::string xdotool = testing_support::find_in_path("xdotool");
    if (xvfb.empty() || xdotool.empty()) {
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    }
    const std::vector<std::string> words = {"40", "pixels", "60", "objects"};
    UniverseDir dir;
    const std::map<std::string, std::string> start = files_here();
    testing_support::XvfbServer server(xvfb);
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    const std::string on_display = "DISPLAY=" + server.display() + " timeout 30 " + xdotool;
    const auto type = [&](const std::string& keys) {
        const std::string command = on_display + " search --sync --onlyvisible --name " +
                                    "'^QUORVELT' windowfocus --sync key --delay 60 " + keys +
                                    " >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    };
    const auto frames_in = [](const std::string& name) -> size_t {
        recording::Recording r;
        return recording::read_recording_file(name, &r).empty() ? r.frames.size() : 0;
    };
    const testing_support::Environment window = {{"DISPLAY", server.display()},
                                                 {"SDL_VIDEODRIVER", ""}};
    std::vector<std::string> args = {"--record", "keys.qrf"};
    args.insert(args.end(), words.begin(), words.end());
    {
        testing_support::LaunchedProgram program(QUORVELT_PROGRAM_PATH, args, window);
        ASSERT_TRUE(type("space")) << "no window came up";
        const auto past = [&](size_t frames) {
            return program.wait_until(60, [&] { return frames_in("keys.qrf.part") >= frames; });
        };
        ASSERT_TRUE(past(10)) << program.output() << program.errors();
        ASSERT_TRUE(type("shift+k"));
        EXPECT_TRUE(program.wait_until(30, [] { return fs::exists("QUORVELT.KIT"); }))
            << "Shift+K saved nothing";
        ASSERT_TRUE(type("Caps_Lock"));
        ASSERT_TRUE(past(frames_in("keys.qrf.part") + 40));
        ASSERT_TRUE(type("F12"));
        ASSERT_TRUE(past(frames_in("keys.qrf.part") + 40));
        ASSERT_TRUE(type("Caps_Lock Escape"));
        ASSERT_TRUE(program.ended_within(30));
        EXPECT_EQ(program.exit_code(), 0) << program.output() << program.errors();
    }
    recording::Recording r;
    ASSERT_EQ(recording::read_recording_file("keys.qrf", &r), "");
    ASSERT_TRUE(fs::exists("QUORVELT.KIT"));
    // The program's own files, without what the test's launches write
    // beside them (standard output and error) and a snapshot (taken only
    // when Esc's fade meets a key).
    const auto program_files = [] {
        std::map<std::string, std::string> files = files_here();
        for (const char* name : {"SNAP.BMP", "program.out", "program.err"}) {
            files.erase(name);
        }
        return files;
    };
    const std::map<std::string, std::string> recorded = program_files();
    const std::string expected = "*\nReplay of */keys.qrf: the same flight, " +
                                 std::to_string(r.frames.size()) + " frames, *";

    for (const bool in_window : {false, true}) {
        SCOPED_TRACE(in_window ? "paced, in the window, lock keys typed" : "without a display");
        TempDir replay_dir;
        for (const auto& file : start) {
            write_file(file.first, file.second);
        }
        std::string output;
        if (in_window) {
            testing_support::LaunchedProgram program(
                QUORVELT_PROGRAM_PATH, {"--play", dir.path() + "/keys.qrf"}, window);
            for (int i = 0; i < 3 && !program.ended_within(0); ++i) {
                type("Caps_Lock F12 Scroll_Lock Num_Lock shift");
            }
            ASSERT_TRUE(program.ended_within(60));
            output = program.output();
        } else {
            EXPECT_EQ(run_sdl({"--play", dir.path() + "/keys.qrf", "--fast"}, "KILL", 120,
                              &output),
                      0);
        }
        EXPECT_TRUE(matches(expected, output)) << output;
        const std::map<std::string, std::string> here = program_files();
        EXPECT_TRUE(here == recorded) << "the replay wrote other files";
        EXPECT_EQ(here.count("QUORVELT.KIT"), 1u);
    }
}

TEST(RecordingProgram, FlagsTheProgramRefuses) {
    struct Row {
        std::vector<std::string> words;
        int code;
        const char* output;
    };
    const Row rows[] = {
        {{"--help"},
         0,
         "Usage: quorvelt [flags] <n> pixels <n> objects\n*  --fullscreen*"
         "Settings file: */quorvelt/quorvelt.cfg\n*quorvelt check [FILE]*"},
        {{"--fly"}, kExitUsage, "quorvelt: unknown flag --fly (quorvelt --help lists the flags)\n"},
        {{"--play", "f.qrf", "A"},
         kExitUsage,
         "quorvelt: --play takes the program's words from the recording, not 'A'\n"},
        {{"--shots", "every", "5", "A"},
         kExitUsage,
         "quorvelt: --shots is for quorvelt_runner, which writes PNG files\n"},
        {{"--record", "no-such-dir/f.qrf", "A"},
         kExitRecordingNotWritten,
         "Can't record: can't write no-such-dir/f.qrf.part (No such file or directory).\n"},
        // The desktop program reads the ghost it is given.
        {{"--ghost", (kRecordings / "origin" / "flight.qrf").string(), "A"},
         kExitBadRecording,
         "Can't fly with the ghost *origin/flight.qrf: it holds no positions (it was recorded by an "
         "older version).\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.words[0]);
        TempDir dir;
        std::string output;
        EXPECT_EQ(run_sdl(row.words, "KILL", 30, &output), row.code);
        EXPECT_TRUE(matches(row.output, output)) << output;
    }
}

#endif
