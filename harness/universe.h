// The sample universe, and a universe started on the scripted platform and
// run frame by frame.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace harness {

// The built sample universe (PIXELS.DEF and its panoramas): the directory
// $QUORVELT_UNIVERSE names, else <build>/universe, where the build's
// 'universe' target makes it.
std::string sample_universe_dir();

// Copies every file of `dir` into the current directory and returns their
// names. Throws std::runtime_error when `dir` holds no PIXELS.DEF (the
// 'universe' target was not built) or a file cannot be copied.
std::set<std::string> copy_universe(const std::string& dir = sample_universe_dir());

// How start_universe drives start-up.
struct StartOptions {
    // The run ends (as a closed window) after this many frames; 0 = never.
    int frame_limit = 0;
    // Keystrokes given at presented frame `title_keys_frame`: the first one
    // ends the title screen. A file with the most sections there may be also
    // waits for a key after each of its two counts.
    std::string title_keys = " ";
    int title_keys_frame = 1;
};

// Starts a new universe of the PIXELS.DEF in the current directory with
// these command-line words: a fresh script (scripted::reset), fresh program
// state, start-up, enter_main_loop. Returns -1 when the first frame is
// ready to run, else the exit code that start-up ended the program with.
int start_universe(const std::vector<std::string>& words, const StartOptions& options = {});
// The same with the words "<pixels> pixels <objects> objects".
int start_new_universe(int pixels, int objects, const StartOptions& options = {});

// Puts the craft at rest at a point: no motion, no thrust, no turning, nose
// level and looking along +z, the look counters at 0.
void rest_at(double x, double y, double z);
// The same 300 units before and 116 above the docking point of pixel p,
// where the craft docks when asked.
void rest_before_docking_point(int p);

// What ended a run of frames, if anything.
struct FrameEnd {
    bool esc = false;   // a frame read Esc
    int exit_code = -1; // the program ended with this code (-1: it did not)

    bool ended() const {
        return esc || exit_code >= 0;
    }
    // "the frame read Esc", or "the program ended with code N:" and the last
    // `output_tail` bytes of the program's output.
    std::string what(size_t output_tail = 200) const;
};

// Runs up to `frames` frames of the main loop; stops after the first one
// that reads Esc or ends the program.
FrameEnd run_frames(int frames);

} // namespace harness
