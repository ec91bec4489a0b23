// The desktop key table against the keystrokes of the PC keyboard BIOS:
// every key position, plain, with Shift and with Ctrl, under every
// combination of Caps Lock and Num Lock, and no keystroke from any other
// position. The expected keystrokes are written as the BIOS keystroke word,
// scan code in the high byte and character code in the low byte (0 for an
// extended key), the way the BIOS listings give them; 0 means the
// combination gives no keystroke.
#include "platform/keymap.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Picks the lock flag, if one counts, that swaps a row's plain and shift columns. The two kinds
// are independent: with both locks on, a letter answers to Caps Lock alone and a keypad digit to
// Num Lock alone. A kNone row must give the same words under every lock state.
enum class Locks {
    kNone,   // no lock key changes the key
    kCaps,   // a letter: Caps Lock inverts Shift
    kNumPad, // a keypad key with a digit: Num Lock inverts Shift
};

// One key position and the words expected from it with the locks off. Alt has no column because it
// must give nothing on every row. The table serves both tests: the first checks the words of each
// row, the second demands silence from every usage below 256 that has no row, so dropping a row
// turns its position into one that must stay silent.
struct BiosKey {
    const char* name;
    int usage; // USB HID usage code of the position
    Locks locks;
    // Can be 0 as well: keypad 5 gives nothing plain, and 0x4C35 with Shift. Under Num Lock these
    // two trade places, so there it is Shift that must silence the key.
    uint16_t plain;
    uint16_t shift;
    // Holds for Ctrl with or without Shift, under every lock state. A whole word of 0 means no
    // keystroke, as for Ctrl+1, while 0x0300 for Ctrl+2 is a real keystroke whose character is 0.
    uint16_t ctrl;
};

