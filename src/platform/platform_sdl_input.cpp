// The desktop backend's input: keys read by position, as a US keyboard,
// become keyboard-buffer keystrokes through the table of keymap.cpp, and
// Shift and the lock keys change the keyboard status byte, both handed to
// the keyboard's sink (backend.h). The mouse is held in relative mode while
// the window has it; Ctrl+F10 and focus loss let it go, a click takes it
// back (that click is not passed on). The window's events, and the
// controllers' through platform_sdl_controller.cpp, are read here.
#include "platform/backend.h"
#include "platform/keymap.h"
#include "platform/platform.h"
#include "platform/platform_sdl.h"
#include "platform/session.h"
#include "platform/settings.h"

#include <SDL.h>

#include <cmath>
#include <cstdint>

namespace {

// The keyboard, the mouse and the window's requests, as the last look at
// the input left them.
struct SdlInput {
    bool quit_requested;
    bool looked; // input was looked at once, at looked_ns
    uint64_t looked_ns;
    // The mouse: held (relative mode) or free; the first focus takes it.
    bool mouse_held;
    bool had_focus;
    uint8_t swallowed; // buttons whose press took the mouse back
    int32_t motion_x;  // motion since the last backend_read_mouse
    int32_t motion_y;
    double motion_carry_x; // fractions of a count left by the sensitivity
    double motion_carry_y;
    uint8_t buttons_down;
    uint8_t buttons_clicked; // pressed since the last backend_read_mouse
    int32_t wheel;           // steps since the last backend_read_wheel
};

SdlInput input;

// The shortest time between two looks at the input.
constexpr uint64_t kInputLookNs = 1000000;

uint8_t button_bit(uint8_t sdl_button) {
    switch (sdl_button) {
    case SDL_BUTTON_LEFT:
        return user_session.settings.swap_buttons ? 2 : 1;
    case SDL_BUTTON_RIGHT:
        return user_session.settings.swap_buttons ? 1 : 2;
    case SDL_BUTTON_MIDDLE:
        return 4;
    default:
        return 0;
    }
}

void hold_mouse() {
    input.mouse_held = true;
    SDL_SetRelativeMouseMode(SDL_TRUE);
}

void free_mouse() {
    input.mouse_held = false;
    input.buttons_down = 0;
    input.swallowed = 0;
    SDL_SetRelativeMouseMode(SDL_FALSE);
}

void key_down(const SDL_KeyboardEvent& key) {
    const SDL_Scancode code = key.keysym.scancode;
    const Uint16 mod = key.keysym.mod;
    const bool first = key.repeat == 0;
    KeyFlagChange change;
    if (key_down_flag_change(static_cast<int>(code), first, &change)) {
        platform_change_key_flags(change);
        return;
    }
    if ((code == kUsageReturn || code == kUsageKeypadEnter) && (mod & KMOD_ALT) != 0) {
        if (first) {
            sdl_toggle_fullscreen();
        }
        return;
    }
    if (code == kUsageF10 && (mod & KMOD_CTRL) != 0) {
        if (first) {
            free_mouse();
        }
        return;
    }
    unsigned modifiers = 0;
    if ((mod & KMOD_SHIFT) != 0) {
        modifiers |= kModShift;
    }
    if ((mod & KMOD_CTRL) != 0) {
        modifiers |= kModCtrl;
    }
    if ((mod & KMOD_ALT) != 0) {
        modifiers |= kModAlt;
    }
    if (modifiers == 0) {
        // A key the settings add to a command gives that command's keystroke.
        for (const KeyBinding& binding : user_session.settings.bindings) {
            if (binding.usage == static_cast<int>(code)) {
                platform_push_keystroke(binding.character, binding.scan);
                return;
            }
        }
    }
    uint8_t character = 0;
    uint8_t scan = 0;
    // Held keys repeat: every repeat is one more keystroke.
    if (translate_key(static_cast<int>(code), modifiers, keyboard_flags(), &character, &scan)) {
        platform_push_keystroke(character, scan);
    }
}

void key_up(const SDL_KeyboardEvent& key) {
    KeyFlagChange change;
    if (key_up_flag_change(static_cast<int>(key.keysym.scancode), &change)) {
        platform_change_key_flags(change);
    }
}

void window_event(const SDL_WindowEvent& event) {
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        input.quit_requested = true;
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        if (!input.had_focus) {
            input.had_focus = true;
            hold_mouse();
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        free_mouse();
        // Key releases may go to another window now.
        platform_change_key_flags(kFocusLostFlagChange);
        break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        sdl_render();
        break;
    default:
        break;
    }
}

// Mouse motion times the sensitivity; at 1 the counts pass as they come.
void add_mouse_motion(int32_t xrel, int32_t yrel) {
    const double factor = user_session.settings.mouse_sensitivity;
    if (factor == 1.0) {
        input.motion_x += xrel;
        input.motion_y += yrel;
        return;
    }
    input.motion_carry_x += xrel * factor;
    input.motion_carry_y += yrel * factor;
    const double whole_x = std::trunc(input.motion_carry_x);
    const double whole_y = std::trunc(input.motion_carry_y);
    input.motion_carry_x -= whole_x;
    input.motion_carry_y -= whole_y;
    input.motion_x += static_cast<int32_t>(whole_x);
    input.motion_y += static_cast<int32_t>(whole_y);
}

void handle_event(const SDL_Event& event) {
    if (sdl_controller_event(event)) {
        return;
    }
    switch (event.type) {
    case SDL_QUIT:
        input.quit_requested = true;
        break;
    case SDL_WINDOWEVENT:
        window_event(event.window);
        break;
    case SDL_KEYDOWN:
        key_down(event.key);
        break;
    case SDL_KEYUP:
        key_up(event.key);
        break;
    case SDL_MOUSEWHEEL:
        input.wheel += event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y
                                                                       : event.wheel.y;
        break;
    case SDL_MOUSEMOTION:
        if (input.mouse_held) {
            add_mouse_motion(event.motion.xrel, event.motion.yrel);
        }
        break;
    case SDL_MOUSEBUTTONDOWN: {
        const uint8_t bit = button_bit(event.button.button);
        if (!input.mouse_held) {
            hold_mouse();
            input.swallowed |= bit;
        } else {
            input.buttons_down |= bit;
            input.buttons_clicked |= bit;
        }
        break;
    }
    case SDL_MOUSEBUTTONUP: {
        const uint8_t bit = button_bit(event.button.button);
        if ((input.swallowed & bit) != 0) {
            input.swallowed &= static_cast<uint8_t>(~bit);
        } else {
            input.buttons_down &= static_cast<uint8_t>(~bit);
        }
        break;
    }
    default:
        break;
    }
}
} // namespace

