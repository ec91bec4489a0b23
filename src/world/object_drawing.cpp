// Object drawing: the built-in models, models from their definitions, and
// the text notes with their editor.
#include "world/object_drawing.h"

#include "deflang/compiler.h"
#include "deflang/interpreter.h"
#include "driver/controls.h"
#include "driver/files.h"
#include "driver/platform.h"
#include "driver/program.h"
#include "render/font.h"
#include "render/shapes.h"
#include "render/snapshot.h"
#include "render/view.h"
#include "world/world.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// The flat pad of model 0: one record (x1, y1, z1, x2, y2, z2) per segment
// in the plane y = 0; a record whose first byte is 10 ends the table.
static const int8_t kPadSegments[][6] = {
    /*  0 */ {-6, 0, 6, -4, 0, 8},
    /*  1 */ {-4, 0, 8, -2, 0, 8},
    /*  2 */ {-2, 0, 8, -2, 0, 6},
    /*  3 */ {-2, 0, 6, 0, 0, 7},
    /*  4 */ {0, 0, 7, 2, 0, 6},
    /*  5 */ {2, 0, 6, 2, 0, 8},
    /*  6 */ {2, 0, 8, 4, 0, 8},
    /*  7 */ {4, 0, 8, 6, 0, 6},
    /*  8 */ {6, 0, 6, 6, 0, 4},
    /*  9 */ {6, 0, 4, 4, 0, 4},
    /* 10 */ {4, 0, 4, 4, 0, 2},
    /* 11 */ {4, 0, 2, 2, 0, 1},
    /* 12 */ {2, 0, 1, 4, 0, 0},
    /* 13 */ {4, 0, 0, 5, 0, -2},
    /* 14 */ {5, 0, -2, 4, 0, -4},
    /* 15 */ {4, 0, -4, 4, 0, -6},
    /* 16 */ {4, 0, -6, 2, 0, -8},
    /* 17 */ {2, 0, -8, 0, 0, -7},
    /* 18 */ {0, 0, -7, -2, 0, -8},
    /* 19 */ {-2, 0, -8, -4, 0, -6},
    /* 20 */ {-4, 0, -6, -4, 0, -4},
    /* 21 */ {-4, 0, -4, -5, 0, -2},
    /* 22 */ {-5, 0, -2, -4, 0, 0},
    /* 23 */ {-4, 0, 0, -2, 0, 1},
    /* 24 */ {-2, 0, 1, -4, 0, 2},
    /* 25 */ {-4, 0, 2, -4, 0, 4},
    /* 26 */ {-4, 0, 4, -6, 0, 4},
    /* 27 */ {-6, 0, 4, -6, 0, 6},
    /* 28 */ {-2, 0, 0, -1, 0, -2},
    /* 29 */ {-1, 0, -2, -2, 0, -4},
    /* 30 */ {-2, 0, -4, 0, 0, -5},
    /* 31 */ {0, 0, -5, 2, 0, -4},
    /* 32 */ {2, 0, -4, 1, 0, -2},
    /* 33 */ {1, 0, -2, 2, 0, 0},
    /* 34 */ {-4, 0, -4, -2, 0, -4},
    /* 35 */ {2, 0, -4, 4, 0, -4},
    /* 36 */ {0, 0, -5, 0, 0, -7},
    /* 37 */ {-2, 0, 1, -2, 0, 3},
    /* 38 */ {-2, 0, 3, 0, 0, 4},
    /* 39 */ {0, 0, 4, 2, 0, 3},
    /* 40 */ {2, 0, 3, 2, 0, 1},
    /* 41 */ {2, 0, 1, 0, 0, 0},
    /* 42 */ {0, 0, 0, -2, 0, 1},
    /* 43 */ {-1, 0, 3, 1, 0, 3},
    /* 44 */ {1, 0, 3, 0, 0, 1},
    /* 45 */ {0, 0, 1, -1, 0, 3},
    /* end */ {10, 0, 0, 0, 0, 0},
};
constexpr int8_t kPadEnd = 10;

// The rotor of model 1: four diameters of this radius, 45 degrees apart,
// turning one degree per clock tick.
constexpr double kRotorRadius = 25.0;
// Model 2 has no drawing of its own: a small three-axis cross of this
// half-length marks it.
constexpr double kMarkArm = 3.0;

