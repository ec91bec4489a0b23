// Keys of the desktop keyboard turned into keyboard-buffer keystrokes.
//
// Keys are named by their position (USB HID usage codes, which SDL's
// scancodes equal), read as a US layout. A keystroke is a character code, or
// 0 and a scan code for an extended key, as the keyboard buffer holds them.
#pragma once

#include "platform/keyboard.h"

#include <cstdint>

// Modifier keys held down while a key is pressed.
constexpr unsigned kModShift = 1;
constexpr unsigned kModCtrl = 2;
constexpr unsigned kModAlt = 4;

// Key positions the platform handles itself (USB HID usage codes).
constexpr int kUsageCapsLock = 57;
constexpr int kUsageF10 = 67;
constexpr int kUsageF12 = 69;
constexpr int kUsageScrollLock = 71;
constexpr int kUsageNumLock = 83;
constexpr int kUsageReturn = 40;
constexpr int kUsageKeypadEnter = 88;
constexpr int kUsageLeftShift = 225;
constexpr int kUsageRightShift = 229;

// The keystroke of key `usage` pressed with `modifiers` (kMod* bits) while
// the lock states of `lock_flags` (keyboard_flags(): kCapsLock, kNumLock) are
// on. Letters are upper case when Shift XOR Caps Lock; the keypad gives
// digits when Shift XOR Num Lock. Returns false when the key gives no
// keystroke (modifier and lock keys, unknown keys, Alt combinations).
bool translate_key(int usage, unsigned modifiers, uint8_t lock_flags, uint8_t* character,
                   uint8_t* scan);

// The change of the keyboard status byte that key `usage` makes when it goes
// down (`first`: not a repeat of a held key): the Shift keys set their bit (every time: a Shift held through a
// focus change is set again), Caps Lock, Num Lock and Scroll Lock toggle
// theirs on the first press, and F12 toggles Scroll Lock as well, for
// keyboards without that key. Returns false for every other key, which may
// give a keystroke instead.
bool key_down_flag_change(int usage, bool first, KeyFlagChange* change);
// The same for a key going up: the Shift keys clear their bit.
bool key_up_flag_change(int usage, KeyFlagChange* change);
// What a focus loss changes: key releases go elsewhere, so the Shift keys
// count as up.
constexpr KeyFlagChange kFocusLostFlagChange = {kShiftKeys, 0, 0};