// clang-format off
const BiosKey kBiosKeys[] = {
    // name          usage  locks            plain   shift   ctrl
    {"A",              4, Locks::kCaps,   0x1E61, 0x1E41, 0x1E01},
    {"B",              5, Locks::kCaps,   0x3062, 0x3042, 0x3002},
    {"C",              6, Locks::kCaps,   0x2E63, 0x2E43, 0x2E03},
    {"D",              7, Locks::kCaps,   0x2064, 0x2044, 0x2004},
    {"E",              8, Locks::kCaps,   0x1265, 0x1245, 0x1205},
    {"F",              9, Locks::kCaps,   0x2166, 0x2146, 0x2106},
    {"G",             10, Locks::kCaps,   0x2267, 0x2247, 0x2207},
    {"H",             11, Locks::kCaps,   0x2368, 0x2348, 0x2308},
    {"I",             12, Locks::kCaps,   0x1769, 0x1749, 0x1709},
    {"J",             13, Locks::kCaps,   0x246A, 0x244A, 0x240A},
    {"K",             14, Locks::kCaps,   0x256B, 0x254B, 0x250B},
    {"L",             15, Locks::kCaps,   0x266C, 0x264C, 0x260C},
    {"M",             16, Locks::kCaps,   0x326D, 0x324D, 0x320D},
    {"N",             17, Locks::kCaps,   0x316E, 0x314E, 0x310E},
    {"O",             18, Locks::kCaps,   0x186F, 0x184F, 0x180F},
    {"P",             19, Locks::kCaps,   0x1970, 0x1950, 0x1910},
    {"Q",             20, Locks::kCaps,   0x1071, 0x1051, 0x1011},
    {"R",             21, Locks::kCaps,   0x1372, 0x1352, 0x1312},
    {"S",             22, Locks::kCaps,   0x1F73, 0x1F53, 0x1F13},
    {"T",             23, Locks::kCaps,   0x1474, 0x1454, 0x1414},
    {"U",             24, Locks::kCaps,   0x1675, 0x1655, 0x1615},
    {"V",             25, Locks::kCaps,   0x2F76, 0x2F56, 0x2F16},
    {"W",             26, Locks::kCaps,   0x1177, 0x1157, 0x1117},
    {"X",             27, Locks::kCaps,   0x2D78, 0x2D58, 0x2D18},
    {"Y",             28, Locks::kCaps,   0x1579, 0x1559, 0x1519},
    {"Z",             29, Locks::kCaps,   0x2C7A, 0x2C5A, 0x2C1A},
    {"1 !",           30, Locks::kNone,   0x0231, 0x0221, 0},
    {"2 @",           31, Locks::kNone,   0x0332, 0x0340, 0x0300},
    {"3 #",           32, Locks::kNone,   0x0433, 0x0423, 0},
    {"4 $",           33, Locks::kNone,   0x0534, 0x0524, 0},
    {"5 %",           34, Locks::kNone,   0x0635, 0x0625, 0},
    {"6 ^",           35, Locks::kNone,   0x0736, 0x075E, 0x071E},
    {"7 &",           36, Locks::kNone,   0x0837, 0x0826, 0},
    {"8 *",           37, Locks::kNone,   0x0938, 0x092A, 0},
    {"9 (",           38, Locks::kNone,   0x0A39, 0x0A28, 0},
    {"0 )",           39, Locks::kNone,   0x0B30, 0x0B29, 0},
    {"Enter",         40, Locks::kNone,   0x1C0D, 0x1C0D, 0x1C0A},
    {"Esc",           41, Locks::kNone,   0x011B, 0x011B, 0x011B},
    {"Backspace",     42, Locks::kNone,   0x0E08, 0x0E08, 0x0E7F},
    {"Tab",           43, Locks::kNone,   0x0F09, 0x0F00, 0x9400},
    {"Space",         44, Locks::kNone,   0x3920, 0x3920, 0x3920},
    {"- _",           45, Locks::kNone,   0x0C2D, 0x0C5F, 0x0C1F},
    {"= +",           46, Locks::kNone,   0x0D3D, 0x0D2B, 0},
    {"[ {",           47, Locks::kNone,   0x1A5B, 0x1A7B, 0x1A1B},
    {"] }",           48, Locks::kNone,   0x1B5D, 0x1B7D, 0x1B1D},
    {"\\ |",          49, Locks::kNone,   0x2B5C, 0x2B7C, 0x2B1C},
    {"; :",           51, Locks::kNone,   0x273B, 0x273A, 0},
    {"' \"",          52, Locks::kNone,   0x2827, 0x2822, 0},
    {"` ~",           53, Locks::kNone,   0x2960, 0x297E, 0},
    {", <",           54, Locks::kNone,   0x332C, 0x333C, 0},
    {". >",           55, Locks::kNone,   0x342E, 0x343E, 0},
    {"/ ?",           56, Locks::kNone,   0x352F, 0x353F, 0},
    {"F1",            58, Locks::kNone,   0x3B00, 0x5400, 0x5E00},
    {"F2",            59, Locks::kNone,   0x3C00, 0x5500, 0x5F00},
    {"F3",            60, Locks::kNone,   0x3D00, 0x5600, 0x6000},
    {"F4",            61, Locks::kNone,   0x3E00, 0x5700, 0x6100},
    {"F5",            62, Locks::kNone,   0x3F00, 0x5800, 0x6200},
    {"F6",            63, Locks::kNone,   0x4000, 0x5900, 0x6300},
    {"F7",            64, Locks::kNone,   0x4100, 0x5A00, 0x6400},
    {"F8",            65, Locks::kNone,   0x4200, 0x5B00, 0x6500},
    {"F9",            66, Locks::kNone,   0x4300, 0x5C00, 0x6600},
    {"F10",           67, Locks::kNone,   0x4400, 0x5D00, 0x6700},
    {"F11",           68, Locks::kNone,   0x8500, 0x8700, 0x8900},
    {"Insert",        73, Locks::kNone,   0x5200, 0x5200, 0x9200},
    {"Home",          74, Locks::kNone,   0x4700, 0x4700, 0x7700},
    {"Page Up",       75, Locks::kNone,   0x4900, 0x4900, 0x8400},
    {"Delete",        76, Locks::kNone,   0x5300, 0x5300, 0x9300},
    {"End",           77, Locks::kNone,   0x4F00, 0x4F00, 0x7500},
    {"Page Down",     78, Locks::kNone,   0x5100, 0x5100, 0x7600},
    {"Right",         79, Locks::kNone,   0x4D00, 0x4D00, 0x7400},
    {"Left",          80, Locks::kNone,   0x4B00, 0x4B00, 0x7300},
    {"Down",          81, Locks::kNone,   0x5000, 0x5000, 0x9100},
    {"Up",            82, Locks::kNone,   0x4800, 0x4800, 0x8D00},
    {"keypad /",      84, Locks::kNone,   0x352F, 0x352F, 0x9500},
    {"keypad *",      85, Locks::kNone,   0x372A, 0x372A, 0x9600},
    {"keypad -",      86, Locks::kNone,   0x4A2D, 0x4A2D, 0x8E00},
    {"keypad +",      87, Locks::kNone,   0x4E2B, 0x4E2B, 0x9000},
    {"keypad Enter",  88, Locks::kNone,   0x1C0D, 0x1C0D, 0x1C0A},
    {"keypad 1 End",  89, Locks::kNumPad, 0x4F00, 0x4F31, 0x7500},
    {"keypad 2 Down", 90, Locks::kNumPad, 0x5000, 0x5032, 0x9100},
    {"keypad 3 PgDn", 91, Locks::kNumPad, 0x5100, 0x5133, 0x7600},
    {"keypad 4 Left", 92, Locks::kNumPad, 0x4B00, 0x4B34, 0x7300},
    {"keypad 5",      93, Locks::kNumPad, 0,      0x4C35, 0x8F00},
    {"keypad 6 Right",94, Locks::kNumPad, 0x4D00, 0x4D36, 0x7400},
    {"keypad 7 Home", 95, Locks::kNumPad, 0x4700, 0x4737, 0x7700},
    {"keypad 8 Up",   96, Locks::kNumPad, 0x4800, 0x4838, 0x8D00},
    {"keypad 9 PgUp", 97, Locks::kNumPad, 0x4900, 0x4939, 0x8400},
    {"keypad 0 Ins",  98, Locks::kNumPad, 0x5200, 0x5230, 0x9200},
    {"keypad . Del",  99, Locks::kNumPad, 0x5300, 0x532E, 0x9300},
};
// clang-format on

