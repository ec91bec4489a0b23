// Flight recordings: a run recorded as it goes (everything it took from
// outside, through the tap of platform/tap.h, with checksums of the state),
// replayed exactly, and the report of the first frame where a replay departs
// from its recording and which part of the state differs first.
//
// Frames are counted from the first frame of the main loop (1); the title
// screen and the fades before it belong to the start-up.
//
// The flight under way (recording or replaying) is not program state:
// run_flight resets the program itself and keeps the flight, like the
// player's session (platform/session.h), across that reset.
#pragma once

#include "app/program/options.h"
#include "app/recordings/recording_format.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The flight's hooks into the main loop (flight_hooks, main_loop.h): at the
// end of enter_main_loop, and at the end of every frame of run_frame (after
// the pacing). install_flight_hooks puts them in place; run_flight,
// begin_recording and play_attract_flight call it, and so must whoever runs
// program_main under a recording or a replay of their own.
void flight_startup_done();
void flight_frame_done();
void install_flight_hooks();

// Runs the program on the linked backend as `options` say: as usual
// (kRun), recording into options.recording, or replaying it. Resets the
// program state first, prints its own messages through out_printf and
// returns the exit code (options.h lists those of a replay). kHelp and
// kError are the caller's to handle.
int run_flight(const Options& options);

// Called with every frame of the flight (1 = the first of the main loop) as
// presented, with its image and palette, during run_flight in every mode;
// the headless runner writes its shots from here. An empty function stops.
using FrameObserver =
    std::function<void(uint32_t frame, const uint8_t* image, const uint8_t* palette)>;
void set_frame_observer(FrameObserver observer);

// Records the run under way from now on into `path` (what run_flight does
// before its run; benchmarks call it in the middle of one). Returns "" or
// why the file can't be written. end_recording completes the file with the
// end of the run and returns "" or why it could not be written.
std::string begin_recording(const std::string& path, const std::vector<std::string>& words);
std::string end_recording(int exit_code);

// The desktop's attract flight: a recording played for show behind the
// title. attract_flight_problem says why `r` can't be played here ("" when
// it can): it must hold a flight, and PIXELS.DEF and the panoramas here must
// be those it was recorded with (other files, saves and notes, may differ:
// nothing is checked or reported). play_attract_flight then plays it at its
// recorded pace in a fresh program, in the open window, writing no file,
// until its end or until a key is typed, and returns true when the window
// was closed meanwhile (the program should end).
std::string attract_flight_problem(const recording::Recording& r);
bool play_attract_flight(const recording::Recording& r);

// The hashes of the state and of the presented frame now.
recording::Checkpoint take_checkpoint(uint32_t frame);
// The files of the current directory a run may read (PIXELS.DEF, situation
// files, panoramas and notes), in order of their names in capitals, with
// their sizes and hashes.
std::vector<recording::InputFile> input_files();
// How the files here differ from `recorded`, one line each, PIXELS.DEF
// first; empty when they are the same.
std::vector<std::string> compare_input_files(const std::vector<recording::InputFile>& recorded);
