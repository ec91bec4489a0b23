// The session: what outlasts the program's reset (the settings, the holds,
// the title's hook), and the attract flight, which leaves it as the player
// had it however the flight ends.
#include "recording_flights.h"

#include "app/program/confirmations.h"
#include "app/program/options.h"
#include "app/program/program.h"
#include "app/recordings/attract.h"
#include "app/recordings/flight_recording.h"
#include "base/exit.h"
#include "harness/universe.h"
#include "platform/files.h"
#include "platform/keycodes.h"
#include "platform/overlay.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"
#include "platform/session.h"
#include "platform/system.h"
#include "platform/tap.h"
#include "support/test_support.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;

namespace {

// A scratch directory holding a copy of the sample universe.
class UniverseDir : public TempDir {
  public:
    UniverseDir() {
        harness::copy_universe();
    }
};

class SessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_session();
        reset_program_state();
        scripted::reset();
    }
    void TearDown() override {
        set_frame_observer(nullptr);
        tap::stop();
        reset_session();
        reset_program_state();
    }
};

// Whether each hold does its work now: true when what it holds back was
// held back.
bool writes_held_back() {
    const bool written = write_file_atomic("HELD.TXT", "x", 1);
    const bool created = create_file_exclusive("MADE.TXT", "y", 1);
    EXPECT_EQ(written, created);
    std::error_code ignored;
    fs::remove("HELD.TXT", ignored);
    fs::remove("MADE.TXT", ignored);
    return !written;
}

bool text_held_back() {
    const size_t before = scripted::output().size();
    out_printf("a line\n");
    int code = -1;
    try {
        fatal_error(FatalScreen::kAsIs, 3, "a fatal line %d\n", 7);
    } catch (const ProgramExit& e) {
        code = e.code;
    }
    // Held or not, the fatal error ends the program with its code.
    EXPECT_EQ(code, 3);
    const std::string said = scripted::output().substr(before);
    EXPECT_TRUE(said.empty() || said == "a line\na fatal line 7\n") << said;
    return said.empty();
}

// The start-up's hold: the program's lines held back, a fatal error still
// said.
bool startup_text_held_back() {
    const size_t before = scripted::output().size();
    out_printf("Loading pixel types...\n");
    try {
        fatal_error(FatalScreen::kAsIs, 1, "Can't find PIXELS.DEF\n");
    } catch (const ProgramExit&) {
    }
    const std::string said = scripted::output().substr(before);
    EXPECT_TRUE(said == "Can't find PIXELS.DEF\n" ||
                said == "Loading pixel types...\nCan't find PIXELS.DEF\n")
        << said;
    return said == "Can't find PIXELS.DEF\n";
}

bool window_held_open() {
    set_graphics_mode();
    set_text_mode();
    const bool open = scripted::window_open();
    // Let it go for the next row.
    const bool held = user_session.window_held;
    user_session.window_held = false;
    set_text_mode();
    user_session.window_held = held;
    return open;
}

// The title's hook is called at every title frame of a program started
// afresh, until a key.
int title_hook_calls = 0;
void count_title_frame() {
    ++title_hook_calls;
}

bool title_hook_called() {
    title_hook_calls = 0;
    scripted::reset();
    scripted::key_at_frame(4, ' ');
    scripted::key_at_frame(12, kKeyEscape);
    scripted::start_run();
    EXPECT_EQ(run_program_afresh(flights::universe_words()), 0) << scripted::output();
    return title_hook_calls > 0;
}

} // namespace

// The hold on the start-up's text ends where the program shows something
// new: at the title's first frame, and in text mode, where a message (too
// many types, then a key awaited) must be seen.
TEST_F(SessionTest, TheStartUpsTextIsHeldUntilTheTitleOrTextMode) {
    UniverseDir dir;
    user_session.startup_text_held = true;
    set_graphics_mode();
    set_text_mode();
    EXPECT_FALSE(user_session.startup_text_held);

    // A program started afresh with the attract mode's title wait: the
    // loading is not told, the title lets go of the hold.
    scripted::reset();
    scripted::key_at_frame(4, ' ');
    scripted::key_at_frame(12, kKeyEscape);
    scripted::start_run();
    user_session.settings.attract_seconds = 30;
    user_session.startup_text_held = true;
    bool held_in_flight = true;
    set_frame_observer([&held_in_flight](uint32_t, const uint8_t*, const uint8_t*) {
        held_in_flight = held_in_flight && user_session.startup_text_held;
    });
    Options options;
    options.words = flights::universe_words();
    EXPECT_EQ(run_flight(options), 0) << scripted::output();
    EXPECT_FALSE(held_in_flight);
    EXPECT_EQ(scripted::output().find("Loading"), std::string::npos) << scripted::output();
}

