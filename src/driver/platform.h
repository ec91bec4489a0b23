// The screen, keyboard, mouse and clock.
//
// Two layers live here. The backend contract (backend_*) is implemented once
// by platform_sdl.cpp (the program) and once by platform_scripted.cpp (tests,
// benchmarks, headless tools); the backend is chosen at link time. Over it,
// platform.cpp builds the program's own operations (set_graphics_mode,
// present_frame, read_key, read_mouse, clock_ticks, fade_until_input, ...),
// the same for both backends.
#pragma once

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
// shift and lock keys change keyboard_flags, mouse motion and buttons are
// kept for backend_read_mouse. Returns true when the user asked to quit
// (window closed, SIGINT, SIGTERM).
bool backend_poll_events();

// Motion counted since the previous call (dx right, dy toward the user) and
// the buttons down now (1 left, 2 right, 4 middle), together with any button
// that was pressed and released again since the previous call, so that a
// short click is never lost between two reads. Resets the motion.
void backend_read_mouse(int32_t* dx, int32_t* dy, uint8_t* buttons);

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

// The lock states of the desktop when the program starts, as keyboard_flags
// bits (kScrollLock, kNumLock, kCapsLock). Called by reset_platform_state.
uint8_t backend_lock_flags();

// ---------------------------------------------------------------------------
// Core side, called by the backends
// ---------------------------------------------------------------------------

// Appends one BIOS keystroke to the key buffer: `character` is the character
// code, or 0 for an extended key whose scan code is `scan`. When the buffer
// is full the keystroke is dropped, as a full keyboard buffer does.
void platform_push_keystroke(uint8_t character, uint8_t scan);

// Keystrokes the buffer holds at most.
constexpr int kKeyBufferSize = 64;

// ---------------------------------------------------------------------------
// The program's screen, keyboard, mouse and clock
// ---------------------------------------------------------------------------

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kImageBytes = 64000;

struct FrameBuffer {
    uint8_t offscreen_image[65535];    // first 64000 bytes: the frame being drawn
    uint8_t screen_image[kImageBytes]; // the visible image
    uint8_t* draw_target;              // what all drawing adds into
};
extern FrameBuffer frame;
extern uint16_t row_offsets[kScreenHeight];

struct MouseState {
    int16_t mouse_dx;
    int16_t mouse_dy;
    int16_t look_x;
    int16_t look_y;
    int16_t mouse_buttons;
};
extern MouseState mouse;

// Bit 0 right Shift, bit 1 left Shift, bit 4 Scroll Lock, bit 5 Num Lock,
// bit 6 Caps Lock.
extern uint8_t keyboard_flags;
constexpr uint8_t kRightShift = 0x01;
constexpr uint8_t kLeftShift = 0x02;
constexpr uint8_t kScrollLock = 0x10;
constexpr uint8_t kNumLock = 0x20;
constexpr uint8_t kCapsLock = 0x40;

// True while the display is in graphics mode.
extern bool graphics_mode_on;

// Builds row_offsets (entry y = y * 320).
void build_row_offsets();

// Opens the window, clears screen_image to 0 and shows it.
void set_graphics_mode();
// Closes the window; from now on only standard output is seen.
void set_text_mode();
// Copies draw_target to screen_image and, in graphics mode, shows it as a
// new frame.
void present_frame();
// Sets all 64000 bytes of draw_target to value.
void fill_frame(uint8_t value);
// Shows screen_image again with current_palette (not a new frame) when
// either differs from what was shown last. Used after the palette changed or
// after drawing straight onto the screen.
void show_screen();
// True when a keystroke is waiting; consumes nothing.
bool key_ready();
// Waits for a keystroke and consumes one byte of it: the character code, or
// 0 and then (next call) the scan code of an extended key. In text mode it
// reads a key from the terminal (backend_text_read_key) when none is
// buffered.
uint8_t read_key();
// Discards every waiting keystroke.
void flush_keys();
// Motion since the last read into mouse_dx / mouse_dy, added to look_x /
// look_y (16-bit wrap); mouse_buttons set only when a button is down.
void read_mouse();
// Low 16 bits of the count of clock ticks (1193182 / 65536 per second).
uint16_t clock_ticks();
// Waits (sleeping, input still polled) until clock_ticks() differs from
// `tick`; the visible image, as it is now, stays shown meanwhile.
void wait_tick_change(uint16_t tick);
// Darkens the visible image pass by pass until a key, a button or near
// darkness. Each pass is shown and takes about kFadePassNs.
void fade_until_input();
constexpr uint64_t kFadePassNs = 4000000;
// If fade: fade_until_input. Then set_text_mode and restore the keyboard
// status byte of start-up.
void leave_graphics(bool fade);

// The 768-byte palette the display shows (6-bit components), kept by
// load_palette.
extern uint8_t current_palette[768];

// Resets this module's state (part of reset_program_state).
void reset_platform_state();

// Converts a nanosecond count of the monotonic clock into clock ticks
// (exact, 128-bit arithmetic).
uint64_t ticks_from_ns(uint64_t ns);
// The first nanosecond count at which ticks_from_ns reaches `ticks`.
uint64_t ns_from_ticks(uint64_t ticks);
