// Not built yet: placeholder so that the program links while this module is written.
#include "driver/platform.h"
#include <cstring>

// Holds the global screen, mouse and keyboard state and puts it back to its start values. Until
// reset_platform_state has run, draw_target is null, so fill_frame must come after it.
FrameBuffer frame;
uint16_t row_offsets[kScreenHeight];
MouseState mouse;
uint8_t keyboard_flags;
bool graphics_mode_on;
uint8_t current_palette[768];

void platform_push_keystroke(uint8_t, uint8_t) {}
void build_row_offsets() {
    for (int y = 0; y < kScreenHeight; ++y) {
        // The last entry, 199 * 320 = 63680, still fits in 16 bits.
        row_offsets[y] = static_cast<uint16_t>(y * kScreenWidth);
    }
}
void set_graphics_mode() {}
void set_text_mode() {}
void present_frame() {}
void fill_frame(uint8_t value) { std::memset(frame.draw_target, value, kImageBytes); }
bool key_ready() { return false; }
uint8_t read_key() { return 0; }
void flush_keys() {}
void read_mouse() {}
uint16_t clock_ticks() { return 0; }
void wait_tick_change(uint16_t) {}
void fade_until_input() {}
void leave_graphics(bool) {}
void reset_platform_state() {
    std::memset(&frame, 0, sizeof frame);
    // Set after the memset, which has just nulled this pointer.
    frame.draw_target = frame.offscreen_image;
    std::memset(&mouse, 0, sizeof mouse);
    keyboard_flags = 0;
    graphics_mode_on = false;
    std::memset(current_palette, 0, sizeof current_palette);
    build_row_offsets();
}
uint64_t ticks_from_ns(uint64_t ns) {
    // 128 bits because ns * 1193182 would overflow 64 bits after about 4.3 hours; one second gives
    // 18 (18.2 cut down).
    return static_cast<uint64_t>((static_cast<unsigned __int128>(ns) * 1193182u) /
                                 (static_cast<unsigned __int128>(65536u) * 1000000000u));
}
