// Keyboard and mouse controls: mouse look, one keystroke per frame, and the
// mouse buttons.
#include "app/program/controls.h"

#include "app/program/confirmations.h"
#include "app/program/main_loop.h"
#include "platform/keycodes.h"
#include "platform/platform.h"
#include "platform/tap.h"
#include "render/snapshot.h"
#include "render/view.h"
#include "world/backdrop.h"
#include "world/docking.h"
#include "world/flight.h"
#include "world/notes.h"
#include "world/objects.h"
#include "world/situation.h"
#include "world/turns.h"
#include "world/world.h"

ControlsState controls;

// The counter moved by the negated motion of this frame: read_mouse has
// added the motion once already. 16-bit arithmetic, as the counters have.
static int16_t looked(int16_t counter, int16_t motion) {
    return static_cast<int16_t>(counter - 2 * motion);
}

void mouse_look_step() {
    FlightState& f = world.flight;
    if (f.mouse_look == 0 || f.boarding != 0) {
        return;
    }
    mouse.mouse_buttons = 0;
    read_mouse();
    if (f.walking != 0 || f.dock_progress == 0) {
        mouse.look_x = wrap_look(looked(mouse.look_x, mouse.mouse_dx));
        mouse.look_y = wrap_look(looked(mouse.look_y, mouse.mouse_dy));
        set_viewer_angles(static_cast<int16_t>(mouse.look_y / 5),
                          static_cast<int16_t>(mouse.look_x / 5));
        return;
    }
    // Docking or docked in the cockpit: the approach levels the nose.
    mouse.look_y = 0;
    if (f.dock_progress == kDocked) {
        mouse.look_x = static_cast<int16_t>(5 * (360 - f.cockpit_asc));
    } else {
        mouse.look_x = wrap_look(looked(mouse.look_x, mouse.mouse_dx));
        set_viewer_angles(world.viewer.pitch, static_cast<int16_t>(mouse.look_x / 5));
    }
}

static bool in_origin_zone() {
    return measures.origin_distance < kOriginZoneRadius;
}

// `flags`: keyboard_flags() as they were when the key was typed.
static void ordinary_key(int k, uint8_t flags) {
    FlightState& f = world.flight;
    // Caps Lock is a mode switch here, not a case change: with it on, the
    // Shift keys alone decide a letter's case.
    if ((flags & kCapsLock) != 0) {
        const bool shifted = (flags & (kRightShift | kLeftShift)) != 0;
        if (shifted && k >= 'a' && k <= 'z') {
            k = k - 'a' + 'A';
        } else if (!shifted && k >= 'A' && k <= 'Z') {
            k = k - 'A' + 'a';
        }
        loop.frame_key = static_cast<int16_t>(k);
    }
    if (k >= '0' && k <= '9') {
        if (in_origin_zone()) {
            digit_command(k - '0');
        }
        return;
    }
    switch (k) {
    case 'e':
        f.view_options ^= kViewE;
        return;
    case 'x':
        f.view_options ^= kHideCockpit;
        return;
    case '\t':
        f.view_options ^= kObjectsObstruct;
        return;
    case 'i':
        f.view_options ^= kHideMarks;
        return;
    case 'm':
        mouse.mouse_buttons = 0;
        if (turn_under_way()) {
            // A turn holds the mouse look off and brings back the one it
            // saved when it ends; the mouse look would undo every step of
            // the turn, which then never ends. So the key changes the mouse
            // look the turn comes back to.
            f.saved_mouse_look = static_cast<uint8_t>(1 - f.saved_mouse_look);
            return;
        }
        f.mouse_look = static_cast<uint8_t>(1 - f.mouse_look);
        f.pitch_rate = 0;
        f.yaw_rate = 0;
        mouse.look_x = static_cast<int16_t>(5 * world.viewer.yaw);
        mouse.look_y = static_cast<int16_t>(5 * world.viewer.pitch);
        return;
    default:
        break;
    }
    if ((k >= 'A' && k <= 'Z') || k == '*') {
        if ((flags & kRightShift) != 0) {
            restore_situation(static_cast<char>(k));
        } else if ((flags & kLeftShift) != 0) {
            save_situation(static_cast<char>(k));
        }
    }
}

