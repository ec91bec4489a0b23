// The desktop backend's input, pushed into SDL's queue as a controller, the
// mouse and the keyboard would send it (no device needed,
// SDL_VIDEODRIVER=dummy): controller events must come out of the key buffer
// and the mouse exactly as the keyboard's keystrokes and the mouse's motion
// do, and the settings change the mouse and the keys as they say.
#include "platform/backend.h"
#include "platform/controller_map.h"
#include "platform/keycodes.h"
#include "platform/layer_state.h"
#include "platform/platform.h"
#include "platform/session.h"
#include "platform/settings.h"
#include "platform/tap.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include <time.h>

namespace {

void push_button(uint8_t button, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    event.cbutton.which = 0;
    event.cbutton.button = button;
    event.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void push_axis(uint8_t axis, int16_t value) {
    SDL_Event event{};
    event.type = SDL_CONTROLLERAXISMOTION;
    event.caxis.which = 0;
    event.caxis.axis = axis;
    event.caxis.value = value;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// Lets the backend look at its input (it looks at most once a millisecond).
void poll_after(uint64_t ns) {
    backend_sleep_ns(ns);
    backend_poll_events();
}

// Every keystroke in the buffer, as (character, scan) pairs.
std::vector<std::pair<uint8_t, uint8_t>> take_keystrokes() {
    std::vector<std::pair<uint8_t, uint8_t>> keys;
    while (key_ready()) {
        const uint8_t c = read_key();
        const uint8_t scan = c == 0 ? read_key() : 0;
        keys.emplace_back(c, scan);
    }
    return keys;
}

class SdlInput : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        reset_platform_layer();
        reset_session();
        set_graphics_mode();
        poll_after(2000000);
        take_keystrokes();
        int32_t dx = 0;
        int32_t dy = 0;
        uint8_t buttons = 0;
        backend_read_mouse(&dx, &dy, &buttons);
    }
    void TearDown() override {
        // Nothing stays held for the next test.
        SDL_Event event{};
        event.type = SDL_CONTROLLERDEVICEREMOVED;
        event.cdevice.which = -1;
        SDL_PushEvent(&event);
        poll_after(2000000);
        take_keystrokes();
        set_text_mode();
    }
};

struct PressRow {
    const char* name;
    uint8_t button;
    uint8_t character;
    uint8_t scan;
};

TEST_F(SdlInput, ButtonsBecomeTheirKeysKeystrokes) {
    const PressRow rows[] = {
        {"A: DOCK", SDL_CONTROLLER_BUTTON_A, 0, kScanF4},
        {"B: EXTR", SDL_CONTROLLER_BUTTON_B, 0, kScanF3},
        {"X: SPIN", SDL_CONTROLLER_BUTTON_X, 0, kScanF1},
        {"Y: LEAD", SDL_CONTROLLER_BUTTON_Y, 0, kScanF2},
        {"left stick: ORIG", SDL_CONTROLLER_BUTTON_LEFTSTICK, 0, kScanF5},
        {"back: snapshot", SDL_CONTROLLER_BUTTON_BACK, 0, kScanF6},
        {"right shoulder: pick up", SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0, kScanPageUp},
        {"left shoulder: put down", SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0, kScanPageDown},
        {"start: Esc", SDL_CONTROLLER_BUTTON_START, kKeyEscape, 0},
    };
    for (const PressRow& row : rows) {
        SCOPED_TRACE(row.name);
        push_button(row.button, true);
        push_button(row.button, false);
        poll_after(2000000);
        const auto keys = take_keystrokes();
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(keys[0].first, row.character);
        EXPECT_EQ(keys[0].second, row.scan);
    }
}

TEST_F(SdlInput, TriggersThrustAndHeldTriggerRepeats) {
    push_axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    poll_after(2000000);
    auto keys = take_keystrokes();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].second, kScanCtrlUp);
    // Held past the repeat delay: more of the same.
    poll_after(kPadRepeatDelayNs + 3 * kPadRepeatIntervalNs);
    poll_after(kPadRepeatIntervalNs + 2000000);
    keys = take_keystrokes();
    EXPECT_GE(keys.size(), 1u);
    for (const auto& k : keys) {
        EXPECT_EQ(k.second, kScanCtrlUp);
    }
    push_axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
    push_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    poll_after(2000000);
    keys = take_keystrokes();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].second, kScanCtrlDown);
    push_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);
    poll_after(kPadRepeatDelayNs + 2000000);
    EXPECT_TRUE(take_keystrokes().empty()) << "a released trigger does not repeat";
}