void sdl_input_window_closed() {
    free_mouse();
    input.had_focus = false;
    input.motion_x = 0;
    input.motion_y = 0;
    input.buttons_clicked = 0;
}

void sdl_add_motion(int32_t dx, int32_t dy) {
    input.motion_x += dx;
    input.motion_y += dy;
}


bool backend_poll_events() {
    if (sdl_video_started()) {
        // A frame asks for input several times within a few microseconds,
        // and every look is a trip to the display server: look again only
        // when a millisecond has passed since the last one.
        const uint64_t now = backend_clock_ns();
        if (!input.looked || now - input.looked_ns >= kInputLookNs) {
            input.looked = true;
            input.looked_ns = now;
            SDL_PumpEvents();
            SDL_Event event;
            while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
                handle_event(event);
            }
            // Held controller buttons repeat and a held stick keeps moving.
            sdl_controller_tick(now);
        }
    }
    if (sdl_quit_signalled()) {
        return true;
    }
    return input.quit_requested;
}

int32_t backend_read_wheel() {
    const int32_t steps = input.wheel;
    input.wheel = 0;
    return steps;
}

void backend_read_mouse(int32_t* dx, int32_t* dy, uint8_t* buttons) {
    *dx = input.motion_x;
    *dy = input.motion_y;
    *buttons = static_cast<uint8_t>(input.buttons_down | input.buttons_clicked);
    input.motion_x = 0;
    input.motion_y = 0;
    input.buttons_clicked = 0;
}

uint8_t backend_lock_flags() {
    if (!sdl_init_video()) {
        return 0;
    }
    SDL_PumpEvents();
    const SDL_Keymod mod = SDL_GetModState();
    uint8_t flags = 0;
    if ((mod & KMOD_CAPS) != 0) {
        flags |= kCapsLock;
    }
    if ((mod & KMOD_NUM) != 0) {
        flags |= kNumLock;
    }
    if ((mod & KMOD_SCROLL) != 0) {
        flags |= kScrollLock;
    }
    return flags;
}