// Layout of a note: line k at height 5.32 - 0.7 k, the first character cell
// at x = -6.82, font units 0.11 across and 0.14 down (4 units a character).
constexpr double kNoteLeft = -6.82;
constexpr double kNoteTop = 5.32;
constexpr double kNoteLineStep = 0.7;
constexpr double kNoteCharacterStep = 0.44;
constexpr double kNoteSizeX = 0.11;
constexpr double kNoteSizeY = 0.14;
constexpr double kCursorSize = 0.5;
constexpr int16_t kFlatTilt = 270;

// Extended keys the editor knows.
constexpr uint8_t kScanF6 = 64;
constexpr uint8_t kScanUp = 72;
constexpr uint8_t kScanLeft = 75;
constexpr uint8_t kScanRight = 77;
constexpr uint8_t kScanDown = 80;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kEscape = 27;
// The font covers these codes; the editor stores only these.
constexpr uint8_t kFirstGlyph = 32;
constexpr uint8_t kLastGlyph = 96;

int pad_segment_count() {
    int n = 0;
    while (kPadSegments[n][0] != kPadEnd) {
        ++n;
    }
    return n;
}

std::string note_file_name(int16_t m) {
    char name[24];
    std::snprintf(name, sizeof name, "TEXT-%03u.FIX", static_cast<unsigned>(m - 3));
    return name;
}

static void draw_pad() {
    for (int n = 0; kPadSegments[n][0] != kPadEnd; ++n) {
        const int8_t* s = kPadSegments[n];
        draw_local_line(s[0], s[1], s[2], s[3], s[4], s[5]);
    }
    draw_local_rectangle(-2, 0, 4, 0.5, 0.5, 1);
    draw_local_rectangle(2, 0, 4, 0.5, 0.5, 1);
}

static void draw_rotor() {
    const int t = clock_ticks() % 45;
    for (int j = t; j <= t + 135; j += 45) {
        const double c = kRotorRadius * trig.cos[j];
        const double s = kRotorRadius * trig.sin[j];
        draw_local_line(-c, 0, s, c, 0, -s);
    }
}

static void draw_mark() {
    draw_local_line(-kMarkArm, 0, 0, kMarkArm, 0, 0);
    draw_local_line(0, -kMarkArm, 0, 0, kMarkArm, 0);
    draw_local_line(0, 0, -kMarkArm, 0, 0, kMarkArm);
}

