// Every way a run of the desktop program can end, as a user meets them: a
// signal (SIGINT, SIGTERM, SIGHUP, a second one), an output nobody reads, a
// frame longer than the quit deadline; what it leaves behind (a recording
// whole, a check's code, the settings file of two instances).
#include "recording_test_support.h"

#include <chrono>
#include <thread>

using namespace recording_tests;
using testing_support::LaunchedProgram;
using testing_support::StandardOutput;

#ifdef QUORVELT_PROGRAM_PATH

namespace {

const testing_support::Environment kNoDisplay = {{"SDL_VIDEODRIVER", "dummy"}};

// What the recording being written holds so far, read as a replay reads it
// (false while it can't be read yet).
bool part_holds(const std::string& name, recording::Recording* r) {
    *r = recording::Recording{};
    return recording::read_recording_file(name, r).empty();
}

// `def` with 80 globes of segments one degree apart at the start of each
// section whose header line begins with `header` ("TYPE 1;", "MODEL "):
// drawn at every distance within the mass, slow to draw and to check.
std::string with_globes(std::string def, const std::string& header) {
    std::string globes;
    for (int k = 0; k < 80; ++k) {
        globes += "GRIDSPHERE, 0, 0, 0, 600, 1, 1;\r\n";
    }
    size_t at = 0;
    while ((at = def.find("\r\n" + header, at)) != std::string::npos) {
        const size_t line_end = def.find("\r\n", at + 2);
        if (line_end == std::string::npos) {
            break;
        }
        def.insert(line_end + 2, globes);
        at = line_end + 2 + globes.size();
    }
    return def;
}

// A start in the origin zone whose frames take seconds to draw, saved as
// situation N: pixel type 1 carries the globes, and 25 pixels of that type
// stand in front of the viewer.
void slow_frames_start() {
    const std::string def = read_file("PIXELS.DEF");
    const std::string slow = with_globes(def, "TYPE 1;");
    ASSERT_NE(slow, def);
    write_file("PIXELS.DEF", slow);
    flights::start_in_origin_zone();
    for (int p = 0; p < 25; ++p) {
        world.pixel_x[p] = (p % 5 - 2) * 1200;
        world.pixel_y[p] = (p / 5 - 2) * 1200;
        world.pixel_z[p] = 0;
        world.pixel_type[p] = 1;
    }
    save_situation('N');
}

// Replays `path` with --play --fast by the SDL program in a directory of
// the files `start`; returns its exit code and fills `output`.
int replay_in_copy(const std::string& path, const std::map<std::string, std::string>& start,
                   std::string* output) {
    TempDir replay_dir;
    for (const auto& file : start) {
        write_file(file.first, file.second);
    }
    return testing_support::run_built_program_until(
        QUORVELT_PROGRAM_PATH, {"--play", path, "--fast"}, "KILL", 180, output);
}

// One way a recording run ends.
struct Ending {
    const char* name;
    int signal;
    int signals;           // sent 0.2 s apart
    StandardOutput output; // where the program's messages go
    bool slow_frames;      // frames of seconds: the signal comes inside one
    int code;
    bool finished;
};

// Records a flight with the SDL program in a fresh directory and ends it as
// `row` says; checks the code, the files left and their replay.
void record_and_end(const Ending& row) {
    UniverseDir dir;
    // Either leaves QUORVELT.NIT: a flight that needs no keys.
    if (row.slow_frames) {
        slow_frames_start();
    } else {
        flights::note_start();
    }
    const std::map<std::string, std::string> start = files_here();
    double ending_seconds = 0;
    {
        LaunchedProgram program(QUORVELT_PROGRAM_PATH, {"--record", "f.qrf", "N"}, kNoDisplay,
                                row.output);
        recording::Recording r;
        // Fast frames: some flight written. Slow ones: the start-up written
        // and the first frame being drawn.
        const bool flying = program.wait_until(120, [&] {
            return part_holds("f.qrf.part", &r) &&
                   (row.slow_frames ? r.has_startup : r.frames.size() >= 40);
        });
        ASSERT_TRUE(flying) << program.output() << program.errors();
        if (row.slow_frames) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        const double signalled = testing_support::now_seconds();
        for (int k = 0; k < row.signals; ++k) {
            if (k > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
            ::kill(program.pid(), row.signal);
        }
        ASSERT_TRUE(program.ended_within(120)) << "the signal was not answered";
        ending_seconds = testing_support::now_seconds() - signalled;
        EXPECT_EQ(program.end_signal(), 0) << "ended by the signal itself";
        EXPECT_EQ(program.exit_code(), row.code) << program.output() << program.errors();
        if (row.output == StandardOutput::kFile && row.finished) {
            EXPECT_TRUE(matches("*\nRecorded * frames into f.qrf (* bytes, * bytes a frame).\n",
                                program.output()))
                << program.output();
        }
    }
    if (row.slow_frames && row.signals == 1) {
        // Else the row would not show what it is for.
        EXPECT_GT(ending_seconds, 1.0)
            << "the frame after the signal was shorter than the quit deadline";
    }
    if (!row.finished) {
        EXPECT_FALSE(fs::exists("f.qrf"));
        EXPECT_TRUE(fs::exists("f.qrf.part"));
        return;
    }
    EXPECT_FALSE(fs::exists("f.qrf.part"));
    recording::Recording r;
    ASSERT_EQ(recording::read_recording_file("f.qrf", &r), "");
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.exit_code, 0);
    ASSERT_TRUE(r.has_startup);
    ASSERT_GE(r.frames.size(), 1u);
    std::string replayed;
    EXPECT_EQ(replay_in_copy(dir.path() + "/f.qrf", start, &replayed), 0) << replayed;
    EXPECT_TRUE(matches("*\nReplay of */f.qrf: the same flight, " +
                            std::to_string(r.frames.size()) + " frames, *",
                        replayed))
        << replayed;
}

} // namespace