// Each switch of the session acts while it is set, still acts after the
// program's reset (which the attract flight and every replay go through),
// and is gone after reset_session.
TEST_F(SessionTest, EverySwitchOutlastsTheProgramsResetUntilResetSession) {
    UniverseDir dir;
    struct Row {
        const char* name;
        std::function<void()> set;
        std::function<bool()> acts;
    };
    const Row rows[] = {
        {"file writes held", [] { user_session.file_writes_held = true; }, writes_held_back},
        {"text output held", [] { user_session.text_output_held = true; }, text_held_back},
        {"start-up text held", [] { user_session.startup_text_held = true; },
         startup_text_held_back},
        {"window held", [] { user_session.window_held = true; }, window_held_open},
        {"title frame hook", [] { user_session.title_frame_hook = count_title_frame; },
         title_hook_called},
        {"confirmations on", [] { user_session.settings.confirmations = true; },
         [] {
             // A toggle is said over the picture.
             confirmations_frame();
             world.flight.view_options ^= kHideCockpit;
             confirmations_frame();
             return !window_overlay.segments.empty();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reset_session();
        reset_program_state();
        EXPECT_FALSE(row.acts()) << "on before it was set";
        row.set();
        EXPECT_TRUE(row.acts());
        reset_program_state();
        EXPECT_TRUE(row.acts()) << "the program's reset ended it";
        reset_session();
        reset_program_state();
        EXPECT_FALSE(row.acts()) << "reset_session left it on";
    }
}

namespace {

// One start of the program as the frame observer saw it: the session and
// the state a flight starts from, at every frame.
struct SeenFrame {
    bool confirmations;
    bool writes_held;
    bool text_held;
    bool window_held;
    uint8_t start_keyboard_flags;
    std::string banner;
    std::string caption;
};
using Runs = std::vector<std::vector<SeenFrame>>;

// Records a flight of `inputs` (scripted from a reset) with `words` into
// the attract flight's file here.
void record_attract_flight(const std::vector<std::string>& words,
                           const std::function<void()>& inputs) {
    scripted::reset();
    inputs();
    Options options;
    options.action = Options::Action::kRecord;
    options.recording = kAttractFlightFile;
    options.words = words;
    scripted::start_run();
    ASSERT_EQ(run_flight(options), 0) << scripted::output();
    // Whatever the recorded flight switched was the recording player's.
    reset_session();
}

// Runs the program as the desktop does, in attract mode after `seconds` at
// the title, with the inputs scripted since scripted::reset; `runs` gets
// every start of the program (the attract flight is one).
int run_attracting(int seconds, Runs* runs) {
    set_frame_observer([runs](uint32_t frame, const uint8_t*, const uint8_t*) {
        if (frame == 1) {
            runs->emplace_back();
        }
        const Session& s = user_session;
        runs->back().push_back({s.settings.confirmations, s.file_writes_held, s.text_output_held,
                                s.window_held, start_keyboard_flags, confirmations.banner,
                                window_overlay.caption});
    });
    Options options;
    options.words = {"120", "pixels", "300", "objects"};
    user_session.settings.attract_seconds = seconds;
    scripted::start_run();
    const int code = run_flight(options);
    set_frame_observer(nullptr);
    return code;
}

// The attract flight's inputs: F8 three times, Caps Lock on.
void f8_inputs() {
    scripted::key_at_frame(2, ' ');
    scripted::key_at_frame(8, 0, kScanF8);
    scripted::key_at_frame(12, 0, kScanF8);
    scripted::key_at_frame(16, 0, kScanF8);
    scripted::flags_at_frame(20, kCapsLock, 0);
    scripted::key_at_frame(40, kKeyEscape);
}

} // namespace

// An attract flight that presses F8 switches the confirmations while it
// plays, and the player's flight after it has them as the player had them;
// nor does its Caps Lock, banner, caption or any hold reach that flight.
TEST_F(SessionTest, TheAttractFlightLeavesTheSessionAsThePlayerHadIt) {
    UniverseDir dir;
    record_attract_flight(flights::universe_words(), f8_inputs);
    for (const bool player_has_them : {true, false}) {
        SCOPED_TRACE(player_has_them ? "confirmations on" : "confirmations off");
        reset_session();
        user_session.settings.confirmations = player_has_them;
        scripted::reset();
        scripted::set_lock_flags(kScrollLock); // the desktop's locks
        // The flight plays after a second at the title and ends by itself
        // some seconds on; then a key at the title, and the player's flight.
        scripted::key_at_ms(6000, ' ');
        scripted::key_at_ms(8500, kKeyEscape);
        Runs runs;
        ASSERT_EQ(run_attracting(3, &runs), 0) << scripted::output();
        ASSERT_EQ(runs.size(), 2u);
        const std::vector<SeenFrame>& demo = runs[0];
        const std::vector<SeenFrame>& after = runs[1];
        ASSERT_GT(demo.size(), 30u) << "the attract flight did not play to its end";
        ASSERT_FALSE(after.empty());
        // Inside the flight its F8 counts, and its holds are on.
        EXPECT_EQ(demo[0].confirmations, player_has_them);
        EXPECT_NE(demo.back().confirmations, player_has_them);
        EXPECT_TRUE(demo.back().writes_held && demo.back().text_held && demo.back().window_held);
        EXPECT_EQ(demo.back().caption, "demo flight, any key returns to the title");
        // The player's flight: the session as it was.
        for (size_t i = 0; i < after.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i + 1) + " of the player's flight");
            const SeenFrame& f = after[i];
            EXPECT_EQ(f.confirmations, player_has_them);
            EXPECT_FALSE(f.writes_held || f.text_held || f.window_held);
            EXPECT_EQ(f.start_keyboard_flags, kScrollLock);
            EXPECT_EQ(f.banner, "");
            EXPECT_EQ(f.caption, "");
            if (::testing::Test::HasFailure()) {
                break;
            }
        }
        EXPECT_EQ(user_session.settings.confirmations, player_has_them);
        EXPECT_EQ(user_session.settings.attract_seconds, 3);
    }
}