// A button pressed while the key buffer still holds a keystroke (a held
// trigger's thrust the program has not read yet) waits for the program to
// read it and drop the rest: the program's one keystroke a frame never
// swallows it.
TEST_F(SdlInput, APressWaitsForTheKeyBufferToEmpty) {
    push_axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    poll_after(2000000);
    ASSERT_TRUE(key_ready());
    push_button(SDL_CONTROLLER_BUTTON_START, true);
    push_button(SDL_CONTROLLER_BUTTON_START, false);
    poll_after(2000000);
    // A frame: one keystroke read, the rest dropped.
    const uint8_t first = read_key();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(read_key(), kScanCtrlUp);
    flush_keys();
    poll_after(2000000);
    const auto keys = take_keystrokes();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].first, kKeyEscape);
    push_axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
    poll_after(2000000);
    take_keystrokes();
}

TEST_F(SdlInput, LeftStickMovesTheMouseAndRemovalStopsIt) {
    push_axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    push_axis(SDL_CONTROLLER_AXIS_LEFTY, -32767);
    poll_after(2000000);
    poll_after(100000000);
    int32_t dx = 0;
    int32_t dy = 0;
    uint8_t buttons = 0;
    backend_read_mouse(&dx, &dy, &buttons);
    // 600 counts a second at full deflection: about 60 in 100 ms.
    EXPECT_GT(dx, 30);
    EXPECT_LT(dy, -30);
    EXPECT_NEAR(dx, -dy, 1);
    EXPECT_EQ(buttons, 0);
    // The controller goes away with the stick held over: the view stops.
    SDL_Event event{};
    event.type = SDL_CONTROLLERDEVICEREMOVED;
    event.cdevice.which = 12345;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    poll_after(2000000);
    backend_read_mouse(&dx, &dy, &buttons);
    poll_after(100000000);
    backend_read_mouse(&dx, &dy, &buttons);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
}

// The wheel's steps add up until read, a flipped wheel's the other way.
TEST_F(SdlInput, WheelStepsAddUpUntilRead) {
    backend_read_wheel();
    const struct {
        int32_t y;
        uint32_t direction;
    } steps[] = {{1, SDL_MOUSEWHEEL_NORMAL},
                 {2, SDL_MOUSEWHEEL_NORMAL},
                 {1, SDL_MOUSEWHEEL_FLIPPED},
                 {-3, SDL_MOUSEWHEEL_NORMAL}};
    for (const auto& step : steps) {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.y = step.y;
        event.wheel.direction = step.direction;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    poll_after(2000000);
    EXPECT_EQ(backend_read_wheel(), 1 + 2 - 1 - 3);
    EXPECT_EQ(backend_read_wheel(), 0) << "read once";
}

TEST_F(SdlInput, AddedDeviceThatCannotOpenIsReportedAndIgnored) {
    SDL_Event event{};
    event.type = SDL_CONTROLLERDEVICEADDED;
    event.cdevice.which = 99;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    poll_after(2000000);
    EXPECT_TRUE(take_keystrokes().empty());
    push_button(SDL_CONTROLLER_BUTTON_A, true);
    poll_after(2000000);
    EXPECT_EQ(take_keystrokes().size(), 1u);
    push_button(SDL_CONTROLLER_BUTTON_A, false);
}

void push_motion(int32_t xrel, int32_t yrel) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.xrel = xrel;
    event.motion.yrel = yrel;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void push_mouse_button(uint8_t button, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void push_key(SDL_Scancode code) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.scancode = code;
    event.key.state = SDL_PRESSED;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    event.type = SDL_KEYUP;
    event.key.state = SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// The window takes the mouse when it first gets the focus.
void give_focus() {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    poll_after(2000000);
}

// A controller plugged in while the program runs (SDL's virtual joystick,
// seen by the backend as a real one): opened on its arrival, its button
// pressed through SDL's own controller mapping, then pulled out.
TEST_F(SdlInput, HotPluggedControllerIsOpenedUsedAndLetGo) {
    // The dummy driver's window never has the focus, and SDL holds back a
    // controller's input from a program none of whose windows has it.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    const int index = SDL_JoystickAttachVirtual(
        SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    if (index < 0) {
        GTEST_SKIP() << "no virtual joysticks here: " << SDL_GetError();
    }
    poll_after(2000000);
    SDL_Joystick* stick = SDL_JoystickOpen(index);
    ASSERT_NE(stick, nullptr) << SDL_GetError();
    // The backend opened it as a game controller on its arrival.
    EXPECT_NE(SDL_GameControllerFromInstanceID(SDL_JoystickInstanceID(stick)), nullptr);
    ASSERT_EQ(SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_B, 1), 0);
    poll_after(2000000);
    ASSERT_EQ(SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_B, 0), 0);
    poll_after(2000000);
    auto keys = take_keystrokes();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].second, kScanF3);
    // Pulled out with the right trigger held: it does not go on thrusting.
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767), 0);
    poll_after(2000000);
    EXPECT_EQ(take_keystrokes().size(), 1u);
    SDL_JoystickClose(stick);
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
    poll_after(2000000);
    EXPECT_EQ(SDL_NumJoysticks(), 0);
    poll_after(kPadRepeatDelayNs + 2000000);
    EXPECT_TRUE(take_keystrokes().empty());
}

