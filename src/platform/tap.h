// The tap: the one way by which the program takes anything from the input
// side of the backend (platform/backend.h): events and keystrokes, the
// mouse, the clock, sleeping, the text-mode key, free memory, the length of
// the program's own file and the lock states at start. platform.cpp, the
// frame pacing and start-up call these in place of the backend_* functions;
// showing images, the window and text output still go to the backend.
//
// The tap runs in one of three modes:
// - pass-through (the default): every call is the backend's, unchanged;
// - record: every call is the backend's, and what it gave is appended to the
//   segment under way (tap::take_segment hands it over and starts the next);
// - replay: every call is answered from the segment loaded last
//   (tap::load_segment). The real backend is still polled, now and then, but
//   only to see Esc or a closed window, which stop the replay; its keystrokes
//   and keyboard changes never reach the key ring and its mouse is never
//   read.
//
// The tap is also the keyboard's one sink (backend.h): the keystrokes and
// the changes of the keyboard status byte that a backend hands in pass to
// the key ring (platform/key_ring.h), are noted with the poll under way
// while recording, and are dropped during a replay (Esc, or any key for a
// flight played for show, stops it), whose recorded keystrokes and byte go
// into the ring straight.
//
// While recording, a clock reading taken less than kClockHoldNs (about a
// millisecond) after the one before, with no sleep in between, is given as
// that one again: the many readings within one frame (the origin burst
// reads the clock at every spoke) then cost nothing in the recording,
// however slow the machine. The program's drawing uses the clock only in
// ticks of 55 ms, and a frame's pacing sleeps to a time fixed in advance,
// so a reading held that long changes no frame. Readings after a sleep,
// and so every wait and every frame start, are exact.
//
// The tap's mode is not program state: reset_program_state leaves it alone,
// since the lock states it reads must already be recorded or replayed. Whoever
// starts a recording or a replay puts the tap back with tap::stop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/tap_format.h"

// ---------------------------------------------------------------------------
// The program's side: one function for each input call of the backend
// ---------------------------------------------------------------------------

bool tap_poll_events();
void tap_read_mouse(int32_t* dx, int32_t* dy, uint8_t* buttons);
uint64_t tap_clock_ns();
void tap_sleep_ns(uint64_t ns);
int tap_text_read_key();
uint64_t tap_free_memory();
// Length in bytes of the program's own file (backend_own_file), 0 when there
// is none or it can't be measured.
long tap_own_file_length();
uint8_t tap_lock_flags();

namespace tap {

constexpr uint64_t kClockHoldNs = uint64_t{1} << 20;


// ---------------------------------------------------------------------------
// The modes
// ---------------------------------------------------------------------------

enum class Mode : uint8_t { kPassThrough, kRecord, kReplay };
Mode mode();

// Record from now on, into an empty first segment.
void start_recording();
// Record mode: appends the coding of the segment under way to `out` and
// starts the next one.
void take_segment(std::vector<uint8_t>* out);

// Replay from now on. `paced`: a clock reading is given no earlier than the
// recorded time since the first one has passed on the real clock, so that
// the flight goes at its recorded pace; else as fast as the program runs.
// `any_key_stops`: every key typed at the real keyboard stops the replay,
// not only Esc (a flight played for show behind the title).
void start_replay(bool paced, bool any_key_stops = false);
// Replay mode: decodes the next segment of the recording and answers from it
// from now on. Returns "" or what is wrong with the bytes (nothing changes
// then).
std::string load_segment(const uint8_t* data, size_t size);
// Replay mode: the segment loaded is the recording's last; once the program
// asks for more, the next poll tells it to quit.
void set_last_segment();

// What the program asked of the loaded segment that it did not hold, or left
// of it unasked, as "" or a sentence ("it polled the input 5 times, the
// recording has 4"). Asked before the next load_segment.
std::string segment_mismatch();
// Esc was typed, or the window closed, during the replay.
bool stop_requested();
// The window was closed (or the program told to end) during the replay.
bool window_closed();
// The program asked for more than the recording holds.
bool ran_out();

// Back to pass-through; whatever was under way is dropped.
void stop();

} // namespace tap
