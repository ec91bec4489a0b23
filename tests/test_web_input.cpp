// The browser backend's input rules: KeyboardEvent.code names into the
// desktop's keystrokes and keyboard status byte, the Esc that releases the
// pointer lock, and the mouse through the lock.
#include "app/program/program.h"
#include "platform/dom_codes.h"
#include "platform/keycodes.h"
#include "platform/keymap.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"
#include "platform/session.h"
#include "platform/web_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The tests play the page's part: they call the web key and mouse handlers directly, then read the
// outcome through the keyboard calls or web_take_mouse. Key events only queue up in the handlers,
// so web_apply_input has to run before a keystroke or a changed status byte can be seen. The
// handlers' return value is immediate and tells the page what to do with the key or click.
class WebInputTest : public ::testing::Test {
  protected:
    // The session, the keyboard and the web input are reached through free functions and outlive a
    // test, so a lock key left on or a button left down would otherwise carry into the next one.
    void SetUp() override {
        reset_session();
        reset_program_state();
        scripted::reset();
        set_graphics_mode();
        set_keyboard_flags(0);
        reset_web_input();
    }

    // Every keystroke waiting, as (character, scan) pairs: an extended key
    // is character 0 and its scan code.
    // (after the backend's poll has handed on what the page's handlers
    // queued).
    std::vector<std::pair<int, int>> keystrokes() {
        web_apply_input();
        std::vector<std::pair<int, int>> out;
        while (key_ready()) {
            // An extended key takes two reads, first 0 and then its scan code. Both must be read
            // in the same pass, or the scan code would be taken for a character. The up arrow
            // gives {0, kScanUp}, a plain a gives {'a', 0}. The loop empties the buffer, so a
            // second call returns only what came since.
            const int c = read_key();
            out.emplace_back(c, c == 0 ? read_key() : 0);
        }
        return out;
    }
};

using Strokes = std::vector<std::pair<int, int>>;

