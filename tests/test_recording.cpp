// Recording and replaying whole flights on the scripted platform: frames,
// files and output the same, the desync report, bad recordings, the
// keyboard's byte in a recording and at the keyboard during a replay, and
// the checked-in recordings.
#include "recording_test_support.h"

using namespace recording_tests;

// ---------------------------------------------------------------------------
// Recording and replaying whole flights
// ---------------------------------------------------------------------------

// Each flight recorded in one directory and replayed in another made the
// same way: every frame, every file and the output are the same.
TEST(Recording, AReplayShowsTheSameFramesAndWritesTheSameFiles) {
    // Each flight gets two directories. The files in a are listed after build_start has run and
    // before the recording begins, so b receives what the flight started from and nothing that it
    // wrote itself. Whatever the replay leaves in b therefore has to come from the replayed
    // flight.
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
            // This FrameHashes lives only inside these braces. Its hashes are copied to recorded
            // before it goes, and the replay below counts its frames with a new one, so the two
            // lists can't run into each other.
            FrameHashes frames;
            ASSERT_EQ(record(flight, "flight.qrf"), 0) << scripted::output();
            recorded = frames.hashes;
        }
        // The flight's own check runs in both directories. Comparing a with b would not be enough:
        // a flight that went wrong in the same way twice would still match itself.
        EXPECT_EQ(flight.check(), "");
        recorded_files = files_here();
        recorded_output = scripted::output();
        // The path is built from a's directory because the current one is about to become b. The
        // recording stays in a, which must therefore outlive the replay.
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
        // rfind takes the last such line, so the same words printed earlier by the flight would
        // not shorten the comparison. The summary begins at the newline, and what lies before it
        // is what both runs must have printed.
        const size_t end = recorded_output.rfind("\nRecorded ");
        // This has to stop the test at once. With npos as the length, substr would return both
        // outputs whole, and their summaries differ by design.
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
    // With a cost of 0 the frames themselves take no time on the virtual clock; with 27.5 ms each
    // one moves it, so clock readings change from frame to frame. The recorder must leave the
    // flight alone in both cases.
    for (double cost : {0.0, 27.5}) {
        SCOPED_TRACE("frame cost " + std::to_string(cost));
        std::vector<uint64_t> plain, recorded;
        {
            // Each of the two runs gets a fresh directory and a reset platform. Files saved by the
            // plain run would otherwise lie there for the recorded one, and a difference could
            // come from them and not from the recorder.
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
        // Two empty lists are equal too, so a run that showed no frame must fail here before the
        // comparison can pass.
        ASSERT_FALSE(plain.empty());
        EXPECT_EQ(recorded, plain);
    }
}

// The recording is made in a, then replayed in b after the seed there has been changed. The
// refusal is complete when the exit code, the named file, the frame count of 0 and the closed
// window agree: the files are compared before the platform is started.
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

// Each row spoils one file in a new copy of the harbour flight and expects the report to name that
// file. Three cases are told apart: changed contents, a file that has gone, and a file that was
// absent when the recording was made.
TEST(Recording, TheOtherFilesOfTheRunAreCheckedToo) {
    struct Row {
        const char* name;
        std::function<void()> change;
        const char* line;
    };
    // The two changed files keep their sizes: 409600 bytes then and now, 4669 then and now. One
    // flipped byte must still be noticed, so a check that compared sizes alone would fail these
    // rows.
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
        // A new directory for each row keeps the change of one row out of the next, where it would
        // add a second line to the report or hide the expected one.
        TempDir dir;
        const std::string path = checked_in("harbour");
        row.change();
        EXPECT_EQ(replay(path, {"--fast"}), kExitFilesDiffer);
        // The line is searched for within the output rather than compared with the whole of it, so
        // the rows need not repeat the opening and the closing advice of the refusal.
        EXPECT_NE(scripted::output().find(row.line), std::string::npos) << scripted::output();
        EXPECT_EQ(scripted::frames_presented(), 0);
    }
}