// However the run ends, short of a kill or a second signal, the recording is
// finished: FLIGHT.QRF complete, no .part left, the exit code of an orderly
// end, and the file replays as the same flight. A second signal cuts the
// recording at once: its .part stays and the code says it was not written.
TEST(ProgramEnds, ARecordingIsFinishedHoweverTheRunEnds) {
    const Ending rows[] = {
        {"SIGINT", SIGINT, 1, StandardOutput::kFile, false, 0, true},
        {"SIGTERM", SIGTERM, 1, StandardOutput::kFile, false, 0, true},
        {"SIGHUP", SIGHUP, 1, StandardOutput::kFile, false, 0, true},
        {"standard output closed, SIGTERM", SIGTERM, 1, StandardOutput::kClosed, false, 0, true},
        {"output into a pipe nobody reads, SIGTERM", SIGTERM, 1, StandardOutput::kClosedPipe, false,
         0, true},
        {"SIGTERM inside a frame longer than the deadline", SIGTERM, 1, StandardOutput::kFile, true,
         0, true},
        {"SIGHUP inside a frame longer than the deadline", SIGHUP, 1, StandardOutput::kFile, true,
         0, true},
        {"a second SIGTERM inside a long frame", SIGTERM, 2, StandardOutput::kFile, true,
         kExitRecordingNotWritten, false},
    };
    for (const Ending& row : rows) {
        SCOPED_TRACE(row.name);
        record_and_end(row);
    }
}

