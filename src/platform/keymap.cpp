// The key table: one row per key position of a US keyboard.
#include "platform/keymap.h"

#include "platform/platform.h"

namespace {

enum KeyKind : uint8_t {
    kPlain,  // Shift picks the shifted column
    kLetter, // Caps Lock inverts Shift
    kKeypad, // Num Lock inverts Shift (digits in the shifted column)
};

// A keystroke: character code, or 0 and the scan code of an extended key.
// Both 0: the combination gives no keystroke.
struct Stroke {
    uint8_t character;
    uint8_t scan;
};

struct KeyRow {
    uint8_t usage; // USB HID usage code of the key position
    KeyKind kind;
    Stroke plain;
    Stroke shifted;
    Stroke ctrl;
};

constexpr Stroke kNone = {0, 0};

// Extended keystroke with scan code s.
constexpr Stroke ext(uint8_t s) {
    return {0, s};
}

constexpr KeyRow kKeys[] = {
    // usage  kind     plain          shifted        ctrl
    {4, kLetter, {'a', 0x1E}, {'A', 0x1E}, {0x01, 0x1E}},  /* A */
    {5, kLetter, {'b', 0x30}, {'B', 0x30}, {0x02, 0x30}},  /* B */
    {6, kLetter, {'c', 0x2E}, {'C', 0x2E}, {0x03, 0x2E}},  /* C */
    {7, kLetter, {'d', 0x20}, {'D', 0x20}, {0x04, 0x20}},  /* D */
    {8, kLetter, {'e', 0x12}, {'E', 0x12}, {0x05, 0x12}},  /* E */
    {9, kLetter, {'f', 0x21}, {'F', 0x21}, {0x06, 0x21}},  /* F */
    {10, kLetter, {'g', 0x22}, {'G', 0x22}, {0x07, 0x22}}, /* G */
    {11, kLetter, {'h', 0x23}, {'H', 0x23}, {0x08, 0x23}}, /* H */
    {12, kLetter, {'i', 0x17}, {'I', 0x17}, {0x09, 0x17}}, /* I */
    {13, kLetter, {'j', 0x24}, {'J', 0x24}, {0x0A, 0x24}}, /* J */
    {14, kLetter, {'k', 0x25}, {'K', 0x25}, {0x0B, 0x25}}, /* K */
    {15, kLetter, {'l', 0x26}, {'L', 0x26}, {0x0C, 0x26}}, /* L */
    {16, kLetter, {'m', 0x32}, {'M', 0x32}, {0x0D, 0x32}}, /* M */
    {17, kLetter, {'n', 0x31}, {'N', 0x31}, {0x0E, 0x31}}, /* N */
    {18, kLetter, {'o', 0x18}, {'O', 0x18}, {0x0F, 0x18}}, /* O */
    {19, kLetter, {'p', 0x19}, {'P', 0x19}, {0x10, 0x19}}, /* P */
    {20, kLetter, {'q', 0x10}, {'Q', 0x10}, {0x11, 0x10}}, /* Q */
    {21, kLetter, {'r', 0x13}, {'R', 0x13}, {0x12, 0x13}}, /* R */
    {22, kLetter, {'s', 0x1F}, {'S', 0x1F}, {0x13, 0x1F}}, /* S */
    {23, kLetter, {'t', 0x14}, {'T', 0x14}, {0x14, 0x14}}, /* T */
    {24, kLetter, {'u', 0x16}, {'U', 0x16}, {0x15, 0x16}}, /* U */
    {25, kLetter, {'v', 0x2F}, {'V', 0x2F}, {0x16, 0x2F}}, /* V */
    {26, kLetter, {'w', 0x11}, {'W', 0x11}, {0x17, 0x11}}, /* W */
    {27, kLetter, {'x', 0x2D}, {'X', 0x2D}, {0x18, 0x2D}}, /* X */
    {28, kLetter, {'y', 0x15}, {'Y', 0x15}, {0x19, 0x15}}, /* Y */
    {29, kLetter, {'z', 0x2C}, {'Z', 0x2C}, {0x1A, 0x2C}}, /* Z */
    {30, kPlain, {'1', 0x02}, {'!', 0x02}, kNone},         /* 1 ! */
    {31, kPlain, {'2', 0x03}, {'@', 0x03}, ext(0x03)},     /* 2 @; Ctrl+2 is NUL, extended */
    {32, kPlain, {'3', 0x04}, {'#', 0x04}, kNone},         /* 3 # */
    {33, kPlain, {'4', 0x05}, {'$', 0x05}, kNone},         /* 4 $ */
    {34, kPlain, {'5', 0x06}, {'%', 0x06}, kNone},         /* 5 % */
    {35, kPlain, {'6', 0x07}, {'^', 0x07}, {0x1E, 0x07}},  /* 6 ^ */
    {36, kPlain, {'7', 0x08}, {'&', 0x08}, kNone},         /* 7 & */
    {37, kPlain, {'8', 0x09}, {'*', 0x09}, kNone},         /* 8 * */
    {38, kPlain, {'9', 0x0A}, {'(', 0x0A}, kNone},         /* 9 ( */
    {39, kPlain, {'0', 0x0B}, {')', 0x0B}, kNone},         /* 0 ) */
    {40, kPlain, {13, 0x1C}, {13, 0x1C}, {10, 0x1C}},      /* Enter */
    {41, kPlain, {27, 0x01}, {27, 0x01}, {27, 0x01}},      /* Esc */
    {42, kPlain, {8, 0x0E}, {8, 0x0E}, {127, 0x0E}},       /* Backspace */
    {43, kPlain, {9, 0x0F}, ext(0x0F), ext(0x94)},         /* Tab; Shift+Tab is extended */
    {44, kPlain, {' ', 0x39}, {' ', 0x39}, {' ', 0x39}},   /* Space */
    {45, kPlain, {'-', 0x0C}, {'_', 0x0C}, {0x1F, 0x0C}},  /* - _ */
    {46, kPlain, {'=', 0x0D}, {'+', 0x0D}, kNone},         /* = + */
    {47, kPlain, {'[', 0x1A}, {'{', 0x1A}, {0x1B, 0x1A}},  /* [ { */
    {48, kPlain, {']', 0x1B}, {'}', 0x1B}, {0x1D, 0x1B}},  /* ] } */
    {49, kPlain, {'\\', 0x2B}, {'|', 0x2B}, {0x1C, 0x2B}}, /* \ | */
    {51, kPlain, {';', 0x27}, {':', 0x27}, kNone},         /* ; : */
    {52, kPlain, {'\'', 0x28}, {'"', 0x28}, kNone},        /* ' " */
    {53, kPlain, {'`', 0x29}, {'~', 0x29}, kNone},         /* ` ~ */
    {54, kPlain, {',', 0x33}, {'<', 0x33}, kNone},         /* , < */
    {55, kPlain, {'.', 0x34}, {'>', 0x34}, kNone},         /* . > */
    {56, kPlain, {'/', 0x35}, {'?', 0x35}, kNone},         /* / ? */
    {58, kPlain, ext(59), ext(84), ext(94)},               /* F1 */
    {59, kPlain, ext(60), ext(85), ext(95)},               /* F2 */
    {60, kPlain, ext(61), ext(86), ext(96)},               /* F3 */
    {61, kPlain, ext(62), ext(87), ext(97)},               /* F4 */
    {62, kPlain, ext(63), ext(88), ext(98)},               /* F5 */
    {63, kPlain, ext(64), ext(89), ext(99)},               /* F6 */
    {64, kPlain, ext(65), ext(90), ext(100)},              /* F7 */
    {65, kPlain, ext(66), ext(91), ext(101)},              /* F8 */
    {66, kPlain, ext(67), ext(92), ext(102)},              /* F9 */
    {67, kPlain, ext(68), ext(93), ext(103)},              /* F10 */
    {68, kPlain, ext(133), ext(135), ext(137)},            /* F11 (F12 is a Scroll Lock key) */
    {73, kPlain, ext(82), ext(82), ext(146)},              /* Insert */
    {74, kPlain, ext(71), ext(71), ext(119)},              /* Home */
    {75, kPlain, ext(73), ext(73), ext(132)},              /* Page Up */
    {76, kPlain, ext(83), ext(83), ext(147)},              /* Delete */
    {77, kPlain, ext(79), ext(79), ext(117)},              /* End */
    {78, kPlain, ext(81), ext(81), ext(118)},              /* Page Down */
    {79, kPlain, ext(77), ext(77), ext(116)},              /* Right arrow */
    {80, kPlain, ext(75), ext(75), ext(115)},              /* Left arrow */
    {81, kPlain, ext(80), ext(80), ext(145)},              /* Down arrow; Ctrl: 145 */
    {82, kPlain, ext(72), ext(72), ext(141)},              /* Up arrow; Ctrl: 141 */
    {84, kPlain, {'/', 0x35}, {'/', 0x35}, ext(149)},      /* keypad / */
    {85, kPlain, {'*', 0x37}, {'*', 0x37}, ext(150)},      /* keypad * */
    {86, kPlain, {'-', 0x4A}, {'-', 0x4A}, ext(142)},      /* keypad - */
    {87, kPlain, {'+', 0x4E}, {'+', 0x4E}, ext(144)},      /* keypad + */
    {88, kPlain, {13, 0x1C}, {13, 0x1C}, {10, 0x1C}},      /* keypad Enter */
    {89, kKeypad, ext(79), {'1', 0x4F}, ext(117)},         /* keypad 1 End */
    {90, kKeypad, ext(80), {'2', 0x50}, ext(145)},         /* keypad 2 Down */
    {91, kKeypad, ext(81), {'3', 0x51}, ext(118)},         /* keypad 3 Page Down */
    {92, kKeypad, ext(75), {'4', 0x4B}, ext(115)},         /* keypad 4 Left */
    {93, kKeypad, kNone, {'5', 0x4C}, ext(143)},           /* keypad 5 */
    {94, kKeypad, ext(77), {'6', 0x4D}, ext(116)},         /* keypad 6 Right */
    {95, kKeypad, ext(71), {'7', 0x47}, ext(119)},         /* keypad 7 Home */
    {96, kKeypad, ext(72), {'8', 0x48}, ext(141)},         /* keypad 8 Up */
    {97, kKeypad, ext(73), {'9', 0x49}, ext(132)},         /* keypad 9 Page Up */
    {98, kKeypad, ext(82), {'0', 0x52}, ext(146)},         /* keypad 0 Insert */
    {99, kKeypad, ext(83), {'.', 0x53}, ext(147)},         /* keypad . Delete */
};

} // namespace

