// The browser backend's input rules (see web_input.h).
#include "platform/web_input.h"

#include "platform/backend.h"
#include "platform/dom_codes.h"
#include "platform/keymap.h"
#include "platform/platform.h"

// Gathers keyboard and mouse events from the page in web_input until the backend polls for them.
// Key handlers only append to the queue, and web_apply_input later replays it in order, so each
// status change keeps its place among the keystrokes. Mouse handlers add up motion and button
// bits, which web_take_mouse hands out. The pointer_held flag, kept by web_pointer_lock_changed,
// decides whether presses and motion count, and has a say in who gets Esc.
WebInput web_input;

namespace {

constexpr int kUsageEscape = 41;

// The browser numbers middle before right, the mask has right before middle: button 2 gives bit 2,
// button 1 gives bit 4. Other buttons give 0, which leaves every mask unchanged.
uint8_t button_bit(int dom_button) {
    switch (dom_button) {
    case 0:
        return 1;
    case 2:
        return 2;
    case 1:
        return 4;
    default:
        return 0;
    }
}

void queue_change(const KeyFlagChange& change) {
    if (web_input.queued < kWebKeyQueueSize) {
        web_input.queue[web_input.queued++] = WebKeyEntry{false, 0, 0, change};
    }
}

// The status byte as it will be once the queue is handed on (what the
// sink's passing it would make of it).
uint8_t queued_flags() {
    // keyboard_flags() does not yet reflect the queued changes, so they are replayed here on a
    // copy.
    uint8_t flags = keyboard_flags();
    for (int i = 0; i < web_input.queued; ++i) {
        if (!web_input.queue[i].is_keystroke) {
            flags = changed_flags(flags, web_input.queue[i].change);
        }
    }
    return flags;
}

} // namespace

void reset_web_input() {
    web_input = WebInput{};
    // Left at 0, this would make an Esc in the first 500 ms of the page's clock count as the
    // browser's.
    web_input.released_ms = -1e9;
}

WebKeyAction web_key_down(const char* code, bool repeat, unsigned modifiers, double now_ms) {
    const int usage = usage_from_dom_code(code);
    const bool first = !repeat;
    if (usage == 0) {
        return kWebKeyIgnored;
    }
    KeyFlagChange change;
    if (key_down_flag_change(usage, first, &change)) {
        queue_change(change);
        return kWebKeyTaken;
    }
    if ((usage == kUsageReturn || usage == kUsageKeypadEnter) && (modifiers & kModAlt) != 0) {
        // Repeats are taken without acting, or holding the keys would toggle again and again.
        return first ? kWebKeyFullscreen : kWebKeyTaken;
    }
    if (usage == kUsageF10 && (modifiers & kModCtrl) != 0) {
        return first ? kWebKeyFreeMouse : kWebKeyTaken;
    }
    // With the lock ended at 10000, an Esc at 10499 is still the browser's and one at 10500 is the
    // program's.
    if (usage == kUsageEscape &&
        (web_input.pointer_held || now_ms - web_input.released_ms < kBrowserEscMs)) {
        return kWebKeyBrowserEsc;
    }
    uint8_t character = 0;
    uint8_t scan = 0;
    // Held keys repeat: every repeat is one more keystroke.
    if (!translate_key(usage, modifiers, queued_flags(), &character, &scan)) {
        // A key of the keyboard that gives nothing (Ctrl, Alt, keypad 5
        // without Num Lock, an Alt combination): the browser may have it.
        return kWebKeyIgnored;
    }
    web_queue_keystroke(character, scan);
    return kWebKeyTaken;
}

bool web_key_up(const char* code) {
    const int usage = usage_from_dom_code(code);
    KeyFlagChange change;
    if (key_up_flag_change(usage, &change)) {
        queue_change(change);
    }
    return usage != 0;
}

void web_focus_lost() {
    queue_change(kFocusLostFlagChange);
    // A release may never reach the page now, so no button may stay down.
    web_input.buttons_down = 0;
}

void web_queue_keystroke(uint8_t character, uint8_t scan) {
    if (web_input.queued < kWebKeyQueueSize) {
        web_input.queue[web_input.queued++] = WebKeyEntry{true, character, scan, {0, 0, 0}};
    }
}

void web_apply_input() {
    for (int i = 0; i < web_input.queued; ++i) {
        const WebKeyEntry& e = web_input.queue[i];
        if (e.is_keystroke) {
            platform_push_keystroke(e.character, e.scan);
        } else {
            platform_change_key_flags(e.change);
        }
    }
    web_input.queued = 0;
}

bool web_mouse_down(int dom_button) {
    const uint8_t bit = button_bit(dom_button);
    if (!web_input.pointer_held) {
        web_input.swallowed |= bit;
        return true;
    }
    web_input.buttons_down |= bit;
    // Kept apart from buttons_down so that a press and release between two polls is still reported
    // once.
    web_input.buttons_clicked |= bit;
    return false;
}

void web_mouse_up(int dom_button) {
    const uint8_t bit = button_bit(dom_button);
    // The lock may have begun since the press, so the swallowed mark, not pointer_held, tells
    // whose release this is.
    if ((web_input.swallowed & bit) != 0) {
        web_input.swallowed &= static_cast<uint8_t>(~bit);
    } else {
        web_input.buttons_down &= static_cast<uint8_t>(~bit);
    }
}

void web_mouse_move(int32_t dx, int32_t dy) {
    if (web_input.pointer_held) {
        web_input.motion_x += dx;
        web_input.motion_y += dy;
    }
}

void web_pointer_lock_changed(bool active, double now_ms) {
    web_input.pointer_held = active;
    if (!active) {
        web_input.released_ms = now_ms;
        web_input.buttons_down = 0;
        web_input.swallowed = 0;
    }
}

void web_take_mouse(int32_t* dx, int32_t* dy, uint8_t* buttons) {
    *dx = web_input.motion_x;
    *dy = web_input.motion_y;
    *buttons = static_cast<uint8_t>(web_input.buttons_down | web_input.buttons_clicked);
    web_input.motion_x = 0;
    web_input.motion_y = 0;
    // buttons_down stays, so a held button is reported on every call.
    web_input.buttons_clicked = 0;
}
