// The program's screen, keyboard, mouse and clock, written once over the
// backend contract (platform/backend.h), the same for every backend:
// set_graphics_mode, present_frame, read_key, read_mouse, clock_ticks,
// fade_until_input, ...
#pragma once

#include "platform/keyboard.h"

#include <cstddef>
#include <cstdint>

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

// The look counters hold the view angles in fifths of a degree, 0..1799.
constexpr int kLookWrap = 1800;
// A look counter (or any count of fifths of a degree) brought into
// 0..kLookWrap - 1.
inline int16_t wrap_look(int value) {
    value %= kLookWrap;
    if (value < 0) {
        value += kLookWrap;
    }
    return static_cast<int16_t>(value);
}

// The keyboard status byte as start-up found it; leaving graphics and
// quitting put it back.
extern uint8_t start_keyboard_flags;

// True while the display is in graphics mode.
extern bool graphics_mode_on;

// Builds row_offsets (entry y = y * 320).
void build_row_offsets();

// Opens the window, clears screen_image to 0 and shows it.
void set_graphics_mode();
// Closes the window; from now on only standard output is seen. While the
// session holds the window (user_session.window_held, platform/session.h)
// the window stays open instead, for the next start of the program in the
// same window. It lets go of a hold on the start-up's text
// (user_session.startup_text_held): what is said in text mode is seen.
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
// keyboard_flags() as they were when the keystroke that read_key last took
// from the buffer came in (for a key read from the terminal: when it was
// read). The commands of a Shift + letter look at these, so that a quick
// tap whose Shift is up again before the frame reads the key still counts.
uint8_t last_key_flags();
// Discards every waiting keystroke.
void flush_keys();
// Motion since the last read into mouse_dx / mouse_dy, added to look_x /
// look_y (16-bit wrap); mouse_buttons set only when a button is down.
void read_mouse();
// The mouse wheel's steps since the last call, away from the user positive
// (the definition viewer's zoom; not seen by a flight, nor recorded).
int32_t read_wheel();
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
