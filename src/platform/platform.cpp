// The program's screen, keyboard, mouse and clock, written once over the
// backend contract of platform.h.
#include "platform/platform.h"
#include "platform/backend.h"
#include "platform/key_ring.h"
#include "platform/session.h"
#include "platform/tap.h"

#include "base/exit.h"

#include <cstring>

FrameBuffer frame{{}, {}, frame.offscreen_image};
uint16_t row_offsets[kScreenHeight];
MouseState mouse;
uint8_t start_keyboard_flags;
bool graphics_mode_on;
uint8_t current_palette[768];

namespace {

// Bookkeeping of what the display shows, so that a wait can show the screen
// again only when something changed on it.
struct ShownImage {
    uint8_t image[kImageBytes];
    uint8_t palette[768];
    bool valid;
};

ShownImage shown;
// Mouse reads since the last sleep or show. A caller that spins on the
// mouse (waiting for the buttons to be released) gets a short sleep per
// read from kSpinReads on, so that the wait neither burns the processor nor
// stops the clock.
int reads_since_rest;

constexpr int kSpinReads = 8;
constexpr uint64_t kSpinSleepNs = 1000000;
// read_key looks at the input this often while it waits for a key.
constexpr uint64_t kKeyWaitNs = 1000000;
// The fade stops once fewer screen bytes than this were still lit.
constexpr int kFadeDarkCount = 100;

// The motion counters of the mouse are 16 bits wide and wrap.
int16_t wrap16(int32_t value) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value)));
}

void rest(uint64_t ns) {
    reads_since_rest = 0;
    tap_sleep_ns(ns);
}

void show(bool is_frame) {
    if (!graphics_mode_on) {
        return;
    }
    reads_since_rest = 0;
    std::memcpy(shown.image, frame.screen_image, kImageBytes);
    std::memcpy(shown.palette, current_palette, sizeof shown.palette);
    shown.valid = true;
    backend_show(frame.screen_image, current_palette, is_frame);
}

void show_if_changed() {
    if (!shown.valid || std::memcmp(shown.palette, current_palette, sizeof shown.palette) != 0 ||
        std::memcmp(shown.image, frame.screen_image, kImageBytes) != 0) {
        show(false);
    }
}

// A request to quit (window closed, SIGINT, SIGTERM, SIGHUP) ends the program as Esc
// does, only without the fade that would wait for a key.
[[noreturn]] void quit_program() {
    set_text_mode();
    set_keyboard_flags(start_keyboard_flags);
    end_program(0);
}

void poll_input() {
    if (tap_poll_events()) {
        quit_program();
    }
}

} // namespace

void build_row_offsets() {
    for (int y = 0; y < kScreenHeight; ++y) {
        row_offsets[y] = static_cast<uint16_t>(y * kScreenWidth);
    }
}

void set_graphics_mode() {
    backend_open_window();
    graphics_mode_on = true;
    std::memset(frame.screen_image, 0, kImageBytes);
    // A fresh mode starts dark until the program loads its palette.
    std::memset(current_palette, 0, sizeof current_palette);
    show(false);
}

void set_text_mode() {
    // Whatever the program says in text mode is for the player.
    user_session.startup_text_held = false;
    if (!user_session.window_held) {
        backend_close_window();
    }
    graphics_mode_on = false;
    shown.valid = false;
}

void present_frame() {
    // During the bomb flash the drawing goes straight to the screen.
    if (frame.draw_target != frame.screen_image) {
        std::memcpy(frame.screen_image, frame.draw_target, kImageBytes);
    }
    show(true);
}

void fill_frame(uint8_t value) {
    std::memset(frame.draw_target, value, kImageBytes);
}

void show_screen() {
    // A palette loaded again unchanged over an unchanged screen (inside the
    // origin zone, at every frame between two steps of the tint) shows
    // nothing new.
    show_if_changed();
}

bool key_ready() {
    poll_input();
    return key_ring_waiting();
}

uint8_t read_key() {
    if (key_ring_scan_pending()) {
        return key_ring_take_byte();
    }
    poll_input();
    if (!graphics_mode_on) {
        // No window to type into: the terminal gives the key, or nothing.
        if (!key_ring_waiting()) {
            const int key = tap_text_read_key();
            key_ring_note_last_flags(keyboard_flags());
            // Ctrl+C at the terminal ends the program here, not later.
            poll_input();
            return static_cast<uint8_t>(key);
        }
        return key_ring_take_byte();
    }
    while (!key_ring_waiting()) {
        rest(kKeyWaitNs);
        poll_input();
    }
    return key_ring_take_byte();
}

