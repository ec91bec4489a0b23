// Key positions as a web page names them (KeyboardEvent.code) turned into
// USB HID usage codes, the names keymap.h reads: so a key in the browser
// gives the keystroke the same key gives on the desktop.
#pragma once

// The usage code of the key named `code` ("KeyA", "Digit1", "ArrowUp",
// "ShiftRight", "Numpad7", ...), or 0 for a name not in the table (keys of
// no US-keyboard position, an empty name).
int usage_from_dom_code(const char* code);
