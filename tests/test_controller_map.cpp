// Controller input against the keystrokes and mouse motion a keyboard and
// mouse user would give: every button's keystroke, the triggers' thresholds,
// the repeat of a held button, and the stick's dead zone, sensitivity and
// carried fractions.
#include "platform/controller_map.h"
#include "platform/keycodes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Times given to the map are in nanoseconds, so 250 * kMs is a quarter of a second. Each call is
// handed its own time, which lets these tests step through seconds without waiting.
constexpr uint64_t kMs = 1000000ull;

// The keystroke expected from one button, as a character and scan code pair.
struct ButtonRow {
    const char* name;
    int button;
    uint8_t character;
    uint8_t scan;
};

// Start alone carries a character; for the others the character is 0 and the scan code tells the
// key.
const ButtonRow kButtons[] = {
    {"A is DOCK", kPadA, 0, kScanF4},
    {"B is EXTR", kPadB, 0, kScanF3},
    {"X is SPIN", kPadX, 0, kScanF1},
    {"Y is LEAD", kPadY, 0, kScanF2},
    {"Back is the snapshot", kPadBack, 0, kScanF6},
    {"Start is Esc", kPadStart, kKeyEscape, 0x01},
    {"left stick press is ORIG", kPadLeftStick, 0, kScanF5},
    {"left shoulder puts down", kPadLeftShoulder, 0, kScanPageDown},
    {"right shoulder picks up", kPadRightShoulder, 0, kScanPageUp},
    {"d-pad up", kPadDpadUp, 0, kScanUp},
    {"d-pad down", kPadDpadDown, 0, kScanDown},
    {"d-pad left", kPadDpadLeft, 0, kScanLeft},
    {"d-pad right", kPadDpadRight, 0, kScanRight},
};

TEST(ControllerMap, EachButtonGivesItsKeystrokeOnceOnPress) {
    for (const ButtonRow& row : kButtons) {
        SCOPED_TRACE(row.name);
        ControllerMap map;
        PadOutput out;
        pad_button(map, row.button, true, 0, out);
        ASSERT_EQ(out.keys.size(), 1u);
        EXPECT_EQ(out.keys[0].character, row.character);
        EXPECT_EQ(out.keys[0].scan, row.scan);
        // A second press event while held, and the release, give nothing.
        pad_button(map, row.button, true, 10 * kMs, out);
        pad_button(map, row.button, false, 20 * kMs, out);
        // This tick comes long after the release at 20 ms, so a button still counted as held would
        // repeat here. Since out gathers keystrokes across calls, a size of 1 covers the whole
        // sequence.
        pad_tick(map, 2000 * kMs, out);
        EXPECT_EQ(out.keys.size(), 1u);
    }
}

TEST(ControllerMap, GuideRightStickAndUnknownButtonsGiveNothing) {
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    // Numbers such as -1 and 200 must be ignored like the buttons without a keystroke.
    for (int button : {static_cast<int>(kPadGuide), static_cast<int>(kPadRightStick), -1,
                       static_cast<int>(kPadButtonCount), 200}) {
        SCOPED_TRACE(button);
        ControllerMap map;
        PadOutput out;
        pad_button(map, button, true, 0, out);
        // Three seconds on, an ignored press must not have started a repeat either.
        pad_tick(map, 3000 * kMs, out);
        EXPECT_TRUE(out.keys.empty());
    }
}

TEST(ControllerMap, HeldButtonRepeatsAfterDelayAtRate) {
    ControllerMap map;
    PadOutput out;
    pad_button(map, kPadA, true, 0, out);
    // The delay is inclusive: one nanosecond short gives nothing, the exact time gives the repeat.
    // The interval after it is checked the same way.
    pad_tick(map, kPadRepeatDelayNs - 1, out);
    EXPECT_EQ(out.keys.size(), 1u) << "no repeat before the delay";
    pad_tick(map, kPadRepeatDelayNs, out);
    EXPECT_EQ(out.keys.size(), 2u);
    pad_tick(map, kPadRepeatDelayNs + kPadRepeatIntervalNs - 1, out);
    EXPECT_EQ(out.keys.size(), 2u);
    pad_tick(map, kPadRepeatDelayNs + kPadRepeatIntervalNs, out);
    EXPECT_EQ(out.keys.size(), 3u);
    // A long stall gives one repeat, not all that were missed.
    pad_tick(map, 10000 * kMs, out);
    EXPECT_EQ(out.keys.size(), 4u);
    pad_button(map, kPadA, false, 10001 * kMs, out);
    pad_tick(map, 20000 * kMs, out);
    EXPECT_EQ(out.keys.size(), 4u);
    for (const PadKeystroke& k : out.keys) {
        EXPECT_EQ(k.scan, kScanF4);
    }
}