struct MouseRow {
    const char* name;
    double sensitivity;
    bool swap;
    int32_t dx; // of two motions of (3, -2)
    int32_t dy;
    uint8_t left_gives;
};

TEST_F(SdlInput, MouseSettingsScaleMotionAndSwapButtons) {
    const MouseRow rows[] = {
        {"defaults: as it comes", 1.0, false, 6, -4, 1},
        {"sensitivity 2.5, fractions carried", 2.5, false, 15, -10, 1},
        {"sensitivity 0.5", 0.5, false, 3, -2, 1},
        {"buttons swapped", 1.0, true, 6, -4, 2},
    };
    give_focus();
    for (const MouseRow& row : rows) {
        SCOPED_TRACE(row.name);
        user_session.settings.mouse_sensitivity = row.sensitivity;
        user_session.settings.swap_buttons = row.swap;
        push_motion(3, -2);
        push_motion(3, -2);
        push_mouse_button(SDL_BUTTON_LEFT, true);
        push_mouse_button(SDL_BUTTON_LEFT, false);
        poll_after(2000000);
        int32_t dx = 0;
        int32_t dy = 0;
        uint8_t buttons = 0;
        backend_read_mouse(&dx, &dy, &buttons);
        EXPECT_EQ(dx, row.dx);
        EXPECT_EQ(dy, row.dy);
        EXPECT_EQ(buttons, row.left_gives);
    }
    user_session.settings = Settings{};
}

TEST_F(SdlInput, BoundKeyGivesTheCommandsKeystroke) {
    push_key(SDL_SCANCODE_D);
    poll_after(2000000);
    auto keys = take_keystrokes();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].first, 'd');
    user_session.settings.bindings.push_back(KeyBinding{SDL_SCANCODE_D, 0, kScanF4});
    push_key(SDL_SCANCODE_D);
    push_key(SDL_SCANCODE_F4); // its own key still docks
    poll_after(2000000);
    keys = take_keystrokes();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].second, kScanF4);
    EXPECT_EQ(keys[1].second, kScanF4);
    user_session.settings = Settings{};
}

void push_key_event(SDL_Scancode code, bool down, Uint16 mod = KMOD_NONE) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.scancode = code;
    event.key.keysym.mod = mod;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// A key bound in the settings gives its command only pressed alone: with
// Shift, Ctrl or Alt held it is the key it always was (with dock = D,
// Shift+D still saves situation D), whichever side's modifier it is.
TEST_F(SdlInput, ABindingTakesItsKeyOnlyPressedAlone) {
    struct Row {
        const char* name;
        SDL_Scancode modifier_key; // SDL_SCANCODE_UNKNOWN: none
        Uint16 mod;
    };
    const Row rows[] = {
        {"alone", SDL_SCANCODE_UNKNOWN, KMOD_NONE},
        {"left Shift", SDL_SCANCODE_LSHIFT, KMOD_LSHIFT},
        {"right Shift", SDL_SCANCODE_RSHIFT, KMOD_RSHIFT},
        {"left Ctrl", SDL_SCANCODE_LCTRL, KMOD_LCTRL},
        {"right Ctrl", SDL_SCANCODE_RCTRL, KMOD_RCTRL},
        {"left Alt", SDL_SCANCODE_LALT, KMOD_LALT},
        {"right Alt", SDL_SCANCODE_RALT, KMOD_RALT},
    };
    // The keystrokes of D pressed with the row's modifier, and the Shift
    // bits of the keyboard byte with each.
    const auto press_d = [](const Row& row) {
        set_keyboard_flags(0);
        if (row.modifier_key != SDL_SCANCODE_UNKNOWN) {
            push_key_event(row.modifier_key, true, row.mod);
        }
        push_key_event(SDL_SCANCODE_D, true, row.mod);
        push_key_event(SDL_SCANCODE_D, false, row.mod);
        if (row.modifier_key != SDL_SCANCODE_UNKNOWN) {
            push_key_event(row.modifier_key, false);
        }
        poll_after(2000000);
        std::vector<std::pair<uint8_t, uint8_t>> keys;
        std::vector<uint8_t> shifts;
        while (key_ready()) {
            const uint8_t c = read_key();
            const uint8_t scan = c == 0 ? read_key() : 0;
            keys.emplace_back(c, scan);
            shifts.push_back(static_cast<uint8_t>(last_key_flags() & (kLeftShift | kRightShift)));
        }
        return std::make_pair(keys, shifts);
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        user_session.settings = Settings{};
        const auto unbound = press_d(row);
        user_session.settings.bindings.push_back(KeyBinding{SDL_SCANCODE_D, 0, kScanF4});
        const auto bound = press_d(row);
        if (row.modifier_key == SDL_SCANCODE_UNKNOWN) {
            EXPECT_EQ(bound.first, (std::vector<std::pair<uint8_t, uint8_t>>{{0, kScanF4}}));
            continue;
        }
        EXPECT_EQ(bound, unbound) << "the binding took the modified key";
        for (const auto& key : bound.first) {
            EXPECT_NE(key.second, kScanF4);
        }
    }
    // Left Shift + D: the situation save's keystroke, a 'D' with left Shift.
    const auto shifted = press_d(rows[1]);
    ASSERT_EQ(shifted.first.size(), 1u);
    EXPECT_EQ(shifted.first[0].first, 'D');
    EXPECT_EQ(shifted.second[0], kLeftShift);
    user_session.settings = Settings{};
}