static double distance_to_draw_origin() {
    const double dx = view.draw_origin[0] - view.x;
    const double dy = view.draw_origin[1] - view.y;
    const double dz = view.draw_origin[2] - view.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// One key for the editor; Esc ends the program.
static void edit_note(char* text) {
    int16_t& cursor = world.flight.note_cursor;
    // Only a damaged situation could bring a cursor outside the note.
    if (cursor < 0) {
        cursor = 0;
    } else if (cursor >= kNoteBytes) {
        cursor = kNoteBytes - 1;
    }
    if (!key_ready()) {
        return;
    }
    uint8_t key = read_key();
    if (key == 0) {
        switch (read_key()) {
        case kScanF6:
            save_snapshot();
            break;
        case kScanUp:
            if (cursor > kNoteColumns - 1) {
                cursor = static_cast<int16_t>(cursor - kNoteColumns);
            }
            break;
        case kScanLeft:
            if (cursor > 0) {
                cursor = static_cast<int16_t>(cursor - 1);
            }
            break;
        case kScanRight:
            if (cursor < kNoteBytes - 1) {
                cursor = static_cast<int16_t>(cursor + 1);
            }
            break;
        case kScanDown:
            if (cursor < kNoteBytes - kNoteColumns) {
                cursor = static_cast<int16_t>(cursor + kNoteColumns);
            }
            break;
        default:
            break;
        }
        return;
    }
    if (key == kBackspace) {
        if (cursor > 0) {
            cursor = static_cast<int16_t>(cursor - 1);
            text[cursor] = ' ';
        }
        return;
    }
    if (key == kEnter) {
        if (cursor < kNoteBytes - kNoteColumns) {
            cursor = static_cast<int16_t>((cursor / kNoteColumns + 1) * kNoteColumns);
        }
        return;
    }
    if (key == kEscape) {
        leave_graphics(true);
        end_program(0);
    }
    if (key >= 'a' && key <= 'z') {
        key = static_cast<uint8_t>(key - 'a' + 'A');
    }
    if (key >= kFirstGlyph && key <= kLastGlyph) {
        text[cursor] = static_cast<char>(key);
        if (cursor != kNoteBytes - 1) {
            cursor = static_cast<int16_t>(cursor + 1);
        }
    }
}

// The text note of model m: read from its file every frame, drawn as 16
// lines in front of the object, edited from the keyboard nearby or while
// carried, and written back as soon as it changes.
static void draw_note(int16_t m) {
    const char letter = defs.associated_name[kFirstModelSlot + m][5];
    const std::string name = note_file_name(m);
    char text[kNoteBytes];
    std::memset(text, ' ', sizeof text);

    FILE* file = open_dos_file(name, "r+b");
    if (file == nullptr) {
        // A note that is there but cannot be written is left alone; a missing
        // one is created blank and shows from the next frame.
        FILE* existing = open_dos_file(name, "rb");
        if (existing != nullptr) {
            std::fclose(existing);
            return;
        }
        write_file_atomic(name, text, sizeof text);
        return;
    }
    // A shorter file leaves the rest blank.
    const size_t got = std::fread(text, 1, sizeof text, file);
    (void)got;
    std::fclose(file);

    const bool upright = letter == 'V';
    const bool flat = letter == 'H';
    if (upright || flat) {
        char line[kNoteColumns + 1];
        for (int k = 0; k < kNoteLines; ++k) {
            for (int c = 0; c < kNoteColumns; ++c) {
                // Bytes the font has no glyph for (a note edited elsewhere)
                // show as blanks.
                const uint8_t b = static_cast<uint8_t>(text[k * kNoteColumns + c]);
                line[c] = (b >= kFirstGlyph && b <= kLastGlyph) ? static_cast<char>(b) : ' ';
            }
            line[kNoteColumns] = 0;
            const double yy = kNoteTop - kNoteLineStep * k;
            if (upright) {
                draw_text_3d(line, kNoteLeft, -yy, 0, kNoteSizeX, kNoteSizeY, 0, 0);
            } else {
                draw_text_3d(line, kNoteLeft, 0, yy, kNoteSizeX, kNoteSizeY, kFlatTilt, 0);
            }
        }
    }

    if (!(distance_to_draw_origin() < kNoteEditRange || m == world.flight.selected_model)) {
        return;
    }
    controls.keyboard_taken = 1;
    char before[kNoteBytes];
    std::memcpy(before, text, sizeof text);
    edit_note(text);

    const int c = world.flight.note_cursor % kNoteColumns;
    const int r = world.flight.note_cursor / kNoteColumns;
    const double cx = kNoteLeft + kNoteCharacterStep * c;
    if (upright) {
        draw_text_3d("*", cx, kNoteLineStep * r - kNoteTop, 0, kCursorSize, kCursorSize, 0, 0);
    } else if (flat) {
        draw_text_3d("*", cx, 0, kNoteTop - kNoteLineStep * r, kCursorSize, kCursorSize, kFlatTilt,
                     0);
    }
    if (std::memcmp(before, text, sizeof text) != 0) {
        // Replaced whole or not at all: a failed write keeps the old note.
        write_file_atomic(name, text, sizeof text);
    }
}

void draw_object_model(int16_t m) {
    if (m < 0 || m >= kModels) {
        return;
    }
    if (m == 0) {
        draw_pad();
        return;
    }
    if (m == 1) {
        draw_rotor();
        return;
    }
    if (m == 2) {
        draw_mark();
        return;
    }
    const int slot = kFirstModelSlot + m;
    draw_definition(static_cast<int16_t>(slot));
    if (interp.detail_level == 0 && (keyboard_flags & kScrollLock) != 0 &&
        std::strncmp(defs.associated_name[slot], "TEXT-", 5) == 0) {
        draw_note(m);
    }
}
