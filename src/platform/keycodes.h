// The keystrokes of the keyboard buffer, named once for the whole program,
// its tests and tools. A keystroke is a character code, or 0 followed by the
// scan code of an extended key.
#pragma once

#include <cstdint>

// Character codes.
constexpr uint8_t kKeyBackspace = 8;
constexpr uint8_t kKeyTab = 9;
constexpr uint8_t kKeyEnter = 13;
constexpr uint8_t kKeyEscape = 27;

// Scan codes of extended keys (the byte after the 0).
constexpr uint8_t kScanF1 = 59; // SPIN
constexpr uint8_t kScanF2 = 60; // LEAD
constexpr uint8_t kScanF3 = 61; // EXTR
constexpr uint8_t kScanF4 = 62; // DOCK
constexpr uint8_t kScanF5 = 63; // ORIG
constexpr uint8_t kScanF6 = 64; // snapshot
constexpr uint8_t kScanF8 = 66; // confirmations off and on
constexpr uint8_t kScanUp = 72;
constexpr uint8_t kScanPageUp = 73;
constexpr uint8_t kScanLeft = 75;
constexpr uint8_t kScanRight = 77;
constexpr uint8_t kScanDown = 80;
constexpr uint8_t kScanPageDown = 81;
constexpr uint8_t kScanCtrlUp = 141;
constexpr uint8_t kScanCtrlDown = 145;
