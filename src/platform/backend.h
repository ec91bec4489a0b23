// The backend contract: everything the program needs from the machine it
// runs on, and the keyboard's sink, the one entry by which a backend hands
// keystrokes and keyboard changes to the program. This header is all a new
// backend's author has to read.
//
// Each backend implements every backend_* function once and is chosen at
// link time: platform_sdl*.cpp (the desktop program, the only files that
// speak SDL; platform_sdl.h), platform_web.cpp (the web page, the only file
// that speaks to the browser) and platform_scripted.cpp (tests, benchmarks,
// headless tools).
// The program itself reaches the input side (events, mouse, clock, sleep,
// the text-mode key, free memory, the lock states) only through the tap
// (platform/tap.h), which can record and replay it; images, the window and
// text output go straight to the backend.
#pragma once

#include "platform/keyboard.h"

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Backend contract
// ---------------------------------------------------------------------------

// Called by set_graphics_mode: opens (or shows) the window for the 320 x 200
// image. Called again after backend_close_window, it reopens it.
void backend_open_window();

// Called by set_text_mode: closes the window; messages go to standard output.
void backend_close_window();

// Shows a 320 x 200 image of palette indices with a palette of 256 entries of
// three 6-bit components (768 bytes). `is_frame` is true for present_frame
// (the scripted backend counts frames by these), false for fades and other
// updates of the visible image.
void backend_show(const uint8_t* image, const uint8_t* palette, bool is_frame);

// Collects pending input events: keystrokes go to platform_push_keystroke,
// Shift and lock keys to platform_change_key_flags, mouse motion and buttons are
// kept for backend_read_mouse. Returns true when the user asked to quit
// (window closed, SIGINT, SIGTERM, SIGHUP).
bool backend_poll_events();

// Motion counted since the previous call (dx right, dy toward the user) and
// the buttons down now (1 left, 2 right, 4 middle), together with any button
// that was pressed and released again since the previous call, so that a
// short click is never lost between two reads. Resets the motion.
void backend_read_mouse(int32_t* dx, int32_t* dy, uint8_t* buttons);

// The mouse wheel's steps since the previous call, away from the user
// positive (0 where there is no wheel). Read by the definition viewer
// only: a flight never reads it, so it is never recorded.
int32_t backend_read_wheel();

// A monotonic clock in nanoseconds.
uint64_t backend_clock_ns();

// Sleeps for about `ns` nanoseconds (the scripted clock just advances).
void backend_sleep_ns(uint64_t ns);

// Writes text to standard output (the scripted backend captures it).
void backend_write_text(const char* text, size_t length);

// In text mode: reads one key from the terminal when standard input is a
// terminal and returns its code; returns 0 at once otherwise.
int backend_text_read_key();

// Free memory available to the program, in bytes.
uint64_t backend_free_memory();

// Path of the program's own executable file, or nullptr.
const char* backend_own_file();

// The lock states of the desktop when the program starts, as keyboard_flags()
// bits (kScrollLock, kNumLock, kCapsLock). Called by reset_platform_state.
uint8_t backend_lock_flags();

// ---------------------------------------------------------------------------
// Core side, called by the backends: the keyboard's sink
// ---------------------------------------------------------------------------
//
// Everything a backend learns from the keyboard (and from what stands in
// for it: a controller, a bound key, a click during a replay) goes through
// these two, and nowhere else: the tap (platform/tap.h) passes it to the key
// ring, records it as well, or drops it during a replay. A backend calls
// them from backend_poll_events, so that each change belongs to a poll; a
// backend whose events come at other times (the browser's) queues them and
// hands them in at its next poll.

// One BIOS keystroke: `character` is the character code, or 0 for an
// extended key whose scan code is `scan`. When the buffer is full the
// keystroke is dropped, as a full keyboard buffer does. The keystroke keeps
// the keyboard status byte as it is at this call, so a backend changes the
// Shift bits before it pushes the keys typed with them.
void platform_push_keystroke(uint8_t character, uint8_t scan);

// True while a keystroke waits in the key buffer, unread.
bool platform_keystroke_waiting();

// A change of the keyboard status byte by a key (Shift down or up, a lock
// key, a focus loss letting the Shift keys go; platform/keyboard.h).
void platform_change_key_flags(const KeyFlagChange& change);

// Keystrokes the buffer holds at most.
constexpr int kKeyBufferSize = 64;
