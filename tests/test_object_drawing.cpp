// Object drawing: the built-in pad, rotor and mark, models drawn from their
// definitions, and text notes with their file and editor.
#include "app/program/controls.h"
#include "app/program/main_loop.h"
#include "app/program/program.h"
#include "app/program/startup.h"
#include "base/exit.h"
#include "deflang/compiler.h"
#include "deflang/interpreter.h"
#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"
#include "platform/session.h"
#include "render/view.h"
#include "support/test_support.h"
#include "world/notes.h"
#include "world/object_drawing.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using testing_support::file_exists;
using testing_support::fixture;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

// Note models of tests/data/objects/PIXELS.DEF: MODEL 0 upright (V), MODEL 1
// flat (H), MODEL 2 with the letter Q.
constexpr int16_t kUprightNote = 3;
constexpr int16_t kFlatNote = 4;
constexpr int16_t kOddNote = 5;
constexpr int16_t kPlainModel = 8;

constexpr uint8_t kScanF1 = 59;
constexpr uint8_t kScanF6 = 64;
constexpr uint8_t kScanUp = 72;
constexpr uint8_t kScanLeft = 75;
constexpr uint8_t kScanRight = 77;
constexpr uint8_t kScanDown = 80;

using Image = std::vector<uint8_t>;

void start() {
    scripted::reset();
    reset_session();
    reset_program_state();
    build_trig_tables();
}

void load_fixture_definitions() {
    write_file("PIXELS.DEF", fixture("objects/PIXELS.DEF"));
    world.type_count = 2;
    world.model_count = 9;
    compile_all_definitions(world.type_count, world.model_count);
    defs.cache_count = 0;
}

// The viewer `distance` units in front of an object at the origin, looking
// at it along +z.
void look_at_origin(double distance) {
    world.viewer.x = 0;
    world.viewer.y = 0;
    world.viewer.z = -distance;
    world.viewer.pitch = 0;
    world.viewer.yaw = 0;
    view.draw_origin[0] = view.draw_origin[1] = view.draw_origin[2] = 0;
}

// One frame's drawing of model m into a cleared image.
Image draw(int16_t m) {
    std::memset(frame.offscreen_image, 0, kImageBytes);
    notes.keyboard_taken = 0;
    draw_object_model(m);
    return Image(frame.offscreen_image, frame.offscreen_image + kImageBytes);
}

bool blank(const Image& image) {
    for (uint8_t b : image) {
        if (b != 0) {
            return false;
        }
    }
    return true;
}

struct Bounds {
    int left = 320, right = -1, top = 200, bottom = -1;
};

Bounds lit_bounds(const Image& image) {
    Bounds b;
    for (int row = 0; row < 200; ++row) {
        for (int col = 0; col < 320; ++col) {
            if (image[row * 320 + col] != 0) {
                b.left = std::min(b.left, col);
                b.right = std::max(b.right, col);
                b.top = std::min(b.top, row);
                b.bottom = std::max(b.bottom, row);
            }
        }
    }
    return b;
}

void advance_to_tick(uint16_t tick) {
    while (clock_ticks() != tick) {
        backend_sleep_ns(1000000);
    }
}

std::string note_with(const std::string& start) {
    std::string text(kNoteBytes, ' ');
    text.replace(0, start.size(), start);
    return text;
}

// The note fixture: definitions compiled, Scroll Lock on, the viewer 10
// units in front of the note.
class Notes : public ::testing::Test {
  protected:
    void SetUp() override {
        start();
        load_fixture_definitions();
        set_keyboard_flags(kScrollLock);
        look_at_origin(10);
    }
    TempDir dir_;
};

} // namespace