struct TriggerRow {
    const char* name;
    int axis;
    uint8_t scan;
};

TEST(ControllerMap, TriggersPressPastThresholdWithHysteresis) {
    const TriggerRow rows[] = {
        {"right trigger thrusts up", kPadTriggerRight, kScanCtrlUp},
        {"left trigger cuts thrust", kPadTriggerLeft, kScanCtrlDown},
    };
    for (const TriggerRow& row : rows) {
        SCOPED_TRACE(row.name);
        ControllerMap map;
        PadOutput out;
        // One below kTriggerPress is not yet a press; the value itself is.
        pad_axis(map, row.axis, kTriggerPress - 1, 0, out);
        EXPECT_TRUE(out.keys.empty());
        pad_axis(map, row.axis, kTriggerPress, 1 * kMs, out);
        ASSERT_EQ(out.keys.size(), 1u);
        EXPECT_EQ(out.keys[0].character, 0);
        EXPECT_EQ(out.keys[0].scan, row.scan);
        // Wobbling between the two points neither releases nor presses.
        pad_axis(map, row.axis, kTriggerRelease, 2 * kMs, out);
        pad_axis(map, row.axis, 32767, 3 * kMs, out);
        EXPECT_EQ(out.keys.size(), 1u);
        // One below kTriggerRelease lets the trigger go, so reaching kTriggerPress again counts as
        // a new press and gives the second keystroke.
        pad_axis(map, row.axis, kTriggerRelease - 1, 4 * kMs, out);
        pad_axis(map, row.axis, kTriggerPress, 5 * kMs, out);
        EXPECT_EQ(out.keys.size(), 2u);
    }
}

// dx and dy are the motion expected over elapsed_ns: positive x is right, positive y is toward the
// user.
struct StickRow {
    const char* name;
    int16_t x;
    int16_t y;
    int dead_zone;
    double sensitivity;
    uint64_t elapsed_ns;
    int32_t dx;
    int32_t dy;
};

TEST(ControllerMap, LeftStickMovesLikeTheMouse) {
    // Full deflection at sensitivity 1 gives 600 counts a second, so a quarter second gives 150.
    // Travel is measured from the edge of the dead zone: (20384 - 8000) / (32767 - 8000) is about
    // 0.5, hence 300. A value equal to the dead zone still gives nothing.
    const StickRow rows[] = {
        {"centred", 0, 0, 8000, 1.0, 1000 * kMs, 0, 0},
        {"inside the dead zone", 8000, -8000, 8000, 1.0, 1000 * kMs, 0, 0},
        {"full right for a second", 32767, 0, 8000, 1.0, 1000 * kMs, 600, 0},
        {"full left and toward the user", -32768, 32767, 8000, 1.0, 1000 * kMs, -600, 600},
        {"full up for a quarter second", 0, -32767, 8000, 1.0, 250 * kMs, 0, -150},
        {"sensitivity 2 doubles it", 32767, 0, 8000, 2.0, 1000 * kMs, 1200, 0},
        {"half way past the dead zone", 20384, 0, 8000, 1.0, 1000 * kMs, 300, 0},
        {"no dead zone", 16384, 0, 0, 1.0, 1000 * kMs, 300, 0},
        {"the right stick does not look", 0, 0, 8000, 1.0, 1000 * kMs, 0, 0},
    };
    for (const StickRow& row : rows) {
        SCOPED_TRACE(row.name);
        ControllerMap map;
        map.tuning.dead_zone = row.dead_zone;
        map.tuning.sensitivity = row.sensitivity;
        PadOutput out;
        // A tick before the stick moves sets the starting time, so the later tick covers just
        // elapsed_ns.
        pad_tick(map, 5 * kMs, out);
        pad_axis(map, kPadLeftX, row.x, 5 * kMs, out);
        pad_axis(map, kPadLeftY, row.y, 5 * kMs, out);
        // The right stick is held hard over in every row, so any motion it added would upset dx.
        pad_axis(map, kPadRightX, 32767, 5 * kMs, out);
        pad_tick(map, 5 * kMs + row.elapsed_ns, out);
        EXPECT_NEAR(out.dx, row.dx, 1);
        EXPECT_NEAR(out.dy, row.dy, 1);
        EXPECT_TRUE(out.keys.empty());
    }
}