// check and sheet never look at the input: interrupted, they end at once by
// the signal (the shell's 130, 143, 129), never with the code of a finished
// run and no output, and sheet leaves no picture and no temporary file.
TEST(ProgramEnds, AnInterruptedCheckOrSheetEndsByTheSignal) {
    struct Row {
        const char* name;
        std::vector<std::string> words;
        int signal;
    };
    const Row rows[] = {
        {"check, SIGINT", {"check", "SLOW.DEF"}, SIGINT},
        {"check, SIGTERM", {"check", "SLOW.DEF"}, SIGTERM},
        {"check, SIGHUP", {"check", "SLOW.DEF"}, SIGHUP},
        {"check --json, SIGINT", {"check", "SLOW.DEF", "--json"}, SIGINT},
        {"sheet, SIGINT", {"sheet", "SLOW.DEF", "out.png"}, SIGINT},
        {"sheet, SIGTERM", {"sheet", "SLOW.DEF", "out.png"}, SIGTERM},
    };
    // Every section heavy, and an error in one: a check of seconds that
    // would report it.
    std::string def = with_globes(read_file((kUniverse / "PIXELS.DEF").string()), "TYPE ");
    def = with_globes(def, "MODEL ");
    const size_t type_2 = def.find("\r\nTYPE 2;\r\n");
    ASSERT_NE(type_2, std::string::npos);
    def.insert(type_2 + 11, "BOXX, 1, 2, 3, 4, 5, 6;\r\n");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        write_file("SLOW.DEF", def);
        LaunchedProgram program(QUORVELT_PROGRAM_PATH, row.words, kNoDisplay);
        ASSERT_FALSE(program.ended_within(0.5))
            << "it ended before the signal: " << program.output();
        ::kill(program.pid(), row.signal);
        ASSERT_TRUE(program.ended_within(10)) << "the signal was not answered";
        EXPECT_EQ(program.end_signal(), row.signal)
            << "exit code " << program.exit_code() << ", output: " << program.output();
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(".")) {
            left.push_back(entry.path().filename().string());
        }
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"SLOW.DEF", "program.err", "program.out"}));
    }
}

// An output nobody reads only loses check's text: the exit code is still
// the file's verdict (1: it has an error), not a death by SIGPIPE.
TEST(ProgramEnds, ACheckIntoALostOutputStillGivesItsVerdict) {
    struct Row {
        const char* name;
        StandardOutput output;
    };
    const Row rows[] = {
        {"standard output closed", StandardOutput::kClosed},
        {"a pipe nobody reads", StandardOutput::kClosedPipe},
    };
    const std::string def =
        (fs::path(QUORVELT_SOURCE_DIR) / "tests/data/check/semicolon.DEF").string();
    for (const Row& row : rows) {
        for (const char* format : {"text", "--json"}) {
            SCOPED_TRACE(std::string(row.name) + ", " + format);
            TempDir dir;
            std::vector<std::string> words = {"check", def};
            if (std::string(format) == "--json") {
                words.push_back(format);
            }
            LaunchedProgram program(QUORVELT_PROGRAM_PATH, words, kNoDisplay, row.output);
            ASSERT_TRUE(program.ended_within(30));
            EXPECT_EQ(program.end_signal(), 0) << "ended by a signal";
            EXPECT_EQ(program.exit_code(), 1) << program.errors();
        }
    }
}