TEST(BuiltInModels, ThePadLiesFlatAroundItsOrigin) {
    start();
    EXPECT_EQ(pad_segment_count(), 46);
    // Seen from 100 units straight above, x -6..6 and z -8..8 cover 12
    // columns and 12 rows either side of the centre (focal 200 and 150).
    world.viewer.y = -100;
    world.viewer.pitch = 90;
    const Bounds b = lit_bounds(draw(0));
    EXPECT_GE(b.left, 160 - 12 - 1);
    EXPECT_LE(b.left, 160 - 11);
    EXPECT_LE(b.right, 160 + 12 + 1);
    EXPECT_GE(b.right, 160 + 11);
    EXPECT_GE(b.top, 100 - 12 - 1);
    EXPECT_LE(b.top, 100 - 11);
    EXPECT_LE(b.bottom, 100 + 12 + 1);
    EXPECT_GE(b.bottom, 100 + 11);
}

TEST(BuiltInModels, TheRotorTurnsADegreeATickAndRepeatsEvery45) {
    start();
    world.viewer.y = -60;
    world.viewer.z = -60;
    world.viewer.pitch = 45;
    advance_to_tick(3);
    const Image at3 = draw(1);
    EXPECT_FALSE(blank(at3));
    advance_to_tick(4);
    EXPECT_NE(draw(1), at3);
    advance_to_tick(48);
    EXPECT_EQ(draw(1), at3);
}

TEST(BuiltInModels, ModelTwoIsASmallMarkAtTheObject) {
    start();
    // Pixel 0 (the current pixel) of type 249 lies elsewhere; the mark must
    // not draw it.
    world.pixel_count = 1;
    world.pixel_type[0] = 249;
    world.pixel_x[0] = 0;
    world.pixel_z[0] = 200;
    world.pixel_distance[0] = 200;
    interp.current_pixel = 0;
    look_at_origin(50);
    view.draw_origin[0] = 20;
    const Image image = draw(2);
    const Bounds b = lit_bounds(image);
    // 3 units either side of x = 20 at depth 50: columns 228..252.
    EXPECT_GE(b.left, 160 + 68 - 1);
    EXPECT_LE(b.right, 160 + 92 + 1);
    EXPECT_GE(b.top, 100 - 9 - 1);
    EXPECT_LE(b.bottom, 100 + 9 + 1);
    EXPECT_EQ(view.draw_origin[0], 20);
}

TEST_F(Notes, ModelsFromThreeOnAreDrawnFromTheirDefinitions) {
    element_trace.recording = true;
    element_trace.items.clear();
    draw(kOddNote);
    ASSERT_EQ(element_trace.items.size(), 1u);
    EXPECT_EQ(element_trace.items[0].kind, kTraceLine);
    EXPECT_EQ(element_trace.items[0].v[0], -5);
    element_trace.recording = false;
}

TEST_F(Notes, NotesShowOnlyWithScrollLockAtFullDetail) {
    write_file("TEXT-000.FIX", note_with("HELLO"));
    look_at_origin(30); // full detail, out of the editor's reach
    const Image with_note = draw(kUprightNote);
    set_keyboard_flags(0);
    const Image without = draw(kUprightNote);
    EXPECT_NE(with_note, without);
    EXPECT_EQ(notes.keyboard_taken, 0);

    // Beyond the model's total mass (50) the detail level is 1: no note.
    set_keyboard_flags(kScrollLock);
    look_at_origin(60);
    const Image far_note = draw(kUprightNote);
    set_keyboard_flags(0);
    EXPECT_EQ(draw(kUprightNote), far_note);

    // A model without a note name never has a note file.
    set_keyboard_flags(kScrollLock);
    look_at_origin(10);
    draw(kPlainModel);
    EXPECT_FALSE(file_exists(note_file_name(kPlainModel)));
    EXPECT_EQ(notes.keyboard_taken, 0);
}