static void extended_key(int scan) {
    const FlightState& f = world.flight;
    const bool turns_locked = f.dock_progress != 0 && f.walking == 0;
    switch (scan) {
    case kScanF1:
        spin_command();
        break;
    case kScanF2:
        lead_command();
        break;
    case kScanF3:
        exit_command();
        break;
    case kScanF4:
        dock_command();
        break;
    case kScanF5:
        origin_command();
        break;
    case kScanF6:
        save_snapshot();
        break;
    case kScanF8:
        toggle_confirmations();
        break;
    case kScanUp:
        if (!turns_locked) {
            pitch_step(-1);
        }
        break;
    case kScanDown:
        if (!turns_locked) {
            pitch_step(+1);
        }
        break;
    case kScanLeft:
        if (!turns_locked) {
            yaw_step(+1);
        }
        break;
    case kScanRight:
        if (!turns_locked) {
            yaw_step(-1);
        }
        break;
    case kScanPageUp:
        page_up_command();
        break;
    case kScanPageDown:
        if (f.selected_model != -1) {
            drop_command();
        }
        break;
    case kScanCtrlUp:
        forward_command();
        break;
    case kScanCtrlDown:
        back_command();
        break;
    default:
        break; // only frame_key records it
    }
}

void keyboard_step() {
    if (notes.keyboard_taken != 0) {
        // The note editor read the keyboard itself this frame.
        notes.keyboard_taken = 0;
        return;
    }
    notes.editor_model = 0;
    if (!key_ready()) {
        loop.frame_key = 0;
        return;
    }
    const int k = read_key();
    if (k != 0) {
        loop.frame_key = static_cast<int16_t>(k);
        // The Shift and Caps Lock states of the moment the key went down: a
        // quick Shift + letter may have its Shift up again by now.
        ordinary_key(k, last_key_flags());
    } else {
        const int scan = read_key();
        loop.frame_key = static_cast<int16_t>(scan);
        extended_key(scan);
    }
    // One keystroke per frame: whatever was typed ahead (or repeated by a
    // held key) is dropped.
    flush_keys();
}

// Holds the frame until every button is up. The motion made meanwhile is
// thrown away.
static void wait_for_release() {
    const int16_t look_x = mouse.look_x;
    const int16_t look_y = mouse.look_y;
    for (;;) {
        mouse.mouse_buttons = 0;
        read_mouse();
        if (mouse.mouse_buttons == 0) {
            break;
        }
        tap_sleep_ns(kReleasePollNs);
    }
    mouse.look_x = look_x;
    mouse.look_y = look_y;
}

void mouse_button_step() {
    FlightState& f = world.flight;
    // The buttons are read only by mouse look; without it mouse_buttons
    // would hold a stale value (say the click that ended a fade) and keep
    // acting in every frame. A hold of the right button under way is left
    // as it is: a turn switches the mouse look off while the button may
    // still be down, and the first read after the turn tells whether it
    // still is (the hold goes on, and SPIN comes at once) or not.
    if (f.mouse_look == 0) {
        return;
    }
    switch (mouse.mouse_buttons) {
    case 0:
        controls.hold_active = false;
        break;
    case 1:
        forward_command();
        break;
    case 2: {
        const uint16_t now = clock_ticks();
        if (!controls.hold_active) {
            controls.hold_active = true;
            controls.hold_start = now;
        } else if (static_cast<uint16_t>(now - controls.hold_start) > 5) {
            spin_command();
            loop.frame_key = kScanF1;
        }
        if (f.walking == 0) {
            back_command();
        }
        exit_command();
        if (f.dock_progress != 0) {
            loop.frame_key = kScanF3;
            wait_for_release();
        }
        break;
    }
    case 3:
        if (f.dock_progress == 0 || f.dock_progress == kDocked) {
            dock_command();
            loop.frame_key = kScanF4;
        }
        if (f.walking != 0) {
            if (f.selected_model == -1) {
                f.grab_request = 1;
            } else {
                drop_command();
            }
        }
        wait_for_release();
        break;
    default:
        break;
    }
}

void reset_controls_state() {
    controls = ControlsState{};
}
