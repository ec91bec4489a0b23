// Text notes: a note file of 16 lines of 32 characters drawn on its object,
// and the editor that types into it from the keyboard and writes the file
// back at once.
#include "world/notes.h"

#include "base/exit.h"
#include "deflang/compiler.h"
#include "platform/files.h"
#include "platform/keycodes.h"
#include "platform/platform.h"
#include "render/font.h"
#include "render/snapshot.h"
#include "render/view.h"
#include "world/model_roles.h"
#include "world/world.h"

#include <cmath>
#include <cstdio>
#include <cstring>

NoteState notes;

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

// The font covers these codes; the editor stores only these.
constexpr uint8_t kFirstGlyph = 32;
constexpr uint8_t kLastGlyph = 96;

std::string note_file_name(int16_t m) {
    char name[24];
    std::snprintf(name, sizeof name, "TEXT-%03u.FIX", static_cast<unsigned>(m - 3));
    return name;
}

static double distance_to_draw_origin() {
    const double dx = view.draw_origin[0] - world.viewer.x;
    const double dy = view.draw_origin[1] - world.viewer.y;
    const double dz = view.draw_origin[2] - world.viewer.z;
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
    if (key == kKeyBackspace) {
        if (cursor > 0) {
            cursor = static_cast<int16_t>(cursor - 1);
            text[cursor] = ' ';
        }
        return;
    }
    if (key == kKeyEnter) {
        if (cursor < kNoteBytes - kNoteColumns) {
            cursor = static_cast<int16_t>((cursor / kNoteColumns + 1) * kNoteColumns);
        }
        return;
    }
    if (key == kKeyEscape) {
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

void draw_note(int16_t m) {
    const char letter = defs.associated_name[kFirstModelSlot + m][sizeof kNoteRole - 1];
    const std::string name = note_file_name(m);
    char text[kNoteBytes];
    std::memset(text, ' ', sizeof text);

    FILE* file = open_dos_file(name, "rb");
    if (file == nullptr) {
        // Only a name with nothing under it gets a blank note, which shows
        // from the next frame. A note that is there but can't be read (not
        // this user's, a directory, a named pipe, a broken link) is left as
        // it is and not shown.
        create_file_exclusive(name, text, sizeof text);
        return;
    }
    // A shorter file leaves the rest blank; bytes past the note are kept
    // when it is written back.
    const size_t got = std::fread(text, 1, sizeof text, file);
    (void)got;
    std::fclose(file);

    const bool upright = letter == kUprightNote;
    const bool flat = letter == kFlatNote;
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
    // A note on a read-only disk, in a read-only directory or read-only
    // itself is shown but not edited: the keys stay with the controls.
    if (!file_is_replaceable(name)) {
        return;
    }
    notes.keyboard_taken = 1;
    notes.editor_model = m;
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
        // A file longer than a note (written by another editor) keeps its
        // bytes beyond the 512.
        write_file_start_atomic(name, text, sizeof text);
    }
}

void reset_notes_state() {
    notes = NoteState{};
}