TEST_F(Notes, TheFirstFrameCreatesABlankNoteTheNextShowsIt) {
    set_keyboard_flags(0);
    const Image definition_only = draw(kUprightNote);
    EXPECT_FALSE(file_exists("TEXT-000.FIX"));

    set_keyboard_flags(kScrollLock);
    EXPECT_EQ(draw(kUprightNote), definition_only);
    EXPECT_EQ(read_file("TEXT-000.FIX"), std::string(kNoteBytes, ' '));
    EXPECT_EQ(notes.keyboard_taken, 0);

    // Blank lines draw nothing; the editor takes the keyboard and draws its
    // cursor.
    EXPECT_NE(draw(kUprightNote), definition_only);
    EXPECT_EQ(notes.keyboard_taken, 1);
    // Whose editor it is, for the line that says so.
    EXPECT_EQ(notes.editor_model, kUprightNote);
    EXPECT_EQ(note_file_name(kFlatNote), "TEXT-001.FIX");
}

TEST_F(Notes, TypedKeysAreStoredAsCapitalsAndWrittenAtOnce) {
    write_file("TEXT-000.FIX", std::string(kNoteBytes, ' '));
    platform_push_keystroke('h', 0);
    platform_push_keystroke('i', 0);
    draw(kUprightNote);
    EXPECT_EQ(read_file("TEXT-000.FIX"), note_with("H"));
    EXPECT_EQ(world.flight.note_cursor, 1);
    draw(kUprightNote);
    EXPECT_EQ(read_file("TEXT-000.FIX"), note_with("HI"));
    EXPECT_EQ(world.flight.note_cursor, 2);
}

TEST_F(Notes, EditorKeys) {
    struct Row {
        const char* name;
        int16_t cursor;
        uint8_t character; // 0: an extended key
        uint8_t scan;
        int16_t want_cursor;
        int changed_at; // byte that changes, -1: the note stays as it was
        char want_byte;
    };
    static const Row rows[] = {
        {"a letter at 511 is stored and the cursor stays", 511, 'x', 0, 511, 511, 'X'},
        {"right at 511 stays", 511, 0, kScanRight, 511, -1, 0},
        {"right", 40, 0, kScanRight, 41, -1, 0},
        {"left at 0 stays", 0, 0, kScanLeft, 0, -1, 0},
        {"left", 5, 0, kScanLeft, 4, -1, 0},
        {"up on the first line stays", 31, 0, kScanUp, 31, -1, 0},
        {"up", 32, 0, kScanUp, 0, -1, 0},
        {"down on the last line stays", 480, 0, kScanDown, 480, -1, 0},
        {"down", 479, 0, kScanDown, 511, -1, 0},
        {"enter goes to the next line", 5, 13, 0, 32, -1, 0},
        {"enter on the last line does nothing", 490, 13, 0, 490, -1, 0},
        {"backspace blanks the character before", 10, 8, 0, 9, 9, ' '},
        {"backspace at 0 does nothing", 0, 8, 0, 0, -1, 0},
        {"the grave accent is the last code stored", 7, '`', 0, 8, 7, '`'},
        {"a space is stored", 1, ' ', 0, 2, 1, ' '},
        {"a brace is ignored", 7, '{', 0, 7, -1, 0},
        {"a tilde is ignored", 7, '~', 0, 7, -1, 0},
        {"other extended keys do nothing", 7, 0, kScanF1, 7, -1, 0},
        {"a damaged cursor is brought into the note", 900, 'z', 0, 511, 511, 'Z'},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A short file of letters: the editor sees spaces after it, and it
        // is written back whole only when the text changes.
        const std::string stored(20, 'A');
        write_file("TEXT-000.FIX", stored);
        flush_keys();
        world.flight.note_cursor = row.cursor;
        platform_push_keystroke(row.character, row.scan);
        draw(kUprightNote);
        EXPECT_EQ(world.flight.note_cursor, row.want_cursor);
        EXPECT_FALSE(key_ready());
        if (row.changed_at < 0) {
            EXPECT_EQ(read_file("TEXT-000.FIX"), stored);
        } else {
            std::string want = note_with(stored);
            want[row.changed_at] = row.want_byte;
            EXPECT_EQ(read_file("TEXT-000.FIX"), want);
        }
    }
}

