// The SDL program records and replays: without a display, and in a real
// window under Xvfb with keys typed by xdotool.
#include "recording_test_support.h"

using namespace recording_tests;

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
    return testing_support::run_built_program_until(QUORVELT_PROGRAM_PATH, words, signal, seconds,
                                                    output);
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
            testing_support::LaunchedProgram program(QUORVELT_PROGRAM_PATH,
                                                     {"--play", dir.path() + "/keys.qrf"}, window);
            for (int i = 0; i < 3 && !program.ended_within(0); ++i) {
                type("Caps_Lock F12 Scroll_Lock Num_Lock shift");
            }
            ASSERT_TRUE(program.ended_within(60));
            output = program.output();
        } else {
            EXPECT_EQ(run_sdl({"--play", dir.path() + "/keys.qrf", "--fast"}, "KILL", 120, &output),
                      0);
        }
        EXPECT_TRUE(matches(expected, output)) << output;
        const std::map<std::string, std::string> here = program_files();
        EXPECT_TRUE(here == recorded) << "the replay wrote other files";
        EXPECT_EQ(here.count("QUORVELT.KIT"), 1u);
    }
}

// Flags are judged before anything opens a window: without any display
// (nor a runtime folder, whose absence the window library reports on its
// first use) --help and --version print only their text, and every flag
// refused goes to standard error with the usage exit code.
TEST(RecordingProgram, FlagsTheProgramRefuses) {
    struct Row {
        std::vector<std::string> words;
        int code;
        std::string output;
        std::string errors;
    };
    // The build's version, as CMake's project() names it.
    const std::string version = QUORVELT_PROJECT_VERSION;
    const Row rows[] = {
        {{"--help"},
         0,
         "Usage: quorvelt [flags] <n> pixels <n> objects\n*  --version *  --fullscreen*"
         "Settings file: */quorvelt/quorvelt.cfg\n*quorvelt check [FILE]*",
         ""},
        {{"--version"}, 0, "quorvelt " + version + "\n", ""},
        {{"--version", "--fly"},
         kExitUsage,
         "",
         "quorvelt: unknown flag --fly (quorvelt --help lists the flags)\n"},
        {{"--fly"},
         kExitUsage,
         "",
         "quorvelt: unknown flag --fly (quorvelt --help lists the flags)\n"},
        {{"--universe"},
         kExitUsage,
         "",
         "quorvelt: --universe needs * (quorvelt --help lists the flags)\n"},
        {{"--window", "3x4"}, kExitUsage, "", "QUORVELT: --window takes WIDTHxHEIGHT*\n"},
        {{"--play", "f.qrf", "A"},
         kExitUsage,
         "",
         "quorvelt: --play takes the program's words from the recording, not 'A'\n"},
        {{"--shots", "every", "5", "A"},
         kExitUsage,
         "",
         "quorvelt: --shots is for quorvelt_runner, which writes PNG files\n"},
        {{"--record", "no-such-dir/f.qrf", "A"},
         kExitRecordingNotWritten,
         "Can't record: can't write no-such-dir/f.qrf.part (No such file or directory).\n",
         // Past the flags the program sets out to fly, and the window's
         // library may speak of the missing display.
         "*"},
        // The desktop program reads the ghost it is given.
        {{"--ghost", (kRecordings / "origin" / "flight.qrf").string(), "A"},
         kExitBadRecording,
         "Can't fly with the ghost *origin/flight.qrf: it holds no positions (it was recorded by "
         "an "
         "older version).\n",
         "*"},
    };
    const testing_support::Environment no_display = {
        {"SDL_VIDEODRIVER", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"XDG_RUNTIME_DIR", ""}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.words[0]);
        TempDir dir;
        testing_support::LaunchedProgram program(QUORVELT_PROGRAM_PATH, row.words, no_display);
        ASSERT_TRUE(program.ended_within(30));
        EXPECT_EQ(program.exit_code(), row.code);
        EXPECT_TRUE(matches(row.output, program.output())) << program.output();
        EXPECT_TRUE(matches(row.errors, program.errors())) << program.errors();
    }
}

#endif
