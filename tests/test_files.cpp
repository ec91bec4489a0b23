// Names matched as DOS matched them, unsafe names kept from the file system,
// and saves that never destroy the previous good file.
#include "platform/layer_state.h"
#include "platform/files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

using testing_support::file_exists;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

// The names in the current directory, sorted, without "." and "..".
std::vector<std::string> directory_names() {
    std::vector<std::string> names;
    if (DIR* dir = opendir(".")) {
        while (const dirent* e = readdir(dir)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") {
                names.push_back(n);
            }
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileNames, UnsafeNamesAreRefused) {
    struct Row {
        const char* name;
        std::string file;
        bool safe;
    };
    const Row rows[] = {
        {"plain", "PIXELS.DEF", true},
        {"panorama", "STARS.atm", true},
        {"empty", "", false},
        {"slash", "sub/x.atm", false},
        {"backslash", "sub\\x.atm", false},
        {"parent", "..", false},
        {"dots inside", "A..atm", false},
        {"NUL", std::string("X\0Y", 3), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(is_safe_file_name(row.file), row.safe);
    }
}

TEST(FileNames, ResolvedAsDosMatchedThem) {
    reset_platform_layer();
    TempDir dir;
    write_file("stars.atm", "lower");
    write_file("Nebula.ATM", "mixed");
    write_file("nebula.atm", "lower too");
    write_file("QUORVELT.SIT", "exact");
    write_file("quorvelt.sit", "other case");
    struct Row {
        const char* name;
        const char* asked;
        const char* resolved;
    };
    const Row rows[] = {
        {"case differs", "STARS.ATM", "stars.atm"},
        {"exact name first", "QUORVELT.SIT", "QUORVELT.SIT"},
        {"exact name first, other case", "quorvelt.sit", "quorvelt.sit"},
        {"several matches: first in byte order", "NEBULA.atm", "Nebula.ATM"},
        {"missing: the name itself", "TEXT-000.FIX", "TEXT-000.FIX"},
        {"unsafe: a path", "../stars.atm", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(resolve_dos_name(row.asked), row.resolved);
    }
}

TEST(FileNames, OpenFindsAnyCaseButNeverLeavesTheDirectory) {
    reset_platform_layer();
    TempDir dir;
    write_file("pixels.def", "SEED = 1;");
    ASSERT_EQ(mkdir("sub", 0755), 0);
    write_file("sub/X.atm", "inside");

    FILE* f = open_dos_file("PIXELS.DEF", "rb");
    ASSERT_NE(f, nullptr);
    char buffer[16] = {};
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, f), 9u);
    std::fclose(f);
    EXPECT_STREQ(buffer, "SEED = 1;");

    EXPECT_EQ(open_dos_file("sub/X.atm", "rb"), nullptr);
    EXPECT_EQ(open_dos_file("MISSING.atm", "rb"), nullptr);
}

TEST(AtomicWrite, CreatesAndReplacesUnderTheExistingName) {
    reset_platform_layer();
    TempDir dir;
    ASSERT_TRUE(write_file_atomic("QUORVELT.AIT", "first", 5));
    EXPECT_EQ(read_file("QUORVELT.AIT"), "first");

    write_file("snap.bmp", "old picture");
    ASSERT_EQ(chmod("snap.bmp", 0640), 0);
    ASSERT_TRUE(write_file_atomic("SNAP.BMP", "new", 3));
    EXPECT_EQ(read_file("snap.bmp"), "new");
    struct stat st;
    ASSERT_EQ(stat("snap.bmp", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    ASSERT_TRUE(write_file_atomic("EMPTY.FIX", "", 0));
    EXPECT_TRUE(file_exists("EMPTY.FIX"));
    EXPECT_EQ(directory_names(),
              (std::vector<std::string>{"EMPTY.FIX", "QUORVELT.AIT", "snap.bmp"}));
}

TEST(AtomicWrite, FailureKeepsTheOldFileAndLeavesNoTemporary) {
    reset_platform_layer();
    TempDir dir;
    write_file("QUORVELT.SIT", "the good situation");
    ASSERT_EQ(mkdir("TEXT-001.FIX", 0755), 0);

    // Writes fail beyond a few bytes: the temporary file can't be completed.
    const std::string big(4096, 'x');
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 16;
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = write_file_atomic("QUORVELT.SIT", big.data(), big.size());
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_EQ(read_file("QUORVELT.SIT"), "the good situation");

    // The name is taken by a directory, and unsafe names never reach the
    // file system.
    EXPECT_FALSE(write_file_atomic("TEXT-001.FIX", "note", 4));
    EXPECT_FALSE(write_file_atomic("../escaped", "x", 1));
    EXPECT_FALSE(write_file_atomic("", "x", 1));

    EXPECT_EQ(directory_names(), (std::vector<std::string>{"QUORVELT.SIT", "TEXT-001.FIX"}));
    EXPECT_FALSE(file_exists("../escaped"));
}

} // namespace