TEST_F(Notes, TheEditorWorksWithin15UnitsOrWhileCarried) {
    struct Row {
        const char* name;
        double distance;
        int16_t selected_model;
        bool edits;
    };
    static const Row rows[] = {
        {"within 15", 14.9, -1, true},
        {"at 15.1", 15.1, -1, false},
        {"carried", 15.1, kUprightNote, true},
        {"another model carried", 15.1, kFlatNote, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        write_file("TEXT-000.FIX", std::string(kNoteBytes, ' '));
        flush_keys();
        world.flight.note_cursor = 0;
        world.flight.selected_model = row.selected_model;
        look_at_origin(row.distance);
        platform_push_keystroke('q', 0);
        draw(kUprightNote);
        EXPECT_EQ(notes.keyboard_taken, row.edits ? 1 : 0);
        EXPECT_EQ(key_ready(), !row.edits);
        EXPECT_EQ(read_file("TEXT-000.FIX")[0], row.edits ? 'Q' : ' ');
    }
}

TEST_F(Notes, OrientationLetters) {
    write_file("TEXT-000.FIX", note_with("NOTE"));
    write_file("TEXT-001.FIX", note_with("NOTE"));
    write_file("TEXT-002.FIX", note_with("NOTE"));
    look_at_origin(30);
    set_keyboard_flags(0);
    const Image upright_plain = draw(kUprightNote);
    const Image flat_plain = draw(kFlatNote);
    const Image odd_plain = draw(kOddNote);
    set_keyboard_flags(kScrollLock);
    const Image upright = draw(kUprightNote);
    const Image flat = draw(kFlatNote);
    EXPECT_NE(upright, upright_plain);
    EXPECT_NE(flat, flat_plain);
    // Any other letter shows nothing, yet the editor works.
    EXPECT_EQ(draw(kOddNote), odd_plain);
    look_at_origin(10);
    platform_push_keystroke('!', 0);
    draw(kOddNote);
    EXPECT_EQ(notes.keyboard_taken, 1);
    EXPECT_EQ(read_file("TEXT-002.FIX"), note_with("!OTE"));
}

TEST_F(Notes, EscapeEndsTheProgramFromTheEditor) {
    write_file("TEXT-000.FIX", std::string(kNoteBytes, ' '));
    start_keyboard_flags = 0x40;
    platform_push_keystroke(27, 0);
    try {
        draw(kUprightNote);
        ADD_FAILURE() << "Esc did not end the program";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.code, 0);
    }
    EXPECT_EQ(keyboard_flags(), 0x40);
    EXPECT_FALSE(graphics_mode_on);
}

TEST_F(Notes, F6SavesASnapshot) {
    write_file("TEXT-000.FIX", std::string(kNoteBytes, ' '));
    platform_push_keystroke(0, kScanF6);
    draw(kUprightNote);
    EXPECT_EQ(read_file("SNAP.BMP").size(), 65078u);
    EXPECT_EQ(read_file("TEXT-000.FIX"), std::string(kNoteBytes, ' '));
}

TEST_F(Notes, AFailedWriteLeavesTheOldNoteIntact) {
    const std::string old = note_with("KEEP ME");
    write_file("TEXT-000.FIX", old);
    world.flight.note_cursor = 0;
    platform_push_keystroke('x', 0);
    // Files may not grow beyond 100 bytes while the note is written.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    draw(kUprightNote);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(read_file("TEXT-000.FIX"), old);
    EXPECT_EQ(world.flight.note_cursor, 1);
}

// Names under which something is that can't be read as a note. None of
// them depends on file modes, which do not hold for root.
struct UnreadableNote {
    const char* name;
    const char* entry;          // the name it is made under
    std::function<bool()> make; // false: it can't be made here
};