uint8_t last_key_flags() {
    return key_ring_last_flags();
}

void flush_keys() {
    key_ring_flush();
}

int32_t read_wheel() {
    return backend_read_wheel();
}

void read_mouse() {
    if (++reads_since_rest > kSpinReads) {
        rest(kSpinSleepNs);
    }
    poll_input();
    int32_t h = 0;
    int32_t v = 0;
    uint8_t buttons = 0;
    tap_read_mouse(&h, &v, &buttons);
    mouse.mouse_dx = wrap16(h);
    mouse.mouse_dy = wrap16(v);
    mouse.look_x = wrap16(mouse.look_x + mouse.mouse_dx);
    mouse.look_y = wrap16(mouse.look_y + mouse.mouse_dy);
    if (buttons != 0) {
        mouse.mouse_buttons = buttons;
    }
}

uint64_t ticks_from_ns(uint64_t ns) {
    // 1193182 / 65536 ticks per second: ns * 1193182 / (65536 * 10^9), which
    // is ns * 596591 / (2^15 * 10^9). Dividing by 10^9 first, in whole
    // seconds and the nanoseconds left over, keeps every product within 64
    // bits and gives the same whole number (the clock is read many times a
    // frame).
    constexpr uint64_t kBillion = 1000000000u;
    constexpr uint64_t kRate = 596591u;
    const uint64_t seconds = ns / kBillion;
    const uint64_t rest = ns % kBillion;
    return (seconds * kRate + rest * kRate / kBillion) >> 15;
}

uint64_t ns_from_ticks(uint64_t ticks) {
    const unsigned __int128 per = 1193182u;
    const unsigned __int128 scaled = static_cast<unsigned __int128>(ticks) * 65536u * 1000000000u;
    return static_cast<uint64_t>((scaled + per - 1) / per);
}

uint16_t clock_ticks() {
    return static_cast<uint16_t>(ticks_from_ns(tap_clock_ns()) & 0xFFFFu);
}

void wait_tick_change(uint16_t tick) {
    // Whatever was drawn straight onto the screen is seen during the wait.
    show_if_changed();
    for (;;) {
        poll_input();
        const uint64_t now = tap_clock_ns();
        const uint64_t ticks = ticks_from_ns(now);
        if (static_cast<uint16_t>(ticks & 0xFFFFu) != tick) {
            return;
        }
        // One sleep to the next tick: input that comes meanwhile waits in
        // the queue for the next look, and every wake-up costs the
        // processor more than the look itself.
        rest(ns_from_ticks(ticks + 1) - now);
    }
}

void fade_until_input() {
    flush_keys();
    mouse.mouse_buttons = 0;
    for (;;) {
        const uint64_t start = tap_clock_ns();
        read_mouse();
        const bool key = key_ready();
        int lit = 0;
        for (int i = 0; i < kImageBytes; ++i) {
            if (frame.screen_image[i] != 0) {
                --frame.screen_image[i];
                ++lit;
            }
        }
        show(false);
        // Each pass takes about the same time on any machine, so that a
        // full fade lasts about a second.
        const uint64_t spent = tap_clock_ns() - start;
        if (spent < kFadePassNs) {
            rest(kFadePassNs - spent);
        }
        if (key || mouse.mouse_buttons != 0 || lit < kFadeDarkCount) {
            break;
        }
    }
    flush_keys();
}

void leave_graphics(bool fade) {
    if (fade) {
        fade_until_input();
    }
    set_text_mode();
    set_keyboard_flags(start_keyboard_flags);
}

void reset_platform_state() {
    std::memset(&frame, 0, sizeof frame);
    frame.draw_target = frame.offscreen_image;
    std::memset(&mouse, 0, sizeof mouse);
    reset_key_ring_state(tap_lock_flags());
    start_keyboard_flags = 0;
    graphics_mode_on = false;
    std::memset(current_palette, 0, sizeof current_palette);
    shown.valid = false;
    reads_since_rest = 0;
    build_row_offsets();
}
