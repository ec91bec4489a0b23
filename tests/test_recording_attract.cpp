// Attract mode: the recorded flight the title gives way to, played in a
// fresh program that writes no file and ends at any key.
#include "recording_test_support.h"

using namespace recording_tests;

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
            first_z.push_back(world.viewer.z);
        }
        runs->back().push_back(XXH3_64bits_withSeed(palette, 768, XXH3_64bits(image, kImageBytes)));
    });
    Options options;
    options.words = words;
    first_frames.clear();
    first_z.clear();
    scripted::start_run();
    user_session.settings.attract_seconds = seconds;
    const int code = run_flight(options);
    user_session.settings.attract_seconds = 0;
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
    EXPECT_TRUE(
        matches("*\nReplay of ATTRACT.QRF: the same flight, * frames, *", scripted::output()))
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
    scripted::key_at_ms(7900, ' '); // at the title again
    scripted::key_at_ms(11000, kKeyEscape);
    ProgramRuns runs;
    std::vector<uint64_t> every_frame; // the titles' frames too
    scripted::observe_frames([&every_frame](int, const uint8_t* image, const uint8_t* palette) {
        every_frame.push_back(XXH3_64bits_withSeed(palette, 768, XXH3_64bits(image, kImageBytes)));
    });
    ASSERT_EQ(run_attracting(1, kSampleWords, &runs), 0) << scripted::output();
    scripted::observe_frames(nullptr);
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
    // The title after the attract flight is the title as it first came,
    // frame for frame: the first title, the flight, the second title and
    // the flight after it follow each other.
    const auto flight_at =
        std::search(every_frame.begin(), every_frame.end(), shown.begin(), shown.end());
    ASSERT_NE(flight_at, every_frame.end());
    const std::vector<uint64_t> first_title(every_frame.begin(), flight_at);
    const auto second_title_at = flight_at + static_cast<std::ptrdiff_t>(shown.size());
    const auto next_flight_at =
        std::search(second_title_at, every_frame.end(), runs[1].begin(), runs[1].end());
    ASSERT_NE(next_flight_at, every_frame.end());
    const std::vector<uint64_t> second_title(second_title_at, next_flight_at);
    const size_t compared = std::min(first_title.size(), second_title.size());
    EXPECT_GE(compared, 10u);
    EXPECT_TRUE(std::equal(second_title.begin(),
                           second_title.begin() + static_cast<std::ptrdiff_t>(compared),
                           first_title.begin()));
    // Loaded once and said once: the start after the attract flight tells
    // nothing again, and the flight said nothing; one window all along; no
    // file written.
    EXPECT_EQ(lines_with(scripted::output(), "Loading pixel types"), 1) << scripted::output();
    EXPECT_EQ(lines_with(scripted::output(), "Loading objects"), 1) << scripted::output();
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
        {"another PIXELS.DEF", 1,
         [] { write_file("PIXELS.DEF", read_file("PIXELS.DEF") + "\r\n"); }, 3000},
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
