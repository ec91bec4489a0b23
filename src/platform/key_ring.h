// The key ring and the keyboard status byte: the keystrokes waiting to be
// read, oldest first, each with the byte as it was when it came, and the
// byte itself. Only the tap (platform/tap.cpp) puts anything in: its sink
// what a backend hands in (backend.h) and the program's own changes
// (set_keyboard_flags, keyboard.h), its replay what a recording holds.
// platform.cpp reads the keystrokes out. scripts/check_layers.sh keeps
// this header to those two files, and the writing calls to the tap.
#pragma once

#include <cstdint>

// Appends a keystroke that came with the status byte `flags`. When the ring
// is full the keystroke is dropped, as a full keyboard buffer does.
void key_ring_push(uint8_t character, uint8_t scan, uint8_t flags);
// The status byte now, and a new one.
uint8_t key_ring_flags();
void key_ring_set_flags(uint8_t flags);

// True when a byte of a keystroke waits.
bool key_ring_waiting();
// True when the byte waiting is the scan code of an extended key whose 0
// was taken.
bool key_ring_scan_pending();
// Takes one byte of the oldest keystroke: the character code, or 0 and then
// (next call) the scan code of an extended key. A byte must be waiting.
uint8_t key_ring_take_byte();
// The status byte that came with the keystroke taken last, or the one
// noted for a key read elsewhere (from the terminal).
uint8_t key_ring_last_flags();
void key_ring_note_last_flags(uint8_t flags);
// Discards every waiting keystroke.
void key_ring_flush();

// Empties the ring and sets the byte to `flags` (part of
// reset_platform_state).
void reset_key_ring_state(uint8_t flags);