// Needs no fixture, as the lookup is tested by itself. Names must match in case ("keya" is
// unknown), and 0 stands for every name without a usage here. Digit0 comes after the other digits,
// at 39, not before Digit1 at 30.
TEST(DomCodes, NamesAreUsbUsages) {
    struct Row {
        const char* code;
        int usage;
    };
    static const Row rows[] = {
        {"KeyA", 4},
        {"KeyZ", 29},
        {"Digit1", 30},
        {"Digit0", 39},
        {"Enter", 40},
        {"Escape", 41},
        {"Tab", 43},
        {"Space", 44},
        {"Slash", 56},
        {"CapsLock", 57},
        {"F1", 58},
        {"F10", 67},
        {"F12", 69},
        {"ScrollLock", 71},
        {"PageUp", 75},
        {"ArrowUp", 82},
        {"NumLock", 83},
        {"NumpadEnter", 88},
        {"Numpad1", 89},
        {"Numpad0", 98},
        {"NumpadDecimal", 99},
        {"ShiftLeft", 225},
        {"ShiftRight", 229},
        {"keya", 0},
        {"", 0},
        {"MediaPlayPause", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(usage_from_dom_code(row.code), row.usage);
    }
    EXPECT_EQ(usage_from_dom_code(nullptr), 0);
}

// A key in the page gives the keystroke the same key gives on the desktop.
TEST_F(WebInputTest, KeysGiveTheDesktopsKeystrokes) {
    struct Row {
        const char* name;
        const char* code;
        unsigned modifiers;
        uint8_t flags; // keyboard_flags() before the key
        Strokes expected;
    };
    // The lock rows pass no modifiers and the Ctrl and Alt rows leave the status byte at 0, so the
    // locks must work from the status byte alone, and Ctrl and Alt from the event's modifiers
    // alone. Ctrl with a letter gives the letter's place in the alphabet, so a gives 1.
    const Row rows[] = {
        {"a", "KeyA", 0, 0, {{'a', 0}}},
        {"Shift+a", "KeyA", kModShift, kLeftShift, {{'A', 0}}},
        {"Caps Lock a", "KeyA", 0, kCapsLock, {{'A', 0}}},
        {"Ctrl+a", "KeyA", kModCtrl, 0, {{1, 0}}},
        {"Alt+a gives nothing", "KeyA", kModAlt, 0, {}},
        {"Esc, pointer free", "Escape", 0, 0, {{27, 0}}},
        {"F1", "F1", 0, 0, {{0, kScanF1}}},
        {"up", "ArrowUp", 0, 0, {{0, kScanUp}}},
        {"Ctrl+up", "ArrowUp", kModCtrl, 0, {{0, kScanCtrlUp}}},
        {"keypad 8", "Numpad8", 0, 0, {{0, kScanUp}}},
        {"keypad 8, Num Lock", "Numpad8", 0, kNumLock, {{'8', 0}}},
        {"unknown key", "Lang1", 0, 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        flush_keys();
        // The status byte is set directly instead of by pressing Shift or a lock key, so a row
        // depends on nothing but the translation of its own key.
        set_keyboard_flags(row.flags);
        web_key_down(row.code, false, row.modifiers, 0.0);
        EXPECT_EQ(keystrokes(), row.expected);
    }
}

// A Shift bit follows its key down and up, while a lock bit flips on each new press and ignores
// the release. The status byte changes only in web_apply_input, hence the poll before each check.
TEST_F(WebInputTest, ShiftAndLockKeysKeepTheStatusByte) {
    EXPECT_EQ(web_key_down("ShiftLeft", false, kModShift, 0.0), kWebKeyTaken);
    web_apply_input();
    EXPECT_EQ(keyboard_flags(), kLeftShift);
    web_key_down("ShiftRight", false, kModShift, 0.0);
    web_apply_input();
    EXPECT_EQ(keyboard_flags(), kLeftShift | kRightShift);
    EXPECT_TRUE(web_key_up("ShiftLeft"));
    web_apply_input();
    EXPECT_EQ(keyboard_flags(), kRightShift) << "each Shift is released apart";
    web_key_up("ShiftRight");
    web_apply_input();
    EXPECT_EQ(keyboard_flags(), 0);

    web_key_down("CapsLock", false, 0, 0.0);
    web_apply_input();
    EXPECT_EQ(keyboard_flags(), kCapsLock);
    web_key_down("CapsLock", true, 0, 0.0);
    web_apply_input();
    EXPECT_EQ(keyboard_flags(), kCapsLock) << "a held lock key toggles once";
    // No key-up was sent for Caps Lock, so it is the repeat argument being false that makes this a
    // new press and turns the lock off.
    web_key_down("CapsLock", false, 0, 0.0);
    web_apply_input();
    EXPECT_EQ(keyboard_flags(), 0);

    web_key_down("F12", false, 0, 0.0);
    web_apply_input();
    EXPECT_EQ(keyboard_flags(), kScrollLock) << "F12 is a Scroll Lock key";
    // F12 and ScrollLock flip the same bit, so this press undoes the one before.
    web_key_down("ScrollLock", false, 0, 0.0);
    web_apply_input();
    EXPECT_EQ(keyboard_flags(), 0);
    web_key_down("NumLock", false, 0, 0.0);
    web_apply_input();
    EXPECT_EQ(keyboard_flags(), kNumLock);
    EXPECT_TRUE(keystrokes().empty()) << "shift and lock keys give no keystroke";

    web_key_down("ShiftLeft", false, kModShift, 0.0);
    // No key-up arrives for a Shift let go while another window has the focus. Num Lock, still on
    // from above, must survive, since a lock does not depend on a key being held.
    web_focus_lost();
    web_apply_input();
    EXPECT_EQ(keyboard_flags(), kNumLock) << "a lost focus releases both Shifts";
}

// The page's handlers run while the program sleeps: what they see waits for
// the backend's poll, in order, so that a recording notes a Shift with the
// key typed under it, and the letter follows the Shift and the locks
// queued before it.
TEST_F(WebInputTest, KeysWaitForThePollInOrder) {
    web_key_down("ShiftLeft", false, kModShift, 0.0);
    EXPECT_EQ(web_key_down("KeyK", false, kModShift, 1.0), kWebKeyTaken);
    web_key_up("ShiftLeft");
    web_key_down("CapsLock", false, 0, 2.0);
    web_key_down("KeyQ", false, 0, 3.0);
    web_key_down("F12", false, 0, 4.0);
    EXPECT_EQ(keyboard_flags(), 0) << "nothing reaches the keyboard before the poll";
    EXPECT_FALSE(key_ready());

    web_apply_input();
    // Shift went down and up within the queue, so the status byte after the poll shows only the
    // locks. What each letter was typed under has to come from last_key_flags.
    EXPECT_EQ(keyboard_flags(), kCapsLock | kScrollLock);
    ASSERT_EQ(read_key(), 'K');
    // These flags belong to the key read last, so they are checked before the next read_key.
    EXPECT_EQ(last_key_flags(), kLeftShift) << "the K came with the Shift down";
    ASSERT_EQ(read_key(), 'Q') << "the Caps Lock queued before it counts";
    // Scroll Lock is missing here because F12 was queued after the Q.
    EXPECT_EQ(last_key_flags(), kCapsLock);
    EXPECT_FALSE(key_ready());

    // Were the queue replayed, both locks would flip again and the status byte would fall to 0.
    web_apply_input();
    EXPECT_EQ(keyboard_flags(), kCapsLock | kScrollLock) << "the queue was emptied";
    web_focus_lost();
    web_key_down("ShiftRight", false, kModShift, 5.0);
    // The focus loss has to queue behind the Shift. If it acted at once, the poll would apply the
    // Shift afterwards and leave it stuck down.
    web_focus_lost();
    EXPECT_EQ(keyboard_flags(), kCapsLock | kScrollLock);
    web_apply_input();
    EXPECT_EQ(keyboard_flags(), kCapsLock | kScrollLock) << "the focus loss came last";
}

TEST_F(WebInputTest, HeldKeysRepeat) {
    web_key_down("KeyX", false, 0, 0.0);
    web_key_down("KeyX", true, 0, 10.0);
    web_key_down("KeyX", true, 0, 20.0);
    EXPECT_EQ(keystrokes(), (Strokes{{'x', 0}, {'x', 0}, {'x', 0}}));
}

TEST_F(WebInputTest, PageKeys) {
    EXPECT_EQ(web_key_down("Enter", false, kModAlt, 0.0), kWebKeyFullscreen);
    EXPECT_EQ(web_key_down("NumpadEnter", false, kModAlt, 0.0), kWebKeyFullscreen);
    // A held Alt+Enter is swallowed on repeat, so the page does not flip in and out of full screen
    // while the keys stay down.
    EXPECT_EQ(web_key_down("Enter", true, kModAlt, 0.0), kWebKeyTaken);
    EXPECT_EQ(web_key_down("F10", false, kModCtrl, 0.0), kWebKeyFreeMouse);
    EXPECT_TRUE(keystrokes().empty());
    EXPECT_EQ(web_key_down("Enter", false, 0, 0.0), kWebKeyTaken);
    EXPECT_EQ(keystrokes(), (Strokes{{13, 0}}));
}

// The browser lets the pointer lock go on Esc by itself: that Esc must not
// also end the flight, whether its keydown comes before or after the lock
// is gone. A later Esc with the pointer free is the program's.
TEST_F(WebInputTest, TheEscThatReleasesThePointerIsTheBrowsers) {
    struct Row {
        const char* name;
        bool held;       // the pointer is locked when Esc goes down
        double released; // when the lock went (ms), if not held
        double now;
        bool programs;
    };
    // The two rows around kBrowserEscMs lie one millisecond to either side of it; the exact limit
    // is not pinned down.
    static const Row rows[] = {
        {"pointer locked", true, 0.0, 1000.0, false},
        {"lock gone just before", false, 1000.0, 1010.0, false},
        {"lock gone at the edge", false, 1000.0, 1000.0 + kBrowserEscMs - 1.0, false},
        {"pointer free for a while", false, 1000.0, 1000.0 + kBrowserEscMs + 1.0, true},
        {"never locked", false, -1e9, 5.0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        flush_keys();
        // Forgets the lock and release time of the row before, which could otherwise decide this
        // row's Esc.
        reset_web_input();
        // A release is always preceded by taking the lock, so that it is a real change of state.
        // The -1e9 of the last row only marks that neither call is made.
        if (row.held) {
            web_pointer_lock_changed(true, 0.0);
        } else if (row.released > -1e8) {
            web_pointer_lock_changed(true, 0.0);
            web_pointer_lock_changed(false, row.released);
        }
        const WebKeyAction action = web_key_down("Escape", false, 0, row.now);
        EXPECT_EQ(action, row.programs ? kWebKeyTaken : kWebKeyBrowserEsc);
        EXPECT_EQ(keystrokes(), row.programs ? (Strokes{{27, 0}}) : Strokes{});
    }
}

// Buttons go in by the browser's numbers, 0 for left and 2 for right, and come out of
// web_take_mouse as bits, 1 for left and 2 for right.
TEST_F(WebInputTest, AClickTakesThePointerAndIsNotPassedOn) {
    int32_t dx = 0;
    int32_t dy = 0;
    uint8_t buttons = 0;
    web_mouse_move(5, 5);
    EXPECT_TRUE(web_mouse_down(0)) << "a click on the free pointer asks for the lock";
    web_pointer_lock_changed(true, 0.0);
    web_mouse_up(0);
    web_take_mouse(&dx, &dy, &buttons);
    EXPECT_EQ(dx, 0) << "motion of the free pointer is not counted";
    EXPECT_EQ(buttons, 0) << "the click that took the pointer is not passed on";

    web_mouse_move(3, -2);
    web_mouse_move(4, 1);
    // False, as the pointer is already locked and the page has nothing to ask for; this press is
    // the program's.
    EXPECT_FALSE(web_mouse_down(2));
    web_take_mouse(&dx, &dy, &buttons);
    // The moves add up between reads: 3 + 4 = 7 across and -2 + 1 = -1 down.
    EXPECT_EQ(dx, 7);
    EXPECT_EQ(dy, -1);
    EXPECT_EQ(buttons, 2);
    web_take_mouse(&dx, &dy, &buttons);
    EXPECT_EQ(dx, 0) << "motion is counted since the last read";
    EXPECT_EQ(buttons, 2) << "the right button is still down";

    web_mouse_up(2);
    web_mouse_down(0);
    // The button is up again before the read, so the press has to be remembered until one read has
    // reported it; the read after that gives 0.
    web_mouse_up(0);
    web_take_mouse(&dx, &dy, &buttons);
    EXPECT_EQ(buttons, 1) << "a short click between two reads is not lost";
    web_take_mouse(&dx, &dy, &buttons);
    EXPECT_EQ(buttons, 0);

    web_mouse_down(0);
    web_take_mouse(&dx, &dy, &buttons);
    EXPECT_EQ(buttons, 1);
    // No web_mouse_up is sent for the left button, so only the lost lock can clear it.
    web_pointer_lock_changed(false, 100.0);
    web_take_mouse(&dx, &dy, &buttons);
    EXPECT_EQ(buttons, 0) << "losing the lock releases the buttons";
    web_mouse_move(9, 9);
    web_take_mouse(&dx, &dy, &buttons);
    EXPECT_EQ(dx, 0) << "without the lock the motion is not counted";
}

} // namespace