bool translate_key(int usage, unsigned modifiers, uint8_t lock_flags, uint8_t* character,
                   uint8_t* scan) {
    if ((modifiers & kModAlt) != 0) {
        return false;
    }
    for (const KeyRow& row : kKeys) {
        if (row.usage != usage) {
            continue;
        }
        Stroke stroke = row.plain;
        if ((modifiers & kModCtrl) != 0) {
            stroke = row.ctrl;
        } else {
            bool shifted = (modifiers & kModShift) != 0;
            if (row.kind == kLetter && (lock_flags & kCapsLock) != 0) {
                shifted = !shifted;
            }
            if (row.kind == kKeypad && (lock_flags & kNumLock) != 0) {
                shifted = !shifted;
            }
            stroke = shifted ? row.shifted : row.plain;
        }
        if (stroke.character == 0 && stroke.scan == 0) {
            return false;
        }
        *character = stroke.character;
        *scan = stroke.scan;
        return true;
    }
    return false;
}

bool key_down_flag_change(int usage, bool first, KeyFlagChange* change) {
    *change = KeyFlagChange{0, 0, 0};
    switch (usage) {
    case kUsageLeftShift:
        change->set = kLeftShift;
        return true;
    case kUsageRightShift:
        change->set = kRightShift;
        return true;
    case kUsageCapsLock:
        change->toggle = first ? kCapsLock : 0;
        return true;
    case kUsageNumLock:
        change->toggle = first ? kNumLock : 0;
        return true;
    case kUsageScrollLock:
    case kUsageF12: // for keyboards without a Scroll Lock key
        change->toggle = first ? kScrollLock : 0;
        return true;
    default:
        return false;
    }
}

bool key_up_flag_change(int usage, KeyFlagChange* change) {
    *change = KeyFlagChange{0, 0, 0};
    switch (usage) {
    case kUsageLeftShift:
        change->clear = kLeftShift;
        return true;
    case kUsageRightShift:
        change->clear = kRightShift;
        return true;
    default:
        return false;
    }
}
