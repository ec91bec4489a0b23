// The key ring and the keyboard status byte (key_ring.h).
#include "platform/key_ring.h"

#include "platform/backend.h"
#include "platform/keyboard.h"

namespace {

struct KeyRing {
    uint8_t character[kKeyBufferSize];
    uint8_t scan[kKeyBufferSize];
    // The status byte when the keystroke came: a Shift key may be up again
    // by the time the keystroke is read.
    uint8_t flags[kKeyBufferSize];
    int head;  // index of the oldest keystroke
    int count; // keystrokes waiting
    // key_ring_take_byte returned the 0 of an extended key; its scan code
    // comes next.
    bool scan_pending;
    uint8_t pending_scan;
    uint8_t last_flags;
    uint8_t keyboard_flags; // the status byte
};

KeyRing ring;

} // namespace

void key_ring_push(uint8_t character, uint8_t scan, uint8_t flags) {
    if (ring.count >= kKeyBufferSize) {
        return;
    }
    const int at = (ring.head + ring.count) % kKeyBufferSize;
    ring.character[at] = character;
    ring.scan[at] = scan;
    ring.flags[at] = flags;
    ++ring.count;
}

uint8_t key_ring_flags() {
    return ring.keyboard_flags;
}

void key_ring_set_flags(uint8_t flags) {
    ring.keyboard_flags = flags;
}

bool key_ring_waiting() {
    return ring.scan_pending || ring.count > 0;
}

bool key_ring_scan_pending() {
    return ring.scan_pending;
}

uint8_t key_ring_take_byte() {
    if (ring.scan_pending) {
        ring.scan_pending = false;
        return ring.pending_scan;
    }
    const uint8_t character = ring.character[ring.head];
    const uint8_t scan = ring.scan[ring.head];
    ring.last_flags = ring.flags[ring.head];
    ring.head = (ring.head + 1) % kKeyBufferSize;
    --ring.count;
    if (character == 0) {
        ring.scan_pending = true;
        ring.pending_scan = scan;
    }
    return character;
}

uint8_t key_ring_last_flags() {
    return ring.last_flags;
}

void key_ring_note_last_flags(uint8_t flags) {
    ring.last_flags = flags;
}

void key_ring_flush() {
    ring.head = 0;
    ring.count = 0;
    ring.scan_pending = false;
}

void reset_key_ring_state(uint8_t flags) {
    ring = KeyRing{};
    ring.keyboard_flags = flags;
}

// The program's reading of the byte (keyboard.h).
uint8_t keyboard_flags() {
    return ring.keyboard_flags;
}
