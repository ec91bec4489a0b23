// Saves that cannot be written: a situation, the snapshot and a text note
// on a full disk (a file-size limit, a full small file system) or with a
// directory in the way of the file. The program goes on, the earlier file is
// intact, no damaged or temporary file is left, and nothing that failed
// looks as if it had worked.
#include "app/program/main_loop.h"
#include "app/program/program.h"
#include "harness/universe.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"
#include "platform/session.h"
#include "render/snapshot.h"
#include "render/view.h"
#include "support/test_support.h"
#include "world/notes.h"
#include "world/object_drawing.h"
#include "world/situation.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::file_exists;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// One pixel type and an upright note model.
const char kDefinitions[] = "SEED = 7;\r\nAUTHOR = Disk;\r\n"
                            "TYPE 0;\r\nDOCK, 0, -20, 0, 100, 100;\r\nBOX, 0, 0, 0, 50, 10, 50;\r\n"
                            "ENDPIXEL;\r\n"
                            "MODEL 0;\r\nASSOCIATEDFILE, TEXT-V;\r\nTOTALMASS, 50;\r\n"
                            "BOX, 0, 0, 0, 7, 6, 1;\r\nENDPIXEL;\r\n";
const std::string kNote = "NOTE-000";

// The names of every entry in the current directory.
std::set<std::string> directory_names() {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(".")) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// A world of one pixel with the note resting on it, the viewer 10 units in
// front of the note with Scroll Lock on, so that typed keys go into it.
void start_note_world() {
    write_file("PIXELS.DEF", kDefinitions);
    ASSERT_EQ(harness::start_new_universe(1, 1), -1) << scripted::output();
    world.object_count = 1;
    world.object_model[0] = 3;
    world.object_host[0] = 0;
    world.object_dx[0] = 0;
    world.object_dy[0] = -20;
    world.object_dz[0] = 0;
    world.pixel_orbit_drive[0] = 0;
    world.viewer.x = world.pixel_x[0];
    world.viewer.y = world.pixel_y[0] - 20;
    world.viewer.z = world.pixel_z[0] - 10;
    world.viewer.pitch = world.viewer.yaw = 0;
    mouse.look_x = mouse.look_y = 0;
    set_keyboard_flags(keyboard_flags() | kScrollLock);
}

// Types one character into the note and runs the frames it takes.
void type_into_note(char c) {
    scripted::key_at_frame(scripted::frames_presented(), static_cast<uint8_t>(c));
    for (int i = 0; i < 3; ++i) {
        ASSERT_NO_THROW(run_frame()) << scripted::output();
    }
}

enum FaultKind { kFileSizeLimit, kFullFileSystem, kDirectoryInTheWay };

// A way for writes to fail, put in place and taken away again.
class Fault {
  public:
    explicit Fault(FaultKind kind) : kind_(kind) {}
    ~Fault() {
        release();
        // Out of the small file system and unmounted, so that the scratch
        // directory can go and no mount is left behind.
        if (!mounted_.empty()) {
            std::error_code error;
            fs::current_path(fs::path(mounted_).parent_path(), error);
            ::umount2(mounted_.c_str(), MNT_DETACH);
        }
    }

    // Called in the test directory before the world starts: the full file
    // system is a small one mounted here, and the test moves into it.
    // False when this form can't be had here.
    bool prepare(std::string* why) {
        if (kind_ != kFullFileSystem) {
            return true;
        }
        fs::create_directory("small");
        if (::mount("tmpfs", "small", "tmpfs", 0, "size=256k") != 0) {
            *why = std::string("can't mount a small file system here: ") + std::strerror(errno);
            return false;
        }
        mounted_ = fs::absolute("small").string();
        fs::current_path("small");
        return true;
    }

    // Makes writes of these names fail from now on.
    void apply(const std::vector<std::string>& names) {
        switch (kind_) {
        case kFileSizeLimit: {
            ::getrlimit(RLIMIT_FSIZE, &saved_limit_);
            rlimit limit = saved_limit_;
            limit.rlim_cur = 100; // below every file written here
            previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
            ::setrlimit(RLIMIT_FSIZE, &limit);
            limited_ = true;
            break;
        }
        case kFullFileSystem: {
            // Fill what is left, to the last byte.
            FILE* filler = std::fopen("filler", "wb");
            ASSERT_NE(filler, nullptr);
            std::string block(4096, 'x');
            while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
                   std::fflush(filler) == 0) {
            }
            std::clearerr(filler);
            while (std::fputc('x', filler) != EOF && std::fflush(filler) == 0) {
            }
            std::fclose(filler);
            break;
        }
        case kDirectoryInTheWay:
            for (const std::string& name : names) {
                fs::remove(name);
                fs::create_directory(name);
            }
            break;
        }
    }

    // Writes work again.
    void release() {
        if (limited_) {
            ::setrlimit(RLIMIT_FSIZE, &saved_limit_);
            std::signal(SIGXFSZ, previous_handler_);
            limited_ = false;
        }
        if (!mounted_.empty()) {
            std::error_code error;
            fs::remove("filler", error);
        }
    }

    // Whether an earlier good file can stand under the name.
    bool keeps_earlier_files() const {
        return kind_ != kDirectoryInTheWay;
    }

  private:
    FaultKind kind_;
    bool limited_ = false;
    rlimit saved_limit_ = {};
    void (*previous_handler_)(int) = SIG_DFL;
    std::string mounted_;
};

