// The screen, keyboard, mouse and clock operations over the scripted
// backend, the key table of the desktop backend, and the scripted backend's
// own promises (virtual clock, script, frame limit).
#include "app/program/program.h"
#include "app/program/startup.h"
#include "base/exit.h"
#include "harness/run_program.h"
#include "platform/keycodes.h"
#include "platform/backend.h"
#include "platform/keymap.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"
#include "platform/session.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// A fresh scripted platform in graphics mode.
void start_graphics() {
    // The window is opened last, on a backend already reset, so that counters such as
    // window_opens() and the virtual clock start from zero for each caller.
    reset_session();
    reset_program_state();
    scripted::reset();
    set_graphics_mode();
}

// Runs `body` and returns the exit code it ended the program with, or -1
// when it returned normally.
int exit_code_of(const std::function<void()>& body) {
    // The program ends by throwing ProgramExit, which lets a test go on after an end of the
    // program. Any other exception passes through and fails the test. -1 keeps a normal return
    // apart from an exit with code 0.
    try {
        body();
    } catch (const ProgramExit& e) {
        return e.code;
    }
    return -1;
}

scripted::Input key_at_time(uint64_t ms, uint8_t character, uint8_t scan = 0) {
    scripted::Input in;
    in.kind = scripted::Input::kKey;
    // A frame of -1 makes the input due by time_ms on the virtual clock instead of by the number
    // of frames presented.
    in.frame = -1;
    in.time_ms = ms;
    in.character = character;
    in.scan = scan;
    return in;
}