// Two measures work together in the report. Images are compared frame by frame, so the first
// difference is seen at frame 1; the parts of the state are compared at checkpoints, so the part
// is named at frame 35, and that is also where the replay stops.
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
    // at_frame is when change is applied during the replay, and part is the wording the report
    // must use for it.
    struct Row {
        const char* name;
        uint32_t at_frame;
        std::function<void()> change;
        const char* part;
    };
    // The first five rows change state at frame 30, and the change is carried through five more
    // frames to the checkpoint at 35. The image row acts at frame 35 itself, so that the image is
    // the one thing that differs there. The changes are relative (a sum, a toggled bit), so they
    // alter the value whatever it was; the pixel count goes from 40 to 39.
    const Row rows[] = {
        {"the viewer", 30, [] { world.viewer.x += 0.5; }, "the viewer (its position and angles)"},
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
        // The hook is called with the frame's number while the replay is under way, which lets the
        // test alter the program's state from within. It holds row by reference; that is sound
        // because frames ends with the loop's body, before row does.
        FrameHashes frames([&row](uint32_t frame) {
            if (frame == row.at_frame) {
                row.change();
            }
        });
        EXPECT_EQ(replay(path, {"--fast"}), kExitDesync);
        const std::string& out = scripted::output();
        // The text is searched from the newline before it to the semicolon after the frame number.
        // That pins the part, the checkpoint where it was found and the frame where the replay
        // stopped, and leaves the rest of the report free.
        EXPECT_NE(out.find(std::string("\nThe first part that differs, at the checkpoint of frame "
                                       "35: ") +
                           row.part + ".\nThe replay stopped at frame 35;"),
                  std::string::npos)
            << out;
        EXPECT_EQ(frames.hashes.size(), 35u) << "the replay stops at the checkpoint";
    }
}

// The pixel moved at frame 30 is not put right again, so the checkpoints from 35 on differ. For
// 141 frames the report counts 5: those at 35, 70, 105 and 140, and the final one. The part named
// is still the one found at the first of them.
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
    // The count shows that --keep-going did go on: without it the same change ends the replay
    // after 35 frames, as in the test before.
    EXPECT_EQ(frames.hashes.size(), 141u);
}

// Input the recording does not hold (a program that asks for more) is
// answered with nothing, the report says so, and the replay never hangs.
TEST(Recording, AProgramThatAsksForOtherInputIsReported) {
    TempDir dir;
    const std::string path = checked_in("harbour");
    FrameHashes frames([](uint32_t frame) {
        // These two readings come on top of those the flight makes in the same frame. The
        // recording has 1 mouse read there, so the program now makes 2, and the report gives both
        // numbers. The counts of polls and clock readings are left open in the pattern.
        if (frame == 20) {
            // Asks for a mouse read and a clock reading the recording lacks.
            read_mouse();
            clock_ticks();
        }
    });
    // The replay needs --keep-going to get past the mismatch. That it returns at all, with the
    // desync code, is the proof that a request without a recorded answer does not block.
    EXPECT_EQ(replay(path, {"--fast", "--keep-going"}), kExitDesync);
    EXPECT_TRUE(matches("*\nDesync in */flight.qrf at frame 20: the program asks for input "
                        "differently from the recording.\nFrom frame 20 on the program takes its "
                        "input differently: it polled the input * times, the recording has *; it "
                        "read the mouse 2 times, the recording has 1; it read the clock * times, "
                        "the recording has *.\n*",
                        scripted::output()))
        << scripted::output();
}