// An attract flight that starts from a situation missing here ends at once
// on its fatal error: nothing of it reaches the terminal, and the player's
// flight after it writes and prints as usual.
TEST_F(SessionTest, AFatalErrorInTheAttractFlightSaysNothingAndHoldsNothing) {
    UniverseDir dir;
    flights::harbour_start(); // QUORVELT.HIT, which the flight restores
    record_attract_flight({"H"}, [] {
        scripted::key_at_frame(5, 0, kScanF3);
        scripted::key_at_frame(20, kKeyEscape);
    });
    ASSERT_TRUE(fs::remove("QUORVELT.HIT"));
    // The player's flight takes a snapshot; with attract mode it begins
    // after the attract flight's attempts (one every second at the title).
    const auto player = [] {
        scripted::reset();
        scripted::key_at_ms(3500, ' ');
        scripted::key_at_ms(5000, 0, kScanF6);
        scripted::key_at_ms(6000, kKeyEscape);
    };
    player();
    Runs runs;
    ASSERT_EQ(run_attracting(0, &runs), 0) << scripted::output();
    const std::string plain = scripted::output();
    ASSERT_TRUE(fs::remove("SNAP.BMP"));
    player();
    runs.clear();
    ASSERT_EQ(run_attracting(1, &runs), 0) << scripted::output();
    // The attract flight never reached its first frame; the player's did.
    ASSERT_EQ(runs.size(), 1u);
    // Every line said is one the player's flight says without attract mode.
    const std::string& said = scripted::output();
    EXPECT_NE(said.find("Loading pixel types"), std::string::npos) << said;
    for (size_t at = 0, end = 0; at < said.size(); at = end + 1) {
        end = std::min(said.find('\n', at), said.size());
        const std::string line = said.substr(at, end - at);
        EXPECT_NE(plain.find(line), std::string::npos) << line;
    }
    EXPECT_FALSE(read_file("SNAP.BMP").empty());
}

// Something thrown out of the attract flight or out of the player's flight
// in attract mode (here by the frame observer) still lets the holds and
// the title's hook go, and gives back the session and the input as they
// were: a program that goes on after it prints, writes and closes its
// window.
TEST_F(SessionTest, WhateverEndsAFlightInAttractModeItsHoldsGo) {
    UniverseDir dir;
    record_attract_flight(flights::universe_words(), f8_inputs);
    struct Row {
        const char* name;
        uint64_t title_key_ms; // 0: none, the attract flight plays
        int run;               // the start of the program to throw in
        uint32_t frame;
    };
    const Row rows[] = {
        {"in the attract flight, past its F8s", 0, 0, 30},
        {"in the player's flight", 500, 0, 5},
        {"in the player's flight after the attract flight", 6000, 1, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reset_session();
        user_session.settings.confirmations = true;
        user_session.settings.attract_seconds = 3;
        scripted::reset();
        if (row.title_key_ms != 0) {
            scripted::key_at_ms(row.title_key_ms, ' ');
        }
        scripted::key_at_ms(9000, kKeyEscape);
        int run = -1;
        set_frame_observer([&row, &run](uint32_t frame, const uint8_t*, const uint8_t*) {
            run += frame == 1 ? 1 : 0;
            if (run == row.run && frame == row.frame) {
                throw std::runtime_error("out of the flight");
            }
        });
        Options options;
        options.words = {"120", "pixels", "300", "objects"};
        scripted::start_run();
        EXPECT_THROW(run_flight(options), std::runtime_error);
        set_frame_observer(nullptr);
        EXPECT_TRUE(user_session.settings.confirmations);
        EXPECT_EQ(user_session.title_frame_hook, nullptr);
        EXPECT_EQ(tap::mode(), tap::Mode::kPassThrough);
        EXPECT_FALSE(writes_held_back());
        EXPECT_FALSE(text_held_back());
        EXPECT_FALSE(window_held_open());
    }
}