// The keystroke word translate_key gives, 0 for none.
uint16_t keystroke(int usage, unsigned modifiers, uint8_t flags) {
    // Filler that no word in the table contains in either byte. If translate_key returned true but
    // left one of the two unwritten, the 0xEE would show up in the word and the comparison would
    // fail.
    uint8_t character = 0xEE;
    uint8_t scan = 0xEE;
    // Folding "no keystroke" into 0 is unambiguous for the table, since every word in it other
    // than 0 has a nonzero scan code.
    if (!translate_key(usage, modifiers, flags, &character, &scan)) {
        return 0;
    }
    // The scan code is widened to int before the shift, so its bits survive: 0x1E and 0x61 make
    // 0x1E61. The cast only narrows the result back to 16 bits.
    return static_cast<uint16_t>(scan << 8 | character);
}

// No lock, each of the two that matter alone, and both together. The last entry adds Scroll Lock
// to Caps Lock and must give exactly what Caps Lock gives alone.
const uint8_t kLockStates[] = {0, kCapsLock, kNumLock, kCapsLock | kNumLock,
                               kScrollLock | kCapsLock};

} // namespace

TEST(KeyTable, EveryKeyGivesItsBiosKeystroke) {
    for (const BiosKey& key : kBiosKeys) {
        for (uint8_t flags : kLockStates) {
            // The expectations below don't stop the loops, so one run can report many keys; this
            // names the row and lock state of each failure. to_string prints the flags as a
            // number, not as a character.
            SCOPED_TRACE(std::string(key.name) + ", lock flags " + std::to_string(flags));
            // Starts false for every lock state, so a kNone row never swaps its columns.
            bool invert = false;
            if (key.locks == Locks::kCaps) {
                invert = (flags & kCapsLock) != 0;
            } else if (key.locks == Locks::kNumPad) {
                invert = (flags & kNumLock) != 0;
            }
            // For A under Caps Lock the plain key must give 0x1E41, the shift column, and the next
            // line expects 0x1E61 with Shift: the lock and Shift cancel out.
            EXPECT_EQ(keystroke(key.usage, 0, flags), invert ? key.shift : key.plain);
            EXPECT_EQ(keystroke(key.usage, kModShift, flags), invert ? key.plain : key.shift);
            EXPECT_EQ(keystroke(key.usage, kModCtrl, flags), key.ctrl);
            // Ctrl wins over Shift: Tab with both must give 0x9400, not the 0x0F00 of Shift alone.
            EXPECT_EQ(keystroke(key.usage, kModCtrl | kModShift, flags), key.ctrl);
            EXPECT_EQ(keystroke(key.usage, kModAlt, flags), 0) << "Alt belongs to the desktop";
        }
    }
}

// Modifier and lock keys, F12 (a Scroll Lock key), Print Screen, Pause and
// the positions of other layouts give no keystroke.
TEST(KeyTable, NoOtherPositionGivesAKeystroke) {
    for (int usage = 0; usage < 256; ++usage) {
        bool listed = false;
        for (const BiosKey& key : kBiosKeys) {
            listed = listed || key.usage == usage;
        }
        // Listed positions are left to the first test, which also covers the combinations where
        // they give nothing.
        if (listed) {
            continue;
        }
        SCOPED_TRACE(usage);
        // The suffix in 0u matters: the elements of a braced list in a range-for must all have one
        // type, and a plain 0 would be an int beside unsigned constants.
        for (unsigned modifiers : {0u, kModShift, kModCtrl}) {
            for (uint8_t flags : kLockStates) {
                EXPECT_EQ(keystroke(usage, modifiers, flags), 0);
            }
        }
    }
}