const std::vector<UnreadableNote>& unreadable_notes() {
    static const std::vector<UnreadableNote> rows = {
        {"link to nothing", "TEXT-000.FIX", [] { return symlink("NOWHERE", "TEXT-000.FIX") == 0; }},
        {"link to itself", "TEXT-000.FIX",
         [] { return symlink("TEXT-000.FIX", "TEXT-000.FIX") == 0; }},
        {"directory", "TEXT-000.FIX", [] { return mkdir("TEXT-000.FIX", 0755) == 0; }},
        {"named pipe", "TEXT-000.FIX", [] { return mkfifo("TEXT-000.FIX", 0644) == 0; }},
        {"link to nothing under another case", "text-000.fix",
         [] { return symlink("NOWHERE", "text-000.fix") == 0; }},
        // Only where file modes hold.
        {"file this user can't read", "TEXT-000.FIX",
         [] {
             if (geteuid() == 0) {
                 return false;
             }
             write_file("TEXT-000.FIX", note_with("PRIVATE"));
             return chmod("TEXT-000.FIX", 0) == 0;
         }},
    };
    return rows;
}

// What is under a name, as lstat and readlink see it.
std::string entry_under(const char* name) {
    struct stat st;
    if (lstat(name, &st) != 0) {
        return "nothing";
    }
    char target[64] = {};
    if (S_ISLNK(st.st_mode) && readlink(name, target, sizeof target - 1) >= 0) {
        return std::string("link to ") + target;
    }
    return "mode " + std::to_string(st.st_mode) + " size " + std::to_string(st.st_size);
}

TEST_F(Notes, ANoteThatCantBeReadIsLeftAsItIsAndNotShown) {
    set_keyboard_flags(0);
    const Image definition_only = draw(kUprightNote);
    for (const UnreadableNote& row : unreadable_notes()) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(row.entry);
        if (!row.make()) {
            continue;
        }
        const char* name = row.entry;
        // A pipe gets a writer with a whole note waiting in it, so that a
        // read would neither wait nor come back empty.
        int writer = -1;
        if (std::string(row.name) == "named pipe") {
            writer = open(name, O_RDWR | O_NONBLOCK);
            ASSERT_GE(writer, 0);
            const std::string text = note_with("FROM THE PIPE");
            ASSERT_EQ(write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        }
        const std::string before = entry_under(name);
        set_keyboard_flags(kScrollLock);
        platform_push_keystroke('x', 0);
        for (int frame = 0; frame < 3; ++frame) {
            EXPECT_EQ(draw(kUprightNote), definition_only) << "frame " << frame;
            EXPECT_EQ(notes.keyboard_taken, 0);
        }
        EXPECT_TRUE(key_ready()); // the key stays with the controls
        flush_keys();
        EXPECT_EQ(entry_under(name), before);
        EXPECT_FALSE(file_exists("NOWHERE"));
        if (writer >= 0) {
            close(writer);
        }
        chmod(name, 0644);
    }
}

TEST_F(Notes, AReadOnlyNoteIsShownButNotEdited) {
    const std::string text = note_with("READ ONLY");
    set_keyboard_flags(0);
    const Image definition_only = draw(kUprightNote);
    set_keyboard_flags(kScrollLock);
    struct Row {
        const char* name;
        bool root_may_write; // root writes it all the same: only for others
        bool disk;           // on a read-only disk
        mode_t file_mode;
        mode_t folder_mode;
    };
    const Row rows[] = {
        {"on a read-only disk", false, true, 0644, 0755},
        {"read-only file", true, false, 0444, 0755},
        {"in a read-only folder", true, false, 0644, 0555},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.root_may_write && geteuid() == 0) {
            continue;
        }
        ASSERT_EQ(mkdir("place", 0755), 0);
        bool mounted = false;
        if (row.disk) {
            if (mount("tmpfs", "place", "tmpfs", 0, "size=64k") != 0) {
                rmdir("place");
                continue; // mounting is not allowed here
            }
            mounted = true;
        }
        write_file("place/TEXT-000.FIX", text);
        chmod("place/TEXT-000.FIX", row.file_mode);
        chmod("place", row.folder_mode);
        if (row.disk) {
            ASSERT_EQ(mount("tmpfs", "place", "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k"), 0);
        }
        ASSERT_EQ(chdir("place"), 0);
        platform_push_keystroke('x', 0);
        const Image shown = draw(kUprightNote);
        EXPECT_NE(shown, definition_only);
        EXPECT_EQ(notes.keyboard_taken, 0);
        EXPECT_TRUE(key_ready());
        flush_keys();
        EXPECT_EQ(read_file("TEXT-000.FIX"), text);
        ASSERT_EQ(chdir(".."), 0);
        chmod("place", 0755);
        if (mounted) {
            umount("place");
        }
        std::filesystem::remove_all("place");
    }
    // The same note where it can be written: the editor draws its cursor.
    write_file("TEXT-000.FIX", text);
    draw(kUprightNote);
    EXPECT_EQ(notes.keyboard_taken, 1);
}