// Saves a situation, the snapshot and the note while writes fail in the
// given way, then checks the files, the directory and that the program went
// on.
void check_failed_saves(FaultKind kind) {
    reset_session();
    reset_program_state();
    scripted::reset();
    TempDir dir;
    Fault fault(kind);
    std::string why;
    if (!fault.prepare(&why)) {
        GTEST_SKIP() << why;
    }
    start_note_world();
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    const std::string situation = situation_file_name('A');
    const std::string note = note_file_name(3);

    // The earlier good files.
    std::string earlier_situation, earlier_snapshot, earlier_note;
    if (fault.keeps_earlier_files()) {
        ASSERT_TRUE(save_situation('A'));
        earlier_situation = read_file(situation);
        save_snapshot();
        earlier_snapshot = read_file("SNAP.BMP");
        ASSERT_EQ(earlier_snapshot.size(), kSnapshotBytes);
        write_file(note, std::string(kNote) + std::string(kNoteBytes - kNote.size(), ' '));
        earlier_note = read_file(note);
    }
    const std::set<std::string> before = directory_names();

    fault.apply({situation, "SNAP.BMP", note});
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    // Something to save that differs from the earlier files.
    world.viewer.x += 1000;
    world.viewer.z -= 1000;
    const int objects = world.object_count;
    EXPECT_FALSE(save_situation('A'));
    save_snapshot();
    world.viewer.x -= 1000;
    world.viewer.z += 1000;
    type_into_note('Q');
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    // The program goes on.
    for (int i = 0; i < 5; ++i) {
        ASSERT_NO_THROW(run_frame()) << scripted::output();
    }
    EXPECT_EQ(world.object_count, objects);
    fault.release();

    if (fault.keeps_earlier_files()) {
        EXPECT_EQ(read_file(situation), earlier_situation);
        EXPECT_EQ(check_situation_file('A'), "");
        EXPECT_EQ(read_file("SNAP.BMP"), earlier_snapshot);
        EXPECT_EQ(read_file(note), earlier_note);
    } else {
        for (const std::string& name : {situation, std::string("SNAP.BMP"), note}) {
            EXPECT_TRUE(fs::is_directory(name)) << name;
            EXPECT_TRUE(fs::is_empty(name)) << name;
        }
    }
    // No temporary or half-written file is left.
    std::set<std::string> after = directory_names();
    for (const std::string& name : {situation, std::string("SNAP.BMP"), note}) {
        after.erase(name);
    }
    std::set<std::string> expected = before;
    for (const std::string& name : {situation, std::string("SNAP.BMP"), note}) {
        expected.erase(name);
    }
    EXPECT_EQ(after, expected);

    // With room again, the same saves work and replace the files.
    if (fault.keeps_earlier_files()) {
        world.viewer.x += 1000;
        ASSERT_TRUE(save_situation('A'));
        world.viewer.x -= 1000;
        EXPECT_NE(read_file(situation), earlier_situation);
        type_into_note('Q');
        EXPECT_NE(read_file(note), earlier_note);
        EXPECT_EQ(read_file(note).size(), static_cast<size_t>(kNoteBytes));
    }
}

TEST(Disk, FileSizeLimit) {
    check_failed_saves(kFileSizeLimit);
}

// Mounting a small file system needs the right to mount; where it is
// missing only this form is skipped.
TEST(Disk, FullFileSystem) {
    check_failed_saves(kFullFileSystem);
}

TEST(Disk, DirectoryInTheWay) {
    check_failed_saves(kDirectoryInTheWay);
}

// A note that can't be created (the disk is full before it ever existed) is
// not shown and leaves no empty or partial file behind; once there is room
// it is created blank.
TEST(Disk, NoteThatCantBeCreatedLeavesNothing) {
    reset_session();
    reset_program_state();
    scripted::reset();
    TempDir dir;
    start_note_world();
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    const std::string note = note_file_name(3);
    {
        Fault fault(kFileSizeLimit);
        fault.apply({});
        for (int i = 0; i < 3; ++i) {
            ASSERT_NO_THROW(run_frame()) << scripted::output();
        }
        fault.release();
    }
    EXPECT_FALSE(file_exists(note));
    EXPECT_EQ(directory_names(), (std::set<std::string>{"PIXELS.DEF"}));
    ASSERT_NO_THROW(run_frame()) << scripted::output();
    EXPECT_EQ(read_file(note), std::string(kNoteBytes, ' '));
}

} // namespace