TEST(ControllerMap, SmallStepsCarryTheirFractions) {
    // A stick just past the dead zone, looked at every millisecond, still
    // moves: the fractions add up rather than being dropped each time.
    ControllerMap map;
    PadOutput out;
    pad_tick(map, 0, out);
    pad_axis(map, kPadLeftX, 32767, 0, out);
    // Each tick is worth 600 / 1000 = 0.6 of a count, so dropping fractions would leave dx at 0.
    for (int ms = 1; ms <= 1000; ++ms) {
        pad_tick(map, static_cast<uint64_t>(ms) * kMs, out);
    }
    EXPECT_NEAR(out.dx, 600, 1);
}

TEST(ControllerMap, ReleaseAllForgetsHeldButtonsAndStickButKeepsTuning) {
    ControllerMap map;
    map.tuning.sensitivity = 3.0;
    PadOutput out;
    pad_tick(map, 0, out);
    pad_button(map, kPadA, true, 0, out);
    pad_axis(map, kPadTriggerRight, 32767, 0, out);
    pad_axis(map, kPadLeftX, 32767, 0, out);
    pad_release_all(map);
    // Clears the keystrokes the presses above already gave, leaving only what comes after the
    // release.
    out = PadOutput{};
    pad_tick(map, 2000 * kMs, out);
    // The second tick spans two full seconds after the first, time enough for a stick still held
    // over to show in dx.
    pad_tick(map, 4000 * kMs, out);
    EXPECT_TRUE(out.keys.empty());
    EXPECT_EQ(out.dx, 0);
    // Tuning is a setting, not held input, so replacing the whole map with a fresh one would fail
    // here.
    EXPECT_EQ(map.tuning.sensitivity, 3.0);
}

} // namespace

namespace {

// The program's side of the key buffer: polls a millisecond apart hand the
// controller's keystrokes in, and a frame every 27 ms takes the oldest
// keystroke and drops the rest.
struct ProgramReading {
    std::vector<PadKeystroke> buffer;
    std::vector<PadKeystroke> read;
    void poll(ControllerMap& map, PadOutput& out) {
        pad_hand_on(map, buffer.empty(), out);
        buffer.insert(buffer.end(), out.keys.begin(), out.keys.end());
        out = PadOutput{};
    }
    void frame() {
        if (!buffer.empty()) {
            read.push_back(buffer.front());
        }
        buffer.clear();
    }
};

} // namespace

// Start pressed while the right trigger is held for thrust, at every
// millisecond of two repeat intervals: the program reads Esc every time (a
// repeat that came first in the frame used to swallow it), and the thrust
// goes on repeating before and after.
TEST(ControllerMap, APressIsNeverSwallowedByARepeat) {
    for (uint64_t press_ms = 600; press_ms < 600 + 2 * kPadRepeatIntervalNs / kMs; ++press_ms) {
        SCOPED_TRACE(press_ms);
        ControllerMap map;
        ProgramReading program;
        PadOutput out;
        for (uint64_t ms = 0; ms < 900; ++ms) {
            const uint64_t now = ms * kMs;
            if (ms == 0) {
                pad_axis(map, kPadTriggerRight, 32767, now, out);
            }
            if (ms == press_ms) {
                pad_button(map, kPadStart, true, now, out);
            }
            if (ms == press_ms + 80) {
                pad_button(map, kPadStart, false, now, out);
            }
            pad_tick(map, now, out);
            program.poll(map, out);
            if (ms % 27 == 26) {
                program.frame();
            }
        }
        int escapes = 0;
        int thrusts_after = 0;
        for (const PadKeystroke& key : program.read) {
            escapes += key.character == kKeyEscape ? 1 : 0;
            thrusts_after += escapes > 0 && key.scan == kScanCtrlUp ? 1 : 0;
        }
        EXPECT_EQ(escapes, 1);
        EXPECT_GT(thrusts_after, 3);
        EXPECT_EQ(program.read.front().scan, kScanCtrlUp);
    }
}

// Two buttons pressed within one frame both reach the program, in the order
// pressed, a frame apart; a press waiting when the controller goes is not
// lost.
TEST(ControllerMap, PressesWaitTheirTurnInOrder) {
    ControllerMap map;
    ProgramReading program;
    PadOutput out;
    pad_button(map, kPadA, true, 0, out);
    program.poll(map, out);
    pad_button(map, kPadB, true, kMs, out);
    pad_button(map, kPadX, true, 2 * kMs, out);
    program.poll(map, out);
    pad_release_all(map);
    program.frame();
    program.poll(map, out);
    program.frame();
    program.poll(map, out);
    program.frame();
    program.poll(map, out);
    program.frame();
    ASSERT_EQ(program.read.size(), 3u);
    EXPECT_EQ(program.read[0].scan, kScanF4);
    EXPECT_EQ(program.read[1].scan, kScanF3);
    EXPECT_EQ(program.read[2].scan, kScanF1);
}