TEST_F(Notes, BytesBeyondTheNoteAreKeptWhenItIsWritten) {
    const std::string tail = "WRITTEN BY ANOTHER EDITOR\r\nLINE 17\r\n";
    write_file("TEXT-000.FIX", note_with("NOTE") + tail);
    world.flight.note_cursor = 0;
    platform_push_keystroke('b', 0);
    draw(kUprightNote);
    EXPECT_EQ(read_file("TEXT-000.FIX"), note_with("BOTE") + tail);
}

TEST_F(Notes, AZeroByteShowsAsABlank) {
    write_file("TEXT-000.FIX", note_with("AB CD"));
    const Image with_blank = draw(kUprightNote);
    write_file("TEXT-000.FIX", note_with(std::string("AB\0CD", 5)));
    EXPECT_EQ(draw(kUprightNote), with_blank);
    write_file("TEXT-000.FIX", note_with("AB"));
    EXPECT_NE(draw(kUprightNote), with_blank); // the rest of the line is drawn
}

namespace {

// The whole program on the scripted platform in the fixture universe, past
// the title screen, with the viewer put at (x, y, z) looking along +z.
void start_program(double x, double y, double z) {
    write_file("PIXELS.DEF", fixture("objects/PIXELS.DEF"));
    scripted::reset();
    scripted::key_at_frame(0, ' '); // ends the title screen
    reset_session();
    reset_program_state();
    run_startup({"3", "pixels", "2", "objects"});
    world.viewer.x = x;
    world.viewer.y = y;
    world.viewer.z = z;
    world.viewer.pitch = 0;
    world.viewer.yaw = 0;
    mouse.look_x = 0;
    mouse.look_y = 0;
    enter_main_loop();
}

bool frame_with_key(uint8_t character, uint8_t scan = 0) {
    if (character != 0 || scan != 0) {
        platform_push_keystroke(character, scan);
    }
    return run_frame();
}

} // namespace

TEST(NoteScenario, ACarriedNoteIsTypedIntoAndEscEndsTheProgram) {
    TempDir dir;
    start_program(0, 0, 200);
    set_keyboard_flags(kScrollLock);
    ASSERT_TRUE(frame_with_key(0));
    ASSERT_TRUE(frame_with_key(0, 73)); // PgUp: model 8
    ASSERT_TRUE(frame_with_key('4'));   // digit 4 of 9 models: the upright note
    ASSERT_EQ(world.flight.selected_model, kUprightNote);
    // That frame created the blank note; from the next one the editor has
    // the keyboard, and the keys go to the note instead of the commands.
    EXPECT_EQ(read_file("TEXT-000.FIX"), std::string(kNoteBytes, ' '));
    ASSERT_TRUE(frame_with_key(0));
    ASSERT_TRUE(frame_with_key('e'));
    ASSERT_TRUE(frame_with_key('3'));
    EXPECT_EQ(world.flight.view_options, 1);
    EXPECT_EQ(world.flight.selected_model, kUprightNote);
    EXPECT_EQ(read_file("TEXT-000.FIX"), note_with("E3"));
    try {
        frame_with_key(27);
        ADD_FAILURE() << "Esc in the editor did not end the program";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.code, 0);
    }
    EXPECT_EQ(read_file("TEXT-000.FIX"), note_with("E3"));
}