// The desktop's Shift and lock keys go through the keyboard's one sink: a
// quick Shift+K, whose Shift is up again within the same poll, is recorded
// with its Shift, the lock keys' changes with the poll they came in; during
// a replay the same keys change neither the key buffer nor the byte.
TEST_F(SdlInput, ShiftAndLockKeysReachARecordingAndNotAReplay) {
    set_keyboard_flags(0);
    tap::start_recording();
    push_key_event(SDL_SCANCODE_LSHIFT, true, KMOD_LSHIFT);
    push_key_event(SDL_SCANCODE_K, true, KMOD_LSHIFT);
    push_key_event(SDL_SCANCODE_K, false, KMOD_LSHIFT);
    push_key_event(SDL_SCANCODE_LSHIFT, false);
    push_key_event(SDL_SCANCODE_CAPSLOCK, true);
    push_key_event(SDL_SCANCODE_CAPSLOCK, false);
    push_key_event(SDL_SCANCODE_F12, true);
    push_key_event(SDL_SCANCODE_F12, false);
    backend_sleep_ns(2000000);
    EXPECT_FALSE(tap_poll_events());
    std::vector<uint8_t> bytes;
    tap::take_segment(&bytes);
    tap::stop();
    EXPECT_EQ(keyboard_flags(), kCapsLock | kScrollLock);
    ASSERT_EQ(read_key(), 'K');
    EXPECT_EQ(last_key_flags(), kLeftShift);

    tap::Segment segment;
    tap::SegmentContext context;
    ASSERT_EQ(tap::decode_segment(bytes.data(), bytes.size(), &context, &segment), "");
    ASSERT_EQ(segment.polls.size(), 1u);
    const tap::Poll& poll = segment.polls[0].poll;
    ASSERT_EQ(poll.key_count, 1u);
    EXPECT_TRUE(poll.keys_carry_flags);
    EXPECT_EQ(segment.keys[0].character, 'K');
    EXPECT_EQ(segment.keys[0].flags, kLeftShift);
    EXPECT_TRUE(poll.flags_changed);
    EXPECT_EQ(poll.flags_after, kCapsLock | kScrollLock);

    tap::start_replay(false);
    push_key_event(SDL_SCANCODE_CAPSLOCK, true);
    push_key_event(SDL_SCANCODE_SCROLLLOCK, true);
    push_key_event(SDL_SCANCODE_RSHIFT, true, KMOD_RSHIFT);
    push_key_event(SDL_SCANCODE_A, true, KMOD_RSHIFT);
    poll_after(2000000);
    EXPECT_EQ(keyboard_flags(), kCapsLock | kScrollLock) << "the replay's byte stays";
    EXPECT_FALSE(tap::stop_requested());
    tap::stop();
    EXPECT_TRUE(take_keystrokes().empty());
    push_key_event(SDL_SCANCODE_RSHIFT, false);
    poll_after(2000000);
    set_keyboard_flags(0);
}

// After SIGTERM the program has a second to look at its input; a program
// that never looks is ended at the deadline, one that has looked ends in its
// own time (a recording completed on the way is not cut off).
TEST(SdlSignals, TheQuitDeadlineEndsOnlyAProgramThatNeverLooked) {
    struct Row {
        const char* name;
        bool looks;
        int code;
    };
    const Row rows[] = {
        {"never looks", false, 0},
        {"looks and takes its time", true, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto quit_then_wait = [&row] {
            std::raise(SIGTERM);
            if (row.looks && !backend_poll_events()) {
                std::_Exit(4);
            }
            timespec wait;
            wait.tv_sec = 1;
            wait.tv_nsec = 500000000;
            while (nanosleep(&wait, &wait) != 0) {
            }
            std::_Exit(3);
        };
        EXPECT_EXIT(quit_then_wait(), testing::ExitedWithCode(row.code), "");
    }
}

} // namespace