// A replay listens to the real keyboard for Esc and to the window for its closing, and to nothing
// else. Stopping by hand counts as success: the exit code is 0, and the report says how far the
// flight was the same.
TEST(Recording, EscAtTheKeyboardStopsAReplayAndNoOtherKeyChangesIt) {
    struct Row {
        const char* name;
        std::function<void()> keys;
        int code;
        const char* output;
        size_t frames;
    };
    // In the first row the keys, flags, mouse and buttons fall between frames 10 and 22, and the
    // flight must still run to its 141st frame. The second row also presses a key before Esc, so
    // the key has to be swallowed without ending the replay early.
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
        // A request to stop need not take effect in the very frame that brings it, so up to two
        // more frames are allowed: Esc at 50 may give 50, 51 or 52. For the undisturbed replay,
        // the exact count of 141 is pinned by the output pattern.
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
    // written is tested by its first character, so the empty string means that the row expects no
    // particular file.
    struct Row {
        const char* name;
        void (*inputs)();
        const char* written; // a file the flight must have written, or ""
    };
    static const Row rows[] = {
        {"Shift+K within one poll saves K",
         [] {
             scripted::key_at_frame(2, ' ');
             // The order of these three calls matters, since they share frame 20: Shift goes down,
             // K arrives, Shift goes up. A recorder that kept just the flags left at the end of
             // the poll would see no Shift at all, and the replayed K could not save.
             scripted::flags_at_frame(20, kLeftShift, 0);
             scripted::key_at_frame(20, 'K');
             scripted::flags_at_frame(20, 0, kLeftShift);
             scripted::key_at_frame(50, kKeyEscape);
         },
         "QUORVELT.KIT"},
        {"Shift+K over three frames saves K",
         [] {
             scripted::key_at_frame(2, ' ');
             // The same key as in the row before, spread out: Shift goes down at frame 20, K comes
             // at 21 and Shift goes up at 22. Here the flag is still set when the frame of the key
             // ends.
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
             // Caps Lock is on from frame 10 to frame 40, so the checkpoint at 35 is taken with it
             // set and the one at 70 with it clear. Both values of the keyboard's byte are
             // compared before Esc ends the flight at 80.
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
             // Scroll Lock is not released in this row. The Shift bit is set and cleared beside it
             // at frames 45 and 46, and must come and go without disturbing the lock's bit.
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
        // The flight is put together here from the row's inputs. It has no build_start and no
        // check, and both are null; this test therefore copies the universe's files itself and
        // judges the result by comparing frames and files.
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
            // This guards the comparison of files further down. If K had not saved while
            // recording, a replay that did not save either would match it, and the test would pass
            // without having tried anything.
            ASSERT_EQ(recorded_files.count(row.written), 1u) << "the flight itself did not save";
        }

        TempDir b;
        for (const auto& file : start_files) {
            write_file(file.first, file.second);
        }
        // The replay starts from the files as they were before the recording, so a saved file
        // found here afterwards was written by the replayed key and was not copied over.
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
    // for_show chooses the way of playing: through replay(), as from the command line, or by a
    // direct call of play_attract_flight with a recording already read.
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
    // This directory holds the recording and the starting files for the whole test. The runs
    // themselves take place in directories of their own, so nothing they save can reach the next
    // run.
    TempDir dir;
    const std::string path = checked_in("save_restore");
    const std::map<std::string, std::string> start_files = files_here();
    recording::Recording flight;
    // The recording is read once and handed to the rows played for show. The other rows read it
    // again from its path.
    ASSERT_EQ(recording::read_recording_file(path, &flight), "");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::vector<uint64_t>> runs;
        std::vector<std::map<std::string, std::string>> files;
        // The run without keys comes first and is the measure: runs[0] and files[0] are the replay
        // alone, runs[1] and files[1] the replay with the keys pressed.
        for (const bool with_keys : {false, true}) {
            TempDir here;
            for (const auto& file : start_files) {
                write_file(file.first, file.second);
            }
            FrameHashes frames;
            if (row.for_show) {
                // replay() is not used on this branch, so its preparations are made by hand. The
                // platform is reset first, the keys are scripted next, and only then does the run
                // start.
                scripted::reset();
                scripted::set_frame_limit(0);
                if (with_keys) {
                    row.keys();
                }
                scripted::start_run();
                // The same result is wanted with and without the keys, so a lock key may not
                // change how the flight for show ends.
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
        // Equal lists prove nothing if both are empty or break off at once, so the baseline must
        // have shown a fair number of frames first.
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
    // The error starts as a text that is no success. If the hook never reached frame 100, nothing
    // would be read, and the comparison with the empty string below would fail instead of passing
    // unnoticed.
    std::string error = "not read";
    {
        FrameHashes frames([&](uint32_t frame) {
            // Frame 100 lies between two checkpoints, 70 and 105. The frames from 71 on are not in
            // a whole chunk on disk yet, so the reader must find 70 frames, neither 100 nor a
            // damaged file.
            if (frame == 100) {
                error = recording::read_recording_file("flight.qrf.part", &prefix);
            }
        });
        ASSERT_EQ(record(flight, "flight.qrf"), 0);
    }
    EXPECT_EQ(error, "");
    // A prefix is read without an error and is still marked: complete is false and cut says why.
    // Code that needs a whole flight has to look at these, because the empty error string alone
    // does not tell a prefix from a finished recording.
    EXPECT_FALSE(prefix.complete);
    EXPECT_TRUE(prefix.has_startup);
    EXPECT_EQ(prefix.frames.size(), 70u) << "flushed with the checkpoint of frame 70";
    EXPECT_EQ(prefix.cut, "it ends after frame 70 without its end (the recording was cut off)");
    // Once record() has returned, the name with .part must be gone and the finished file must hold
    // the whole flight, 174 frames, with its end.
    EXPECT_FALSE(fs::exists("flight.qrf.part"));
    recording::Recording whole;
    EXPECT_EQ(recording::read_recording_file("flight.qrf", &whole), "");
    EXPECT_TRUE(whole.complete);
    EXPECT_EQ(whole.frames.size(), 174u);
}

// Files are built that are wrong in one way each, and each must be refused with its own message
// before a frame is shown. Most are a good recording with a small change, or valid pieces put
// together wrongly, so that the reader gets as far as the fault in question.
TEST(Recording, BadRecordingsAreRefused) {
    TempDir dir;
    const std::string good_path = checked_in("harbour");
    const std::vector<uint8_t> good = bytes_of(good_path);
    // Finds where the first chunk ends. The file's header takes 8 bytes; then come the chunk's
    // length as a varint, the n bytes it announces and 4 more that close the chunk. With a varint
    // of 2 bytes and n = 200 the end would be 8 + 2 + 200 + 4 = 214.
    const size_t header_chunk_end = [&] {
        bytecode::ByteReader in(good.data() + 8, good.size() - 8);
        const uint64_t n = in.varint();
        return 8 + in.position() + static_cast<size_t>(n) + 4;
    }();
    // The header chunk of a real recording is kept for reuse. Files that begin with it pass the
    // checks of the header, so that the fault in the records after it is the one reported.
    std::vector<uint8_t> header_chunk(good.begin() + 8, good.begin() + header_chunk_end);

    std::vector<uint8_t> garbage(3000);
    // The seed is fixed, so the garbage is the same in each run and a failure can be repeated. The
    // arithmetic is unsigned and wraps at 32 bits: 7 becomes 3429651764, and bits 16 to 23 of that
    // give the first byte, 108.
    uint32_t seed = 7;
    for (uint8_t& b : garbage) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    std::vector<uint8_t> huge_words = file_start();
    {
        std::vector<uint8_t> payload;
        // The payload is a count of 2^62 with nothing behind it. It must end in the usual message
        // about a damaged header; an attempt to make room for that many words would fail in
        // another way.
        bytecode::put_varint(payload, 1ull << 62);
        const std::vector<uint8_t> c = chunk(record_of(recording::kHeaderRecord, payload));
        huge_words.insert(huge_words.end(), c.begin(), c.end());
    }
    std::vector<uint8_t> huge_polls = file_start();
    {
        huge_polls.insert(huge_polls.end(), header_chunk.begin(), header_chunk.end());
        std::vector<uint8_t> segment{0x01};
        // The two counts are 2^50 and 2^51, since 2ull << 50 is one bit higher than the first.
        // They stand in a segment whose chunk is otherwise well formed, so the reader has to judge
        // the counts themselves.
        bytecode::put_varint(segment, 1ull << 50);
        bytecode::put_varint(segment, 2ull << 50);
        const std::vector<uint8_t> c = chunk(record_of(recording::kStartupRecord, segment));
        huge_polls.insert(huge_polls.end(), c.begin(), c.end());
    }
    std::vector<uint8_t> huge_chunk = file_start();
    // Just a length, 2^40 = 1099511627776, and no contents. It follows the file's header of 8
    // bytes directly, which is why the message speaks of the chunk at byte 8.
    bytecode::put_varint(huge_chunk, 1ull << 40);
    std::vector<uint8_t> wrong_version = good;
    // Byte 4 belongs to the format version. 3 is one above the newest version that can be read,
    // and the 0 below is one under the oldest, so the two files try both ends of the range 1 to 2.
    wrong_version[4] = 3;
    std::vector<uint8_t> version_zero = good;
    version_zero[4] = 0;
    // A position record where version 1 has none, and one of the wrong
    // size in version 2: both after a start-up and a frame.
    auto after_a_frame = [&](uint16_t version, size_t position_bytes) {
        // The file holds the header chunk and one more chunk with a start-up, a frame and a
        // position, in that order. The version and the size of the position are the two things
        // that vary; the position's bytes are zeros.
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
    // Twelve bytes is the right size for a position, so here the version is the one thing wrong.
    // The next file has the right version and one byte too few, so there it is the size.
    std::vector<uint8_t> position_in_version_1 = after_a_frame(1, 12);
    std::vector<uint8_t> short_position = after_a_frame(2, 11);
    std::vector<uint8_t> two_positions = file_start(2);
    {
        two_positions.insert(two_positions.end(), header_chunk.begin(), header_chunk.end());
        std::vector<uint8_t> records = record_of(recording::kStartupRecord, {0});
        // The first position is in order: version 2, 12 bytes, after a frame. The second has no
        // frame of its own, and must be refused as out of place although its size is right.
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
    // The exclusive or turns over a single bit, so the byte is certain to change whatever it held.
    // The damage lies in the middle of the file and is noticed by the check of the chunk around
    // it.
    flipped[good.size() / 2] ^= 0x10;
    std::vector<uint8_t> appended = good;
    appended.push_back(0);
    std::vector<uint8_t> frames_first = file_start();
    {
        frames_first.insert(frames_first.end(), header_chunk.begin(), header_chunk.end());
        // The chunk and the frame record are well formed, and the fault is one of order: a frame
        // may not come before the start-up record.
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
    // The wording separates the kinds of fault: not a recording, a version that can't be read, a
    // cut, a chunk whose length or check is wrong, and a record that is wrong inside a sound
    // chunk. None of the rows gives --force; the one cut in mid-flight is offered it in its
    // message, because it has frames to replay.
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
        // A refused recording must also leave the tap as it was, passing real input through.
        // Otherwise a later run in the same process would be cut off from its input.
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
    // Three quarters of the file reach well past the header and the first frames, so the cut
    // leaves something to replay but not the end.
    write_bytes("cut.qrf", std::vector<uint8_t>(good.begin(), good.begin() + good.size() * 3 / 4));
    recording::Recording cut;
    // Reading a cut file succeeds. It is the replay that refuses it unless --force is given, going
    // by complete.
    ASSERT_EQ(recording::read_recording_file("cut.qrf", &cut), "");
    ASSERT_FALSE(cut.complete);
    FrameHashes frames;
    // The exit code is 0 although the recording has no end: a cut is not a desync, and the frames
    // that are there must still match.
    EXPECT_EQ(replay("cut.qrf", {"--force", "--fast"}), 0);
    EXPECT_TRUE(matches("cut.qrf: it ends after frame * without its end (the recording was cut "
                        "off); --force: replaying the * frames it holds.\n*\nReplay of cut.qrf: "
                        "the same flight as far as the recording goes (*).\n",
                        scripted::output()))
        << scripted::output();
    // The replay shows as many frames as the reader found in the cut file; it neither drops the
    // last one nor flies on without recorded input.
    EXPECT_EQ(frames.hashes.size(), cut.frames.size());
}

// A run can fail before its first frame, and a recording of it is still written. The rows bring
// about two such failures; the run must keep its own message and its exit code 1, with a note
// after it that the file holds no flight.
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
        // The file is well formed here, yet it is refused with the code for a bad recording, as
        // there is nothing to show. The exit code 1 in the message is the one the recorded run
        // ended with.
        EXPECT_EQ(replay("never.qrf"), kExitBadRecording);
        EXPECT_EQ(scripted::output(), "Can't replay never.qrf: the recorded run ended before its "
                                      "first frame (exit code 1), so it holds no flight.\n");
    }
}

// --timedemo adds a line of its own before the usual report. The number of frames is fixed by the
// recording; the seconds and the rate are left open in the pattern. The comparison with the
// recording still takes place.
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
    // The time must be taken before the second replay. The fast one is expected to end at 0, which
    // it can do only if each replay starts the virtual clock afresh.
    const uint64_t paced = scripted::now_ms();
    EXPECT_EQ(replay(path, {"--fast"}), 0);
    const uint64_t fast = scripted::now_ms();
    EXPECT_EQ(fast, 0u);
    // 141 frames half a tick apart.
    EXPECT_GE(paced, 141u * 27u);
    // Half a tick lies between 27 and 28 ms, so 141 frames take from 3807 to 3948 ms. The upper
    // bound adds 2000 ms for waiting outside the frames, which makes it 5948.
    EXPECT_LE(paced, 141u * 28u + 2000u);
}

// The recordings in tests/data/recordings replay to the end on the states
// pinned here. A change of behaviour shows as a desync report; a change
// meant to alter these flights makes them again (see the README).
TEST(Recording, TheCheckedInRecordingsEndOnTheirPinnedStates) {
    // state is the final state as a number; it is compared both with what the file says and with
    // what the replay prints.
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
    // The table must have as many rows as there are flights, so a flight added without its pinned
    // state fails here rather than going untested.
    ASSERT_EQ(std::size(rows), flights::all().size());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string path = checked_in(row.name);
        recording::Recording r;
        ASSERT_EQ(recording::read_recording_file(path, &r), "");
        EXPECT_EQ(r.frames.size(), row.frames);
        // This reads the state stored in the file, while the replay below works it out anew. If
        // this line fails, the recording itself was changed; if the replay fails, the program
        // behaves differently.
        EXPECT_EQ(r.final_checkpoint.state, row.state);
        EXPECT_EQ(replay(path, {"--fast"}), 0) << scripted::output();
        // Sixteen hexadecimal digits and the closing zero byte. The padding in the format is
        // needed: the state of bomb begins with 0a, and without it the text would be one digit
        // short of the report's.
        char state[17];
        std::snprintf(state, sizeof state, "%016llx", static_cast<unsigned long long>(row.state));
        EXPECT_TRUE(matches("*\nReplay of */flight.qrf: the same flight, " +
                                std::to_string(row.frames) + " frames, *; final state " + state +
                                ", final image *.\n",
                            scripted::output()))
            << scripted::output();
        // The flight's check looks at the replay's own directory, which is still the current one,
        // so it tells whether the replayed flight did its work there.
        EXPECT_EQ(flight_named(row.name).check(), "");
        // A typical flight costs well within 64 bytes a frame, header and
        // checkpoints included.
        EXPECT_LT(r.bytes.size(), 64 * row.frames);
    }
}

// ---------------------------------------------------------------------------
// Where a recording may be written and what may be replayed
// ---------------------------------------------------------------------------

// A recording never replaces a file the program reads, never writes through
// a link under its .part name, and never goes where a file can't: each is
// refused before the flight with the reason, and nothing is touched.
TEST(Recording, ARecordingGoesOnlyWhereItMayBeWritten) {
    // before puts an obstacle in the way, such as a link or a directory; the first two rows need
    // none, as the name alone is enough to be refused.
    struct Row {
        const char* name;
        const char* path;
        void (*before)();
        const char* output;
    };
    // quorvelt.ait is refused for its name though it is written in small letters, so the
    // comparison with the program's files must not depend on case. For f.qrf the obstacle can lie
    // at the name itself or at the name with .part, and both places are looked at.
    const Row rows[] = {
        {"the definitions", "PIXELS.DEF", [] {},
         "Can't record: PIXELS.DEF is a file the program reads; a recording never replaces "
         "it.\n"},
        {"a situation in other case", "quorvelt.ait", [] {},
         "Can't record: quorvelt.ait is a file the program reads; a recording never replaces "
         "it.\n"},
        {"a link at the part name", "f.qrf",
         [] { ASSERT_EQ(symlink("victim", "f.qrf.part"), 0); },
         "Can't record: f.qrf.part is a symbolic link; it was left alone.\n"},
        {"a directory at the name", "f.qrf", [] { ASSERT_EQ(mkdir("f.qrf", 0755), 0); },
         "Can't record: f.qrf is a directory, not a file.\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UniverseDir dir;
        // The link in the third row points to this file. If the recorder wrote through the link,
        // the contents would change, and the comparison after the run would show it.
        write_file("victim", "victim");
        const std::string definitions = read_file("PIXELS.DEF");
        row.before();
        scripted::reset();
        Options options;
        options.action = Options::Action::kRecord;
        options.recording = row.path;
        options.words = {"3", "pixels", "2", "objects"};
        EXPECT_EQ(run_options(options), kExitRecordingNotWritten);
        // The output is compared whole. A flight that had begun would have added text of its own,
        // so equality also shows that the refusal came first.
        EXPECT_EQ(scripted::output(), row.output);
        EXPECT_EQ(read_file("victim"), "victim");
        EXPECT_EQ(read_file("PIXELS.DEF"), definitions);
        // On a file system that tells case apart, quorvelt.ait would be a new file. It must not
        // appear, not even empty, after the refusal.
        EXPECT_FALSE(testing_support::file_exists("quorvelt.ait"));
    }
}

// What is not a regular file is refused at once by its kind: a named pipe
// given to --play is never opened so as to wait for a writer.
TEST(Recording, WhatIsNotAFileIsNotReplayed) {
    struct Row {
        const char* name;
        void (*make)();
        const char* output;
    };
    // A link is judged by what it leads to, so the second row speaks of a character device and not
    // of a link. /dev/zero has no end, and reading it to the end like a file would not finish.
    const Row rows[] = {
        {"a named pipe", [] { ASSERT_EQ(mkfifo("f.qrf", 0644), 0); },
         "Can't replay f.qrf: it is a named pipe, not a file.\n"},
        {"a link to /dev/zero", [] { ASSERT_EQ(symlink("/dev/zero", "f.qrf"), 0); },
         "Can't replay f.qrf: it is a character device, not a file.\n"},
        {"a directory", [] { ASSERT_EQ(mkdir("f.qrf", 0755), 0); },
         "Can't replay f.qrf: it is a directory, not a file.\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        row.make();
        EXPECT_EQ(replay("f.qrf"), kExitBadRecording);
        EXPECT_EQ(scripted::output(), row.output);
    }
}
