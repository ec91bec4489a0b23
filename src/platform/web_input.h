// The browser backend's input rules, apart from the browser so that they
// can be tested natively: keys by their KeyboardEvent.code name into
// keystrokes and the keyboard status byte (as the desktop backend keeps
// them), and the mouse through Pointer Lock.
//
// The pointer is held while the page has it locked; a click on the picture
// asks for the lock (and is not passed on). The browser lets the lock go by
// itself when Esc is pressed: that Esc is the browser's, never the
// program's Esc (which fades and ends the flight), whether its keydown comes
// while the lock is still on or shortly after it went. With the pointer
// free, Esc is the program's.
#pragma once

#include "platform/keymap.h"

#include <cstdint>

// What the page should do after a key went down.
enum WebKeyAction : uint8_t {
    kWebKeyIgnored,    // not a key of the program: leave it to the browser
    kWebKeyTaken,      // the program took it (the browser's default is cancelled)
    kWebKeyFullscreen, // Alt+Enter: toggle full screen
    kWebKeyFreeMouse,  // Ctrl+F10: let the pointer go
    kWebKeyBrowserEsc, // an Esc that releases the pointer: the browser's
};

// One thing a handler saw of the keyboard: a keystroke, or a change of the
// keyboard status byte.
struct WebKeyEntry {
    bool is_keystroke;
    uint8_t character;
    uint8_t scan;
    KeyFlagChange change;
};
// Entries the queue holds at most; more before a poll are dropped, as a
// full keyboard buffer drops keys.
constexpr int kWebKeyQueueSize = 128;

struct WebInput {
    WebKeyEntry queue[kWebKeyQueueSize];
    int queued;
    bool pointer_held;
    double released_ms; // when the pointer lock last ended (-1e9: never)
    uint8_t swallowed;  // buttons whose press asked for the lock
    int32_t motion_x;   // motion since the last take_mouse
    int32_t motion_y;
    uint8_t buttons_down;
    uint8_t buttons_clicked; // pressed since the last take_mouse
};
extern WebInput web_input;

// After the pointer lock ended, an Esc within this time is still the one
// that ended it.
constexpr double kBrowserEscMs = 500.0;

// Puts web_input back to its start (pointer free).
void reset_web_input();

// A key went down: `code` is KeyboardEvent.code, `repeat` its repeat flag,
// `modifiers` kModShift / kModCtrl / kModAlt (keymap.h), `now_ms` the
// page's clock. Queues the keystroke or the change of the status byte the
// desktop's key gives; the letter case and the keypad follow the byte as it
// will be when the queue is handed on.
WebKeyAction web_key_down(const char* code, bool repeat, unsigned modifiers, double now_ms);
// A key went up; true when it was a key of the program.
bool web_key_up(const char* code);
// The page lost the focus: key releases go elsewhere now.
void web_focus_lost();
// Queues a keystroke the page makes of something else (a click on the
// picture during a replay).
void web_queue_keystroke(uint8_t character, uint8_t scan);
// Called by the backend's poll: hands what the queue holds, in order, to
// the keyboard's sink (platform_push_keystroke, platform_change_key_flags)
// and empties it.
void web_apply_input();

// Mouse button `dom_button` (MouseEvent.button: 0 left, 1 middle, 2 right)
// went down over the picture. Returns true when the page should ask for the
// pointer lock (the pointer is free; the press is not passed on).
bool web_mouse_down(int dom_button);
void web_mouse_up(int dom_button);
// Relative motion (MouseEvent.movementX / movementY); counted while held.
void web_mouse_move(int32_t dx, int32_t dy);
// The pointer lock began (active) or ended at `now_ms`.
void web_pointer_lock_changed(bool active, double now_ms);

// What backend_read_mouse reports: motion since the last call, the buttons
// down and those clicked meanwhile. Resets the motion and the clicks.
void web_take_mouse(int32_t* dx, int32_t* dy, uint8_t* buttons);
