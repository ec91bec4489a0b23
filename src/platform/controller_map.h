// Game controller input turned into the keystrokes and mouse motion the
// keyboard and mouse give, so that nothing past the backend can tell a
// controller from them. No SDL here: the desktop backend feeds it the
// controller's buttons and axes and passes on what comes out.
//
// Buttons and axes are numbered as SDL's GameController API numbers them
// (a controller laid out like an Xbox pad: A bottom, B right, X left, Y top).
#pragma once

#include <cstdint>
#include <vector>

enum PadButton : int {
    kPadA = 0,
    kPadB,
    kPadX,
    kPadY,
    kPadBack,
    kPadGuide,
    kPadStart,
    kPadLeftStick,
    kPadRightStick,
    kPadLeftShoulder,
    kPadRightShoulder,
    kPadDpadUp,
    kPadDpadDown,
    kPadDpadLeft,
    kPadDpadRight,
    kPadButtonCount
};

enum PadAxis : int {
    kPadLeftX = 0,
    kPadLeftY,
    kPadRightX,
    kPadRightY,
    kPadTriggerLeft,
    kPadTriggerRight,
    kPadAxisCount
};

// A keystroke as platform_push_keystroke takes it, and whether it is the
// repeat of a held button.
struct PadKeystroke {
    uint8_t character;
    uint8_t scan;
    bool repeat = false;
};

// The keystroke a button gives, or {0, 0} for none. The triggers count as
// buttons here: kPadTriggerLeft and kPadTriggerRight after the last button.
constexpr int kPadTriggerButtonLeft = kPadButtonCount;
constexpr int kPadTriggerButtonRight = kPadButtonCount + 1;
constexpr int kPadInputCount = kPadButtonCount + 2;
PadKeystroke pad_keystroke(int input);

// A trigger is pressed past this value (of 0 .. 32767) and released below
// the lower one, so that a trigger resting near the point does not chatter.
constexpr int kTriggerPress = 16384;
constexpr int kTriggerRelease = 8192;

// A held button repeats as a held key does: first after the delay, then at
// the rate.
constexpr uint64_t kPadRepeatDelayNs = 500000000ull;
constexpr uint64_t kPadRepeatIntervalNs = 40000000ull;

// Mouse counts per second of a stick held fully over, at sensitivity 1.
constexpr double kStickCountsPerSecond = 600.0;

struct ControllerTuning {
    int dead_zone = 8000;     // of 0 .. 32767, either way from the centre
    double sensitivity = 1.0; // multiplies the counts per second
};

// The state of every controller put together (two controllers held at once
// add up, as two keyboards would).
struct ControllerMap {
    ControllerTuning tuning;
    bool held[kPadInputCount] = {};
    uint64_t next_repeat_ns[kPadInputCount] = {};
    int16_t axis[kPadAxisCount] = {};
    uint64_t moved_ns = 0;   // when the stick motion was last counted
    bool moved_once = false; // moved_ns is set
    double carry_x = 0.0;    // the fraction of a count not yet given
    double carry_y = 0.0;
    std::vector<PadKeystroke> waiting; // presses not yet handed on (pad_hand_on)
};

// What came out of the controller since the last call.
struct PadOutput {
    std::vector<PadKeystroke> keys;
    int32_t dx = 0;
    int32_t dy = 0;
};

// A button pressed or released at `now_ns`: a press gives its keystroke at
// once and starts its repeat.
void pad_button(ControllerMap& map, int button, bool down, uint64_t now_ns, PadOutput& out);

// An axis moved to `value` (sticks -32768 .. 32767, triggers 0 .. 32767).
void pad_axis(ControllerMap& map, int axis, int16_t value, uint64_t now_ns, PadOutput& out);

// Time passing: the repeats that are due, and the left stick's motion since
// the previous call (dead zone taken off, scaled to counts, fractions carried
// to the next call).
void pad_tick(ControllerMap& map, uint64_t now_ns, PadOutput& out);

// The program takes one keystroke a frame and drops what else waits, so a
// repeat of a held trigger that came first in a frame swallowed a button
// pressed after it in the same frame (Start while thrusting: the program
// did not end in about one run of four). So the controller hands its
// keystrokes on one at a time and into an empty key buffer only: presses
// wait their turn in order (map.waiting), and a repeat is given only when
// nothing waits, and otherwise dropped, as the program would drop it. The
// keystrokes of `out` go in; what may be pushed now comes back in out.keys.
void pad_hand_on(ControllerMap& map, bool buffer_empty, PadOutput& out);

// Every controller gone: nothing is held and the stick is centred.
void pad_release_all(ControllerMap& map);

// The stick's deflection beyond the dead zone, -1 .. 1.
double stick_fraction(int16_t value, int dead_zone);
