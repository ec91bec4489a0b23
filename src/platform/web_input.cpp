// The browser backend's input rules (see web_input.h).
#include "platform/web_input.h"

#include "platform/backend.h"
#include "platform/dom_codes.h"
#include "platform/keymap.h"
#include "platform/platform.h"

WebInput web_input;

namespace {

constexpr int kUsageEscape = 41;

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

} // namespace

void reset_web_input() {
    web_input = WebInput{};
    // An Esc counts as the browser's within kBrowserEscMs of released_ms, so a zero here would
    // claim one typed 300 ms into the page's clock.
    web_input.released_ms = -1e9;
}

WebKeyAction web_key_down(const char* code, bool repeat, unsigned modifiers, double now_ms) {
    const int usage = usage_from_dom_code(code);
    const bool first = !repeat;
    switch (usage) {
    case 0:
        return kWebKeyIgnored;
    case kUsageLeftShift:
        keyboard_flags |= kLeftShift;
        return kWebKeyTaken;
    case kUsageRightShift:
        keyboard_flags |= kRightShift;
        return kWebKeyTaken;
    case kUsageCapsLock:
        // A held key sends repeated keydowns; only the first may flip a lock, or its state would
        // depend on how long the key was held.
        if (first) {
            keyboard_flags ^= kCapsLock;
        }
        return kWebKeyTaken;
    case kUsageNumLock:
        if (first) {
            keyboard_flags ^= kNumLock;
        }
        return kWebKeyTaken;
    case kUsageScrollLock:
    case kUsageF12: // for keyboards without a Scroll Lock key
        if (first) {
            keyboard_flags ^= kScrollLock;
        }
        return kWebKeyTaken;
    default:
        break;
    }
    // Tested before translate_key, so that this combination never becomes a keystroke. Repeats are
    // taken without effect, or holding the keys would toggle full screen back and forth.
    if ((usage == kUsageReturn || usage == kUsageKeypadEnter) && (modifiers & kModAlt) != 0) {
        return first ? kWebKeyFullscreen : kWebKeyTaken;
    }
    if (usage == kUsageF10 && (modifiers & kModCtrl) != 0) {
        return first ? kWebKeyFreeMouse : kWebKeyTaken;
    }
    // With the lock ended at 10000 ms, an Esc at 10499 is still the browser's; one at 10500 goes
    // on to translate_key.
    if (usage == kUsageEscape &&
        (web_input.pointer_held || now_ms - web_input.released_ms < kBrowserEscMs)) {
        return kWebKeyBrowserEsc;
    }
    uint8_t character = 0;
    uint8_t scan = 0;
    // Held keys repeat: every repeat is one more keystroke.
    if (!translate_key(usage, modifiers, keyboard_flags, &character, &scan)) {
        // A key of the keyboard that gives nothing (Ctrl, Alt, keypad 5
        // without Num Lock, an Alt combination): the browser may have it.
        return kWebKeyIgnored;
    }
    platform_push_keystroke(character, scan);
    return kWebKeyTaken;
}

bool web_key_up(const char* code) {
    switch (usage_from_dom_code(code)) {
    case kUsageLeftShift:
        keyboard_flags &= static_cast<uint8_t>(~kLeftShift);
        return true;
    case kUsageRightShift:
        keyboard_flags &= static_cast<uint8_t>(~kRightShift);
        return true;
    case 0:
        return false;
    // Lock keys land here too: their flags change on the press alone, so a release leaves them as
    // they are.
    default:
        return true;
    }
}

void web_focus_lost() {
    // The release of a Shift held now may never arrive, which would leave its bit stuck. The lock
    // bits are toggles and stay.
    keyboard_flags &= static_cast<uint8_t>(~(kLeftShift | kRightShift));
    web_input.buttons_down = 0;
}

bool web_mouse_down(int dom_button) {
    const uint8_t bit = button_bit(dom_button);
    if (!web_input.pointer_held) {
        // Remembered so that web_mouse_up can match the release to this press, even when the lock
        // has begun in between.
        web_input.swallowed |= bit;
        return true;
    }
    web_input.buttons_down |= bit;
    web_input.buttons_clicked |= bit;
    return false;
}

void web_mouse_up(int dom_button) {
    const uint8_t bit = button_bit(dom_button);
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
    // Gaining the lock leaves swallowed alone, as the click that asked for it may still be down.
    if (!active) {
        web_input.released_ms = now_ms;
        web_input.buttons_down = 0;
        web_input.swallowed = 0;
    }
}

// A left click pressed and released between two calls leaves buttons_down 0 but buttons_clicked 1,
// so it is reported once as 1, then as 0.
void web_take_mouse(int32_t* dx, int32_t* dy, uint8_t* buttons) {
    *dx = web_input.motion_x;
    *dy = web_input.motion_y;
    *buttons = static_cast<uint8_t>(web_input.buttons_down | web_input.buttons_clicked);
    web_input.motion_x = 0;
    web_input.motion_y = 0;
    web_input.buttons_clicked = 0;
}
