// The scripted backend: a virtual clock, an input script and captured
// output, for tests, benchmarks and headless runs.
//
// The virtual clock starts at 0 and advances only when the program sleeps
// (backend_sleep_ns), and by the frame cost for every presented frame when
// one is set; so every wait ends at once and every run is repeatable.
//
// Inputs fire at the first poll of the input (key_ready, read_key,
// read_mouse, the waits and the fade all poll) at which their frame has been
// presented or their time has come. A program that polls on and on without
// presenting a frame (waiting for a key, or for the buttons to be released)
// would never see a later frame come; after kStallPolls such polls the next
// input of the script fires early, and with the script used up the run ends
// as if the window had been closed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace scripted {

// One scripted input. It fires when the count of presented frames reaches
// `frame` (when frame >= 0) or when the virtual clock reaches `time_ms`
// (when frame < 0), at the next poll of the input.
struct Input {
    enum Kind {
        kKey,       // a keystroke: character (0 for extended keys) and scan
        kMouseMove, // relative motion dx, dy
        kButtons,   // buttons now down (bits 1 left, 2 right, 4 middle)
        kFlags,     // the keyboard status byte becomes (byte & ~clear) | set
        kQuit,      // the window is closed
        kWheel,     // dy steps of the mouse wheel, away from the user positive
    };
    Kind kind;
    int frame = -1;
    uint64_t time_ms = 0;
    uint8_t character = 0;
    uint8_t scan = 0;
    int32_t dx = 0, dy = 0;
    uint8_t buttons = 0;
    uint8_t flags_set = 0, flags_clear = 0;
};

// Polls without a presented frame after which the script moves on by itself.
constexpr int kStallPolls = 50000;
// The frame limit after reset(): a run that never ends stops here.
constexpr int kDefaultFrameLimit = 20000;

// Clears the script, the clock (back to 0), the captures and the settings.
void reset();

void add_input(const Input& input);
// Conveniences, all at presented-frame number `frame` (0: the first poll).
// A keystroke as the keyboard buffer holds it: a character code, or 0 and
// the scan code of an extended key. Shift and lock states are set apart
// with flags_at_frame.
void key_at_frame(int frame, uint8_t character, uint8_t scan = 0);
// One keystroke per character, all at once.
void keys_at_frame(int frame, const std::string& characters);
void flags_at_frame(int frame, uint8_t set, uint8_t clear);
void mouse_at_frame(int frame, int32_t dx, int32_t dy);
void buttons_at_frame(int frame, uint8_t buttons);
void wheel_at_frame(int frame, int32_t steps);
void quit_at_frame(int frame);
// A keystroke when the virtual clock reaches `time_ms`, whatever the frame.
void key_at_ms(uint64_t time_ms, uint8_t character, uint8_t scan = 0);

// Settings.
void set_frame_cost_ms(double ms);          // virtual time added per presented frame
void set_free_memory(uint64_t bytes);       // what backend_free_memory reports
void set_own_file(const std::string& path); // what backend_own_file reports ("" = none)
void set_lock_flags(uint8_t flags);         // the desktop's lock states at start
void set_echo(bool echo);                   // also write captured text to stdout
// Frames to keep a copy of (by presented-frame number, 1 = first frame).
void capture_frame(int frame);
// Called with every presented frame as it is shown (its number, image and
// palette), so that a long run can write frames away instead of keeping
// them; an empty function stops it.
using FrameObserver = std::function<void(int frame, const uint8_t* image, const uint8_t* palette)>;
void observe_frames(FrameObserver observer);
// End the run (as the window being closed) once this many frames were
// presented; 0 = never. A guard against scripts that never press Esc.
void set_frame_limit(int frames);

// Observations.
int frames_presented();
uint64_t now_ms();
double now_ms_exact();
const std::string& output();   // everything written to stdout
const uint8_t* last_image();   // last image shown (64000 bytes)
const uint8_t* last_palette(); // palette of the last image shown (768)
int shows();                   // images shown, frames and others
bool window_open();
int window_opens();
// Copies kept by capture_frame: image and palette of that frame, or empty.
std::vector<uint8_t> captured_image(int frame);
std::vector<uint8_t> captured_palette(int frame);
uint64_t total_sleep_ns();
int sleep_count(); // how many times the program slept
// Inputs of the script that have not fired yet.
int inputs_pending();
// Inputs the script holds: those pending, and those that fired and are kept
// for the next start_run or not let go yet.
int inputs_held();

// Starts a run afresh: clock at 0, no frames, captures and output cleared,
// every input of the script pending again; script and settings are kept,
// and from now on inputs that fire stay in the script for the next
// start_run (after reset() alone they are dropped once they fire).
// harness::run_program calls it before it runs the program.
void start_run();

} // namespace scripted