// A replay and view end as Esc ends them on SIGINT, SIGTERM and SIGHUP
// alike: code 0, a replay with its report of how far it was the same.
TEST(ProgramEnds, AReplayOrAViewEndsAsEscOnEverySignal) {
    struct Row {
        const char* name;
        std::vector<std::string> words;
        int signal;
        const char* output;
    };
    const char* const kStopped =
        "*\nReplay of flight.qrf stopped at frame * of 60; up to there the same flight.\n";
    const Row rows[] = {
        {"--play, SIGINT", {"--play", "flight.qrf"}, SIGINT, kStopped},
        {"--play, SIGTERM", {"--play", "flight.qrf"}, SIGTERM, kStopped},
        {"--play, SIGHUP", {"--play", "flight.qrf"}, SIGHUP, kStopped},
        {"view, SIGHUP", {"view", "PIXELS.DEF", "TYPE", "0"}, SIGHUP, "*"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UniverseDir dir;
        copy_files_of(kRecordings / "note");
        LaunchedProgram program(QUORVELT_PROGRAM_PATH, row.words, kNoDisplay);
        ASSERT_FALSE(program.ended_within(0.5)) << program.output() << program.errors();
        ::kill(program.pid(), row.signal);
        ASSERT_TRUE(program.ended_within(10)) << "the signal was not answered";
        EXPECT_EQ(program.end_signal(), 0) << "ended by the signal itself";
        EXPECT_EQ(program.exit_code(), 0) << program.errors();
        EXPECT_TRUE(matches(row.output, program.output())) << program.output();
    }
}

// Two instances with one settings file, their windows changed apart and
// ended by SIGTERM together, 20 rounds of each way: the file must hold the
// values of one window each time, never the width of one and the height of
// the other, nor the size of one and the place of the other. Needs Xvfb
// and xdotool; only where they are missing is this skipped.
TEST(ProgramEnds, TwoInstancesEndingTogetherKeepOneWindowsValues) {
    const std::string xvfb = testing_support::find_in_path("Xvfb");
    const std::string xdotool = testing_support::find_in_path("xdotool");
    if (xvfb.empty() || xdotool.empty()) {
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    }
    // A window as the file keeps it: width, height, x, y ("centered" or a
    // number).
    using Values = std::vector<std::string>;
    struct Change {
        const char* command; // an xdotool command for the window
        Values values;       // the window's values after it
    };
    struct Row {
        const char* name;
        Change changes[2];
    };
    const Row rows[] = {
        {"one wider, the other taller",
         {{"windowsize --sync %@ 1200 720", {"1200", "720", "centered", "centered"}},
          {"windowsize --sync %@ 960 540", {"960", "540", "centered", "centered"}}}},
        {"one wider, the other moved",
         {{"windowsize --sync %@ 1200 720", {"1200", "720", "centered", "centered"}},
          {"windowmove --sync %@ 30 40", {"960", "720", "30", "40"}}}},
    };
    UniverseDir dir;
    testing_support::XvfbServer server(xvfb);
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    const testing_support::Environment window = {{"DISPLAY", server.display()},
                                                 {"SDL_VIDEODRIVER", ""}};
    const std::string config = dir.path() + "/shared.cfg";
    const std::vector<std::string> words = {"--config", config, "40", "pixels", "60", "objects"};
    // The program's window, found by its process, changed; false when it
    // never came up.
    const auto change = [&](pid_t pid, const char* command) {
        const std::string line = "DISPLAY=" + server.display() + " timeout 30 " + xdotool +
                                 " search --sync --onlyvisible --all --pid " + std::to_string(pid) +
                                 " --name '^QUORVELT' " + command + " >/dev/null 2>&1";
        return std::system(line.c_str()) == 0;
    };
    const auto kept_values = [&] {
        const std::string text = read_file(config);
        Values values;
        for (const char* key : {"width", "height", "x", "y"}) {
            const std::string start = std::string("\n") + key + " = ";
            const size_t at = text.find(start);
            values.push_back(
                at == std::string::npos
                    ? "(none)"
                    : text.substr(at + start.size(), text.find('\n', at + 1) - at - start.size()));
        }
        return values;
    };
    for (const Row& row : rows) {
        for (int round = 1; round <= 20; ++round) {
            SCOPED_TRACE(std::string(row.name) + ", round " + std::to_string(round));
            write_file(config, "[window]\nwidth = 960\nheight = 720\n\n[display]\nattract = 0\n");
            LaunchedProgram a(QUORVELT_PROGRAM_PATH, words, window);
            LaunchedProgram b(QUORVELT_PROGRAM_PATH, words, window);
            ASSERT_TRUE(change(a.pid(), row.changes[0].command)) << "no window came up";
            ASSERT_TRUE(change(b.pid(), row.changes[1].command)) << "no window came up";
            // A few frames for each to see its change.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ::kill(a.pid(), SIGTERM);
            ::kill(b.pid(), SIGTERM);
            ASSERT_TRUE(a.ended_within(20) && b.ended_within(20));
            EXPECT_EQ(a.exit_code(), 0);
            EXPECT_EQ(b.exit_code(), 0);
            const Values kept = kept_values();
            EXPECT_TRUE(kept == row.changes[0].values || kept == row.changes[1].values)
                << "kept " << kept[0] << " x " << kept[1] << " at " << kept[2] << ", " << kept[3]
                << ":\n"
                << read_file(config);
        }
    }
}

#endif
