// Controller buttons to keystrokes, the left stick to mouse motion.
#include "platform/controller_map.h"

#include "platform/keycodes.h"

#include <cmath>

namespace {

constexpr PadKeystroke kNoKey = {0, 0};
constexpr uint8_t kScanEscape = 0x01;

constexpr PadKeystroke extended(uint8_t scan) {
    return PadKeystroke{0, scan};
}

// One row per button: what a keyboard user would press for it.
constexpr PadKeystroke kPadKeys[kPadInputCount] = {
    extended(kScanF4),         // A: DOCK
    extended(kScanF3),         // B: EXTR
    extended(kScanF1),         // X: SPIN
    extended(kScanF2),         // Y: LEAD
    extended(kScanF6),         // Back: snapshot
    kNoKey,                    // Guide: left to the system
    {kKeyEscape, kScanEscape}, // Start: Esc
    extended(kScanF5),         // left stick pressed: ORIG
    kNoKey,                    // right stick pressed
    extended(kScanPageDown),   // left shoulder: put down
    extended(kScanPageUp),     // right shoulder: pick up
    extended(kScanUp),         // d-pad as the arrow keys
    extended(kScanDown),
    extended(kScanLeft),
    extended(kScanRight),
    extended(kScanCtrlDown), // left trigger: thrust 0
    extended(kScanCtrlUp),   // right trigger: thrust up
};

bool gives_key(int input) {
    const PadKeystroke k = kPadKeys[input];
    return k.character != 0 || k.scan != 0;
}

void press(ControllerMap& map, int input, bool down, uint64_t now_ns, PadOutput& out) {
    if (down == map.held[input]) {
        return;
    }
    map.held[input] = down;
    if (down && gives_key(input)) {
        out.keys.push_back(kPadKeys[input]);
        map.next_repeat_ns[input] = now_ns + kPadRepeatDelayNs;
    }
}

// Whole counts out of `carry`, the rest kept.
int32_t take_counts(double& carry) {
    const double whole = std::trunc(carry);
    carry -= whole;
    return static_cast<int32_t>(whole);
}

} // namespace

PadKeystroke pad_keystroke(int input) {
    if (input < 0 || input >= kPadInputCount) {
        return kNoKey;
    }
    return kPadKeys[input];
}

double stick_fraction(int16_t value, int dead_zone) {
    if (dead_zone < 0) {
        dead_zone = 0;
    }
    if (dead_zone > 32000) {
        dead_zone = 32000;
    }
    const double v = value < -32767 ? -32767.0 : static_cast<double>(value);
    const double magnitude = std::fabs(v);
    if (magnitude <= dead_zone) {
        return 0.0;
    }
    const double f = (magnitude - dead_zone) / (32767.0 - dead_zone);
    return v < 0 ? -f : f;
}

void pad_button(ControllerMap& map, int button, bool down, uint64_t now_ns, PadOutput& out) {
    if (button < 0 || button >= kPadButtonCount) {
        return;
    }
    press(map, button, down, now_ns, out);
}

void pad_axis(ControllerMap& map, int axis, int16_t value, uint64_t now_ns, PadOutput& out) {
    if (axis < 0 || axis >= kPadAxisCount) {
        return;
    }
    if (axis == kPadLeftX || axis == kPadLeftY) {
        // The motion so far is counted at the old deflection.
        pad_tick(map, now_ns, out);
    }
    map.axis[axis] = value;
    if (axis == kPadTriggerLeft || axis == kPadTriggerRight) {
        const int input = axis == kPadTriggerLeft ? kPadTriggerButtonLeft : kPadTriggerButtonRight;
        if (!map.held[input] && value >= kTriggerPress) {
            press(map, input, true, now_ns, out);
        } else if (map.held[input] && value < kTriggerRelease) {
            press(map, input, false, now_ns, out);
        }
    }
}

void pad_tick(ControllerMap& map, uint64_t now_ns, PadOutput& out) {
    for (int input = 0; input < kPadInputCount; ++input) {
        if (!map.held[input] || !gives_key(input)) {
            continue;
        }
        if (map.next_repeat_ns[input] <= now_ns) {
            // One repeat a look at most: after a stall the repeats missed
            // are not all given at once, as a keyboard does not give them.
            PadKeystroke key = kPadKeys[input];
            key.repeat = true;
            out.keys.push_back(key);
            map.next_repeat_ns[input] += kPadRepeatIntervalNs;
            if (map.next_repeat_ns[input] <= now_ns) {
                map.next_repeat_ns[input] = now_ns + kPadRepeatIntervalNs;
            }
        }
    }
    if (map.moved_once && now_ns > map.moved_ns) {
        const double seconds = static_cast<double>(now_ns - map.moved_ns) / 1e9;
        const double speed = kStickCountsPerSecond * map.tuning.sensitivity * seconds;
        map.carry_x += stick_fraction(map.axis[kPadLeftX], map.tuning.dead_zone) * speed;
        map.carry_y += stick_fraction(map.axis[kPadLeftY], map.tuning.dead_zone) * speed;
        out.dx += take_counts(map.carry_x);
        out.dy += take_counts(map.carry_y);
    }
    if (!map.moved_once || now_ns > map.moved_ns) {
        map.moved_ns = now_ns;
        map.moved_once = true;
    }
}

void pad_hand_on(ControllerMap& map, bool buffer_empty, PadOutput& out) {
    std::vector<PadKeystroke>& waiting = map.waiting;
    bool repeat_due = false;
    PadKeystroke repeat = {0, 0};
    for (const PadKeystroke& key : out.keys) {
        if (key.repeat) {
            repeat_due = true;
            repeat = key;
        } else {
            waiting.push_back(key);
        }
    }
    out.keys.clear();
    if (!buffer_empty) {
        return;
    }
    if (!waiting.empty()) {
        out.keys.push_back(waiting.front());
        waiting.erase(waiting.begin());
    } else if (repeat_due) {
        out.keys.push_back(repeat);
    }
}

void pad_release_all(ControllerMap& map) {
    // A press not yet handed on was made: it still counts.
    const std::vector<PadKeystroke> presses = map.waiting;
    const ControllerTuning tuning = map.tuning;
    map = ControllerMap{};
    map.tuning = tuning;
    map.waiting = presses;
}