TEST(KeyBuffer, ExtendedKeysGiveZeroThenScanCode) {
    struct Row {
        const char* name;
        uint8_t character;
        uint8_t scan;
        std::vector<uint8_t> bytes;
    };
    // A character of 0 marks an extended key: it is read as two bytes, 0 and then the scan code. A
    // key with a character gives that one byte, and its scan code is never read: 'a' with 0x1E
    // gives just 'a'.
    const Row rows[] = {
        {"up arrow", 0, 72, {0, 72}}, {"F1", 0, 59, {0, 59}},  {"ctrl+down", 0, 145, {0, 145}},
        {"letter", 'a', 0x1E, {'a'}}, {"esc", 27, 0x01, {27}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start_graphics();
        platform_push_keystroke(row.character, row.scan);
        for (uint8_t expected : row.bytes) {
            ASSERT_TRUE(key_ready());
            EXPECT_EQ(read_key(), expected);
        }
        // Nothing may be left over here, or the scan code of a plain key would be taken for the
        // next keystroke.
        EXPECT_FALSE(key_ready());
    }
}

TEST(KeyBuffer, KeepsOrderFlushesAllAndDropsWhenFull) {
    start_graphics();
    platform_push_keystroke('x', 0);
    platform_push_keystroke(0, kScanRight);
    platform_push_keystroke('y', 0);
    EXPECT_EQ(read_key(), 'x');
    // This takes only the first byte of the right arrow. Its scan code and the 'y' are still
    // waiting when the flush comes.
    EXPECT_EQ(read_key(), 0);
    // A flush between the two bytes of an extended key drops its scan code
    // as well: nothing of the keystrokes typed so far is left.
    flush_keys();
    EXPECT_FALSE(key_ready());

    // Five keystrokes more than fit. The newest are the ones dropped: the reads below begin at
    // 'A', while dropping the oldest five would make them begin at 'F'.
    for (int i = 0; i < kKeyBufferSize + 5; ++i) {
        platform_push_keystroke(static_cast<uint8_t>('A' + i % 26), 0);
    }
    int count = 0;
    while (key_ready()) {
        EXPECT_EQ(read_key(), 'A' + count % 26);
        ++count;
    }
    // One byte was read per keystroke here, so the byte count is also the number of keystrokes
    // held.
    EXPECT_EQ(count, kKeyBufferSize);
}

// Each keystroke keeps keyboard_flags() as they were when it came in, for
// both bytes of an extended key, however the flags change before it is read.
TEST(KeyBuffer, EachKeystrokeKeepsTheFlagsItCameWith) {
    start_graphics();
    set_keyboard_flags(kLeftShift);
    platform_push_keystroke('A', 0);
    set_keyboard_flags(kCapsLock | kRightShift);
    platform_push_keystroke(0, kScanF4);
    set_keyboard_flags(0);
    platform_push_keystroke('c', 0);
    // Set after the last push, so a last_key_flags() that merely gave the present flags would
    // return kNumLock in each check below.
    set_keyboard_flags(kNumLock);

    EXPECT_EQ(read_key(), 'A');
    EXPECT_EQ(last_key_flags(), kLeftShift);
    // Both bytes of F4 must report the same flags, although they take two separate calls to read.
    EXPECT_EQ(read_key(), 0);
    EXPECT_EQ(last_key_flags(), kCapsLock | kRightShift);
    EXPECT_EQ(read_key(), 62);
    EXPECT_EQ(last_key_flags(), kCapsLock | kRightShift);
    EXPECT_EQ(read_key(), 'c');
    EXPECT_EQ(last_key_flags(), 0);

    // A quick Shift + letter from the scripted backend: Shift down, the
    // letter, Shift up, all before the key is read.
    scripted::flags_at_frame(0, kLeftShift, 0);
    scripted::key_at_frame(0, 'W');
    // The second argument holds the flags to set and the third the flags to clear, so this line
    // lifts the Shift that the first input pressed.
    scripted::flags_at_frame(0, 0, kLeftShift);
    // This poll takes in all three inputs due at frame 0. Shift is therefore already up in
    // keyboard_flags(), while the stored 'W' still carries it.
    ASSERT_TRUE(key_ready());
    EXPECT_EQ(keyboard_flags() & kLeftShift, 0);
    EXPECT_EQ(read_key(), 'W');
    EXPECT_EQ(last_key_flags() & kLeftShift, kLeftShift);
}

// In graphics mode read_key() sleeps until a key is there. The clock stops at exactly 50 ms and
// the sleeps add up to the same 50,000,000 ns, so the wait neither overshoots nor passes time in
// another way.
TEST(KeyBuffer, ReadKeyWaitsSleepingForAKey) {
    start_graphics();
    scripted::add_input(key_at_time(50, 'k'));
    EXPECT_EQ(read_key(), 'k');
    EXPECT_EQ(scripted::now_ms(), 50u);
    EXPECT_EQ(scripted::total_sleep_ns(), 50000000u);
}

// set_graphics_mode() is left out on purpose: without graphics mode read_key() doesn't wait, and 0
// stands for "no key". The clock must not have moved.
TEST(KeyBuffer, TextModeReadKeyReturnsAtOnceWithoutAKey) {
    reset_session();
    reset_program_state();
    scripted::reset();
    EXPECT_EQ(read_key(), 0);
    EXPECT_EQ(scripted::now_ms_exact(), 0.0);
    // A keystroke already buffered is still read first.
    platform_push_keystroke('q', 0);
    EXPECT_EQ(read_key(), 'q');
}

TEST(Mouse, MotionCountsAndLookCounters) {
    start_graphics();
    scripted::mouse_at_frame(0, 5, -3);
    scripted::mouse_at_frame(0, 2, 1); // both before the first read: added up
    // One read adds up the motion that came since the last: 5 + 2 = 7 and -3 + 1 = -2. mouse_dx
    // and mouse_dy are replaced on each read, while look_x and look_y keep a running sum, which is
    // why the second read clears the first pair only.
    read_mouse();
    EXPECT_EQ(mouse.mouse_dx, 7);
    EXPECT_EQ(mouse.mouse_dy, -2);
    EXPECT_EQ(mouse.look_x, 7);
    EXPECT_EQ(mouse.look_y, -2);
    read_mouse();
    EXPECT_EQ(mouse.mouse_dx, 0);
    EXPECT_EQ(mouse.mouse_dy, 0);
    EXPECT_EQ(mouse.look_x, 7);
    EXPECT_EQ(mouse.look_y, -2);

    // The look counters are 16 bits wide and wrap.
    mouse.look_x = 32767;
    scripted::mouse_at_frame(0, 1, 0);
    read_mouse();
    // 32767 + 1 wraps round to -32768 instead of stopping at the limit.
    EXPECT_EQ(mouse.look_x, -32768);
}

// read_mouse() only adds buttons to mouse_buttons and never takes one away. The caller has to set
// the field to 0, and a button still held then comes back with the next read.
TEST(Mouse, ButtonsLatchUntilTheCallerClearsThem) {
    start_graphics();
    scripted::buttons_at_frame(0, 2);
    read_mouse();
    EXPECT_EQ(mouse.mouse_buttons, 2);

    scripted::buttons_at_frame(0, 0);
    read_mouse();
    EXPECT_EQ(mouse.mouse_buttons, 2) << "releasing does not clear the buttons";
    mouse.mouse_buttons = 0;
    read_mouse();
    EXPECT_EQ(mouse.mouse_buttons, 0);

    // A click pressed and released before the next read is still seen once.
    scripted::buttons_at_frame(0, 4);
    scripted::buttons_at_frame(0, 0);
    // Press and release are both taken in by this one read. The button is already up, yet the 4
    // must be reported, or a quick click between two reads would be lost.
    read_mouse();
    EXPECT_EQ(mouse.mouse_buttons, 4);
    mouse.mouse_buttons = 0;
    read_mouse();
    EXPECT_EQ(mouse.mouse_buttons, 0);
}

TEST(Mouse, WaitingForReleaseEndsWhenTheScriptReleasesLater) {
    start_graphics();
    scripted::buttons_at_frame(0, 3);
    scripted::buttons_at_frame(5, 0); // frame 5 never comes while the loop spins
    mouse.mouse_buttons = 0;
    read_mouse();
    ASSERT_EQ(mouse.mouse_buttons, 3);
    int reads = 0;
    do {
        // Without this clearing the latched value 3 would stay and the loop would never end, even
        // after the release.
        mouse.mouse_buttons = 0;
        read_mouse();
        ++reads;
    } while (mouse.mouse_buttons != 0);
    // More than one read means that the button was seen as still held at least once after the
    // first clearing, so the release did not come together with the press.
    EXPECT_GT(reads, 1);
    // The spinning reads sleep, so the clock moves on meanwhile.
    EXPECT_GT(scripted::total_sleep_ns(), 0u);
}

// Fills the visible image and shows it.
void screen_of(uint8_t value, int count = kImageBytes) {
    // Only the first `count` bytes are lit and the rest are black, so a test can choose how many
    // lit bytes a fade finds.
    std::memset(frame.screen_image, 0, kImageBytes);
    std::memset(frame.screen_image, value, static_cast<size_t>(count));
    show_screen();
}

// Each pass lowers the lit bytes by one, shows the image and sleeps. The fade ends with the pass
// that finds fewer than 100 bytes lit at its start.
TEST(Fade, PassesUntilNearDarkness) {
    struct Row {
        const char* name;
        uint8_t value;
        int lit;
        int passes;
        uint8_t left; // value of the lit bytes afterwards
    };
    // With 100 bytes of value 3, three passes bring them to 0 and a fourth finds none lit: 4
    // passes. With 99 bytes of 200 the first pass is already the last, but it still dims them to
    // 199. Full white takes 255 passes and the closing one, 256.
    const Row rows[] = {
        {"all dark", 0, kImageBytes, 1, 0},
        {"fewer than 100 lit", 200, 99, 1, 199},
        {"100 lit", 3, 100, 4, 0},
        {"full white", 255, kImageBytes, 256, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start_graphics();
        screen_of(row.value, row.lit);
        const int before = scripted::shows();
        fade_until_input();
        EXPECT_EQ(scripted::shows() - before, row.passes) << "one show per pass";
        EXPECT_EQ(frame.screen_image[0], row.left);
        EXPECT_EQ(scripted::last_image()[0], row.left);
        // The last pass sleeps as well, so the time is the number of passes times kFadePassNs,
        // with nothing added for the start or the end.
        EXPECT_EQ(scripted::total_sleep_ns(), row.passes * kFadePassNs);
    }
}

TEST(Fade, KeyStopsItAndIsDiscardedButAButtonStays) {
    start_graphics();
    screen_of(255);
    platform_push_keystroke('z', 0); // typed before the fade: flushed first
    // Pass n runs from 4 * (n - 1) ms, so a key due at 20 ms falls to pass 6. That pass still dims
    // the image before the fade stops.
    scripted::add_input(key_at_time(20, 'k'));
    fade_until_input();
    // The key came during the sixth pass (20 ms at 4 ms a pass).
    EXPECT_EQ(frame.screen_image[0], 255 - 6);
    EXPECT_FALSE(key_ready());

    start_graphics();
    screen_of(255);
    scripted::Input press;
    press.kind = scripted::Input::kButtons;
    press.frame = -1;
    press.time_ms = 8;
    press.buttons = 1;
    scripted::add_input(press);
    mouse.mouse_buttons = 4; // cleared at the start of the fade
    fade_until_input();
    // The press is due at 8 ms, when the third pass begins, hence three steps down from 255.
    EXPECT_EQ(frame.screen_image[0], 255 - 3);
    // A value of 5 here would mean that the old 4 was not cleared and the new press was added to
    // it. The button stays for the caller to see, unlike the key.
    EXPECT_EQ(mouse.mouse_buttons, 1);
}

TEST(Clock, TicksFromNanoseconds) {
    struct Row {
        const char* name;
        uint64_t ns;
        uint64_t ticks;
    };
    // A tick lasts a little over 54.925 ms, about 18.2 to the second, and the count is rounded
    // down. The long rows catch a rounded tick length: one hour holds 65543 ticks, not 18 * 3600 =
    // 64800.
    const Row rows[] = {
        {"start", 0, 0},
        {"just before the first tick", 54925401, 0},
        {"first tick", 54925402, 1},
        {"one second", 1000000000ull, 18},
        {"one hour", 3600000000000ull, 65543},
        {"one day", 86400000000000ull, 1573042},
        {"thirty days", 2592000000000000ull, 47191280},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ticks_from_ns(row.ns), row.ticks);
    }
    for (uint64_t t : {1ull, 2ull, 1000ull, 65536ull, 47191280ull}) {
        SCOPED_TRACE(t);
        // ns_from_ticks(t) must give the first whole nanosecond that lies in tick t, so it rounds
        // up: 54925402 for t = 1. Rounded down, it would still count as tick t - 1.
        EXPECT_EQ(ticks_from_ns(ns_from_ticks(t)), t);
        EXPECT_EQ(ticks_from_ns(ns_from_ticks(t) - 1), t - 1);
    }
}

TEST(Clock, LowSixteenBitsWrap) {
    reset_session();
    reset_program_state();
    scripted::reset();
    // One nanosecond short of tick 65536, the count is at 65535. The next nanosecond makes it
    // 65536, whose low 16 bits are 0.
    backend_sleep_ns(ns_from_ticks(65536) - 1);
    EXPECT_EQ(clock_ticks(), 65535);
    backend_sleep_ns(1);
    EXPECT_EQ(clock_ticks(), 0);
    // Ticks are not whole nanoseconds, but both start times are rounded up, so their sum can't
    // fall short of the start of tick 65536 + 7.
    backend_sleep_ns(ns_from_ticks(7) - ns_from_ticks(0));
    EXPECT_EQ(clock_ticks(), 7);
}

TEST(Clock, WaitTickChangeSleepsToTheNextTickAndShowsTheScreen) {
    start_graphics();
    // The extra 1000 ns put the clock inside tick 3 instead of on its edge, so a wait of one full
    // tick length would miss the start of tick 4 checked below.
    backend_sleep_ns(ns_from_ticks(3) + 1000);
    const uint16_t tick = clock_ticks();
    ASSERT_EQ(tick, 3);
    // Drawn straight onto the screen, as the bomb flash does.
    frame.screen_image[12345] = 31;
    const int sleeps = scripted::sleep_count();
    wait_tick_change(tick);
    EXPECT_EQ(backend_clock_ns(), ns_from_ticks(4));
    // In one sleep: every wake-up costs processor time.
    EXPECT_EQ(scripted::sleep_count() - sleeps, 1);
    EXPECT_EQ(scripted::last_image()[12345], 31);

    // A tick that has already passed: no wait at all.
    const uint64_t before = backend_clock_ns();
    // The clock stands in tick 4 and the argument is 2. Any difference from the given tick ends
    // the wait, so it need not be the tick just before.
    wait_tick_change(static_cast<uint16_t>(tick - 1));
    EXPECT_EQ(backend_clock_ns(), before);
}

TEST(ScriptedClock, StandsStillOutsideSleeps) {
    start_graphics();
    // None of these calls may move the clock. Time passes in sleeps alone, which is what makes the
    // exact times in the other tests possible.
    const std::function<void()> steps[] = {
        [] { present_frame(); }, [] { fill_frame(7); },       [] { (void)key_ready(); },
        [] { read_mouse(); },    [] { (void)clock_ticks(); }, [] { show_screen(); },
        [] { flush_keys(); },    [] { build_row_offsets(); },
    };
    for (const auto& step : steps) {
        step();
    }
    EXPECT_EQ(scripted::now_ms_exact(), 0.0);
    EXPECT_EQ(scripted::total_sleep_ns(), 0u);

    // With a frame cost, each presented frame (and nothing else) costs it.
    scripted::set_frame_cost_ms(27.5);
    present_frame();
    present_frame();
    show_screen();
    // Two presented frames at 27.5 ms give 55.0. The show_screen() call adds nothing.
    EXPECT_EQ(scripted::now_ms_exact(), 55.0);
}

TEST(Screen, GraphicsModePresentAndFill) {
    start_graphics();
    EXPECT_TRUE(graphics_mode_on);
    EXPECT_TRUE(scripted::window_open());
    EXPECT_EQ(scripted::window_opens(), 1);
    // Opening the window already shows the visible image, before any frame has been presented.
    EXPECT_EQ(testing_support::image_hash(scripted::last_image()),
              testing_support::image_hash(frame.screen_image));

    fill_frame(9);
    frame.offscreen_image[64000] = 77; // beyond the frame: never copied
    present_frame();
    EXPECT_EQ(scripted::frames_presented(), 1);
    // The last byte of the 64000 copied, next to the 77 that must stay behind.
    EXPECT_EQ(frame.screen_image[63999], 9);
    EXPECT_EQ(scripted::last_image()[0], 9);

    // The bomb flash draws into the screen itself and presents from there.
    frame.draw_target = frame.screen_image;
    fill_frame(4);
    // Source and destination are the same image here. The call must still show it and count it as
    // a frame.
    present_frame();
    EXPECT_EQ(scripted::frames_presented(), 2);
    EXPECT_EQ(scripted::last_image()[100], 4);
    // The draw target is put back, so that drawing goes to the offscreen image again as it did at
    // the start.
    frame.draw_target = frame.offscreen_image;

    // The palette is shown with the image.
    current_palette[3 * 9 + 2] = 63;
    show_screen();
    // A colour takes three palette bytes, so index 3 * 9 + 2 = 29 is the third component of colour
    // 9.
    EXPECT_EQ(scripted::last_palette()[3 * 9 + 2], 63);
    EXPECT_EQ(scripted::frames_presented(), 2) << "showing again is not a frame";
}

// The visible image is shown again after a change of palette or a drawing
// straight onto the screen, and only then.
TEST(Screen, ShowScreenShowsOnlyWhatChanged) {
    start_graphics();
    uint8_t palette[768] = {};
    palette[3] = 63;
    std::memcpy(current_palette, palette, sizeof palette);
    // This first call brings the window up to date with the new palette, so that the count taken
    // next starts from a state with nothing left to show.
    show_screen();
    const int before = scripted::shows();
    show_screen(); // the same palette over the same screen
    EXPECT_EQ(scripted::shows(), before);
    current_palette[4] = 9;
    show_screen();
    EXPECT_EQ(scripted::shows(), before + 1);
    EXPECT_EQ(scripted::last_palette()[4], 9);
    frame.screen_image[777] = 5;
    show_screen();
    EXPECT_EQ(scripted::shows(), before + 2);
    EXPECT_EQ(scripted::last_image()[777], 5);
}

TEST(Screen, LeaveGraphics) {
    struct Row {
        const char* name;
        bool fade;
        int shows;
    };
    // The fade starts from full white, so it takes the 256 passes of a whole fade with one show
    // each. Without it, leaving shows nothing more.
    const Row rows[] = {
        {"without fade", false, 0},
        {"with fade", true, 256},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start_graphics();
        screen_of(255);
        // These are the flags to be given back on leaving. The present ones are set to something
        // different, or the check below would hold even if nothing were restored.
        start_keyboard_flags = kCapsLock | kScrollLock;
        set_keyboard_flags(kLeftShift);
        const int before = scripted::shows();
        leave_graphics(row.fade);
        EXPECT_EQ(scripted::shows() - before, row.shows);
        EXPECT_FALSE(graphics_mode_on);
        EXPECT_FALSE(scripted::window_open());
        EXPECT_EQ(keyboard_flags(), kCapsLock | kScrollLock);
        EXPECT_EQ(scripted::last_image()[0], row.fade ? 0 : 255);
    }
}

TEST(Quit, WindowCloseEndsTheProgramFromEveryPoll) {
    struct Row {
        const char* name;
        std::function<void()> call;
    };
    // wait_tick_change() is given the current tick so that it really has to wait. With a tick
    // already past it would return without waiting.
    const Row rows[] = {
        {"key_ready", [] { (void)key_ready(); }},
        {"read_key", [] { (void)read_key(); }},
        {"read_mouse", [] { read_mouse(); }},
        {"wait_tick_change", [] { wait_tick_change(clock_ticks()); }},
        {"fade_until_input", [] { fade_until_input(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start_graphics();
        screen_of(200);
        start_keyboard_flags = kNumLock;
        set_keyboard_flags(kCapsLock);
        // The close is due from frame 0 on, so the first poll inside each call meets it.
        scripted::quit_at_frame(0);
        EXPECT_EQ(exit_code_of(row.call), 0);
        EXPECT_FALSE(graphics_mode_on);
        EXPECT_FALSE(scripted::window_open());
        EXPECT_EQ(keyboard_flags(), kNumLock);
        // 199 rather than 200, because fade_until_input() dims the image once before its poll
        // finds the closed window.
        EXPECT_GE(scripted::last_image()[0], 199) << "no fade on the way out";
    }
}

TEST(Quit, FrameLimitAndUsedUpScriptEndTheRun) {
    start_graphics();
    scripted::set_frame_limit(3);
    present_frame();
    present_frame();
    // Two of three frames are presented, so the poll returns normally. The limit takes effect at
    // the first poll after the third frame, not inside present_frame(), which returns as usual.
    EXPECT_EQ(exit_code_of([] { (void)key_ready(); }), -1);
    present_frame();
    EXPECT_EQ(exit_code_of([] { (void)key_ready(); }), 0);

    // Waiting for a key that the script will never give ends the run
    // instead of hanging.
    start_graphics();
    // No input is left and no frame can come while read_key() waits, so nothing could ever end the
    // wait. The backend treats this as an orderly end with code 0.
    EXPECT_EQ(exit_code_of([] { (void)read_key(); }), 0);
    EXPECT_FALSE(scripted::window_open());
}

TEST(Scripted, FlagsAndFrameNumberedInputs) {
    start_graphics();
    set_keyboard_flags(kRightShift | kNumLock);
    scripted::flags_at_frame(0, kCapsLock, kRightShift);
    scripted::key_at_frame(2, 0, kScanF4);
    // The poll applies the flag change but reports no key, since flags alone are not a keystroke.
    // Num Lock is neither set nor cleared by the input and so stays on.
    EXPECT_FALSE(key_ready());
    EXPECT_EQ(keyboard_flags(), kCapsLock | kNumLock);
    present_frame();
    EXPECT_FALSE(key_ready()) << "frame 2 has not been shown yet";
    present_frame();
    EXPECT_TRUE(key_ready());
    // The input has left the script as soon as key_ready() took it in. Its two bytes now wait in
    // the key buffer.
    EXPECT_EQ(scripted::inputs_pending(), 0);
    EXPECT_EQ(read_key(), 0);
    EXPECT_EQ(read_key(), 62);
}

TEST(KeyTable, DesktopKeysBecomeKeystrokes) {
    // USB HID usage codes of a few key positions.
    constexpr int kA = 4, kE = 8, k1 = 30, k8 = 37, kEnter = 40, kEsc = 41, kBackspace = 42,
                  kTab = 43, kSlash = 56, kQuote = 52, kF1 = 58, kF6 = 63, kPgUp = 75, kPgDn = 78,
                  kRight = 79, kLeft = 80, kDown = 81, kUp = 82, kPadStar = 85, kPad8 = 96;
    struct Row {
        const char* name;
        int usage;
        unsigned mods;
        uint8_t flags;
        bool gives;
        uint8_t character;
        uint8_t scan;
    };
    // `mods` holds the modifier keys held down and `flags` the lock states. Shift and Caps Lock
    // cancel each other for letters, Caps Lock leaves digits alone, and Num Lock turns keypad 8
    // from the extended Up into the character '8'. Ctrl with a letter gives its place in the
    // alphabet, 1 for 'a'.
    const Row rows[] = {
        {"F1", kF1, 0, 0, true, 0, 59},
        {"F6", kF6, 0, 0, true, 0, 64},
        {"Up", kUp, 0, 0, true, 0, 72},
        {"Left", kLeft, 0, 0, true, 0, 75},
        {"Right", kRight, 0, 0, true, 0, 77},
        {"Down", kDown, 0, 0, true, 0, 80},
        {"PgUp", kPgUp, 0, 0, true, 0, 73},
        {"PgDn", kPgDn, 0, 0, true, 0, 81},
        {"Ctrl+Up", kUp, kModCtrl, 0, true, 0, 141},
        {"Ctrl+Down", kDown, kModCtrl, 0, true, 0, 145},
        {"Shift+Up stays Up", kUp, kModShift, 0, true, 0, 72},
        {"Esc", kEsc, 0, 0, true, 27, 1},
        {"Enter", kEnter, 0, 0, true, 13, 0x1C},
        {"Backspace", kBackspace, 0, 0, true, 8, 0x0E},
        {"Tab", kTab, 0, 0, true, 9, 0x0F},
        {"a", kA, 0, 0, true, 'a', 0x1E},
        {"Shift+a", kA, kModShift, 0, true, 'A', 0x1E},
        {"Caps+e", kE, 0, kCapsLock, true, 'E', 0x12},
        {"Caps+Shift+e", kE, kModShift, kCapsLock, true, 'e', 0x12},
        {"Caps leaves digits", k1, 0, kCapsLock, true, '1', 0x02},
        {"Shift+1", k1, kModShift, 0, true, '!', 0x02},
        {"Shift+8", k8, kModShift, 0, true, '*', 0x09},
        {"Shift+/", kSlash, kModShift, 0, true, '?', 0x35},
        {"Shift+'", kQuote, kModShift, 0, true, '"', 0x28},
        {"keypad *", kPadStar, 0, 0, true, '*', 0x37},
        {"keypad * with Shift", kPadStar, kModShift, 0, true, '*', 0x37},
        {"keypad 8 is Up", kPad8, 0, 0, true, 0, 72},
        {"keypad 8 with Num Lock", kPad8, 0, kNumLock, true, '8', 0x48},
        {"Ctrl+a", kA, kModCtrl, 0, true, 1, 0x1E},
        {"Alt+a gives nothing", kA, kModAlt, 0, false, 0, 0},
        {"left Shift alone", kUsageLeftShift, 0, 0, false, 0, 0},
        {"Caps Lock alone", kUsageCapsLock, 0, 0, false, 0, 0},
        {"F12 is a lock key", kUsageF12, 0, 0, false, 0, 0},
        {"unknown position", 200, 0, 0, false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // No row expects 0xEE, so an output that translate_key() failed to write can't pass for a
        // right one.
        uint8_t character = 0xEE;
        uint8_t scan = 0xEE;
        ASSERT_EQ(translate_key(row.usage, row.mods, row.flags, &character, &scan), row.gives);
        // When no keystroke results, the two outputs are left unchecked: callers can rely on them
        // only after a true result.
        if (row.gives) {
            EXPECT_EQ(character, row.character);
            EXPECT_EQ(scan, row.scan);
        }
    }
}

TEST(KeyTable, EveryLetterFollowsShiftXorCapsLock) {
    // Usages 4 to 29 are the letters in alphabetical order: 4 gives 'a' and 29 gives 'a' + 25 =
    // 'z'.
    for (int usage = 4; usage <= 29; ++usage) {
        SCOPED_TRACE(usage);
        const char lower = static_cast<char>('a' + usage - 4);
        const char upper = static_cast<char>('A' + usage - 4);
        uint8_t c = 0;
        uint8_t s = 0;
        ASSERT_TRUE(translate_key(usage, 0, 0, &c, &s));
        EXPECT_EQ(c, lower);
        ASSERT_TRUE(translate_key(usage, kModShift, 0, &c, &s));
        EXPECT_EQ(c, upper);
        ASSERT_TRUE(translate_key(usage, 0, kCapsLock, &c, &s));
        EXPECT_EQ(c, upper);
        // Scroll Lock is added to show that it has no say in the case: Shift and Caps Lock
        // together still give the small letter.
        ASSERT_TRUE(translate_key(usage, kModShift, kCapsLock | kScrollLock, &c, &s));
        EXPECT_EQ(c, lower);
    }
}

// The whole program on the scripted platform: a closed window ends it as Esc
// does, but at once, without the fade; runs with the same script repeat.
TEST(Scenario, EscFadesWindowCloseDoesNotAndRunsRepeat) {
    testing_support::TempDir dir;
    testing_support::write_file("PIXELS.DEF", testing_support::fixture("small/PIXELS.DEF"));
    const std::vector<std::string> words = {"10", "pixels", "10", "objects"};
    struct Row {
        const char* name;
        bool quit;
    };
    const Row rows[] = {{"Esc", false}, {"window closed", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reset_session();
        reset_program_state();
        scripted::reset();
        // Num Lock is on before the program starts. The script turns Caps Lock on at frame 10, and
        // the end of the run must undo that and leave Num Lock alone.
        scripted::set_lock_flags(kNumLock);
        scripted::key_at_frame(2, ' '); // ends the title
        scripted::flags_at_frame(10, kCapsLock, 0);
        if (row.quit) {
            scripted::quit_at_frame(30);
        } else {
            scripted::key_at_frame(30, kKeyEscape);
        }
        // Frame 25 lies after the title and the flag change and before the end at frame 30, so
        // both rows reach it.
        scripted::capture_frame(25);
        std::string hashes[2];
        int frames[2] = {};
        // The script is set up once for both runs, and each run has to play it from the beginning.
        // Equal image hashes and frame counts then show that nothing of the first run carries over
        // into the second.
        for (int run = 0; run < 2; ++run) {
            EXPECT_EQ(harness::run_program(words), 0);
            EXPECT_FALSE(scripted::window_open());
            EXPECT_FALSE(graphics_mode_on);
            EXPECT_EQ(keyboard_flags(), kNumLock) << "the lock states of the start come back";
            const std::vector<uint8_t> image = scripted::captured_image(25);
            // The size is checked first because image_hash() gets only a pointer; an image never
            // captured would have no bytes behind it.
            ASSERT_EQ(image.size(), static_cast<size_t>(kImageBytes));
            hashes[run] = testing_support::image_hash(image.data());
            frames[run] = scripted::frames_presented();
        }
        EXPECT_EQ(hashes[0], hashes[1]);
        EXPECT_EQ(frames[0], frames[1]);
        int lit = 0;
        for (int i = 0; i < kImageBytes; ++i) {
            // Counts the bytes that are not 0 in the image last shown. A completed fade leaves
            // fewer than 100 of them, the limit used for both rows below.
            lit += scripted::last_image()[i] != 0 ? 1 : 0;
        }
        if (row.quit) {
            // The close is met by a poll after the 30th frame and ends the run there, while Esc
            // lets the loop finish the frame it is in, hence 31 below.
            EXPECT_EQ(frames[0], 30);
            EXPECT_EQ(testing_support::image_hash(scripted::last_image()),
                      testing_support::image_hash(frame.screen_image));
            EXPECT_GE(lit, 100) << "the last frame stays as it was";
        } else {
            EXPECT_EQ(frames[0], 31) << "the frame in which Esc was read is still shown";
            EXPECT_LT(lit, 100) << "the picture faded out";
        }
    }
}

} // namespace
