// The keyboard status byte as the program sees it. Backends change it only
// through the sink of backend.h (platform_change_key_flags), so that a
// recording notes it and a replay keeps it as recorded.
#pragma once

#include <cstdint>

// Bit 0 right Shift, bit 1 left Shift, bit 4 Scroll Lock, bit 5 Num Lock,
// bit 6 Caps Lock.
constexpr uint8_t kRightShift = 0x01;
constexpr uint8_t kLeftShift = 0x02;
constexpr uint8_t kScrollLock = 0x10;
constexpr uint8_t kNumLock = 0x20;
constexpr uint8_t kCapsLock = 0x40;
constexpr uint8_t kShiftKeys = kRightShift | kLeftShift;

// A change of the byte by a key: it becomes ((byte & ~clear) | set) ^ toggle.
struct KeyFlagChange {
    uint8_t clear;
    uint8_t set;
    uint8_t toggle;
};
inline uint8_t changed_flags(uint8_t flags, const KeyFlagChange& change) {
    return static_cast<uint8_t>(((flags & ~change.clear) | change.set) ^ change.toggle);
}

// The keyboard status byte now.
uint8_t keyboard_flags();
// The program's own change of the byte: a restored situation's lock
// states, start-up, leaving graphics. The tap's sink takes it in every mode
// and never records it, since a replay makes the same change at the same
// point. Input from a backend never comes this way.
void set_keyboard_flags(uint8_t flags);
