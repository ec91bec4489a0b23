// Names matched as DOS matched them, unsafe names kept from the file system,
// inputs that are not regular files, and saves that never destroy the
// previous good file nor leave their temporary files behind.
#include "app/program/program.h"
#include "harness/run_program.h"
#include "platform/files.h"
#include "platform/session.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using testing_support::file_exists;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

// The names in the current directory, sorted, without "." and "..".
std::vector<std::string> directory_names() {
    std::vector<std::string> names;
    // If the directory can't be opened the list stays empty, so a comparison with a list of
    // expected names fails instead of crashing.
    if (DIR* dir = opendir(".")) {
        while (const dirent* e = readdir(dir)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") {
                names.push_back(n);
            }
        }
        closedir(dir);
    }
    // readdir returns names in no defined order. Sorting compares bytes, so capitals come before
    // small letters: EMPTY.FIX, QUORVELT.AIT, snap.bmp. Lists written out by hand in the tests
    // must follow that order.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileNames, UnsafeNamesAreRefused) {
    struct Row {
        const char* name;
        // A std::string rather than a char pointer, because one row holds a zero byte. That row
        // passes the length 3 to keep X, the zero and Y; built from a pointer alone, the name
        // would end at "X" and pass as an ordinary one.
        std::string file;
        bool safe;
    };
    // Two dots are refused anywhere in a name, not just as the whole of it: "A..atm" is turned
    // down although it has no slash and could only name a file in this directory.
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
    reset_session();
    reset_program_state();
    TempDir dir;
    // The fixture holds names that differ only in case, so this test needs a file system that
    // tells case apart.
    write_file("stars.atm", "lower");
    write_file("Nebula.ATM", "mixed");
    // Asked for as NEBULA.atm, neither spelling is exact. 'N' (0x4E) sorts before 'n' (0x6E), so
    // Nebula.ATM must win whatever order the directory lists them in.
    write_file("nebula.atm", "lower too");
    write_file("QUORVELT.SIT", "exact");
    // With both spellings present, each must resolve to itself. A search that took the first match
    // in byte order without trying the exact name would give QUORVELT.SIT for both.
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
        // The two failures differ: a name with no match comes back as it was asked, while an
        // unsafe one gives the empty string.
        EXPECT_EQ(resolve_dos_name(row.asked), row.resolved);
    }
}

TEST(FileNames, OpenFindsAnyCaseButNeverLeavesTheDirectory) {
    reset_session();
    reset_program_state();
    TempDir dir;
    write_file("pixels.def", "SEED = 1;");
    ASSERT_EQ(mkdir("sub", 0755), 0);
    // This file really exists, so the null result for "sub/X.atm" below comes from refusing the
    // path and not from finding nothing there.
    write_file("sub/X.atm", "inside");

    FILE* f = open_dos_file("PIXELS.DEF", "rb");
    ASSERT_NE(f, nullptr);
    // Zeroed and longer than the nine bytes of the file, so the text read is terminated for
    // EXPECT_STREQ, and a read that returned more than nine bytes would show in the count.
    char buffer[16] = {};
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, f), 9u);
    std::fclose(f);
    EXPECT_STREQ(buffer, "SEED = 1;");

    EXPECT_EQ(open_dos_file("sub/X.atm", "rb"), nullptr);
    EXPECT_EQ(open_dos_file("MISSING.atm", "rb"), nullptr);
}

TEST(AtomicWrite, CreatesAndReplacesUnderTheExistingName) {
    reset_session();
    reset_program_state();
    TempDir dir;
    ASSERT_TRUE(write_file_atomic("QUORVELT.AIT", "first", 5));
    EXPECT_EQ(read_file("QUORVELT.AIT"), "first");

    write_file("snap.bmp", "old picture");
    // The mode is set outright so that the 0640 expected after the write doesn't depend on the
    // umask of whoever runs the tests.
    ASSERT_EQ(chmod("snap.bmp", 0640), 0);
    ASSERT_TRUE(write_file_atomic("SNAP.BMP", "new", 3));
    EXPECT_EQ(read_file("snap.bmp"), "new");
    struct stat st;
    ASSERT_EQ(stat("snap.bmp", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // Writing zero bytes must still create the file; it is not treated as having nothing to do.
    ASSERT_TRUE(write_file_atomic("EMPTY.FIX", "", 0));
    EXPECT_TRUE(file_exists("EMPTY.FIX"));
    // The full listing proves two things at once: SNAP.BMP was not made beside snap.bmp, and no
    // temporary file stayed behind.
    EXPECT_EQ(directory_names(),
              (std::vector<std::string>{"EMPTY.FIX", "QUORVELT.AIT", "snap.bmp"}));
}

TEST(AtomicWrite, FailureKeepsTheOldFileAndLeavesNoTemporary) {
    reset_session();
    reset_program_state();
    TempDir dir;
    write_file("QUORVELT.SIT", "the good situation");
    ASSERT_EQ(mkdir("TEXT-001.FIX", 0755), 0);

    // Writes fail beyond a few bytes: the temporary file can't be completed.
    const std::string big(4096, 'x');
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Copying the old limits keeps the hard limit as it was. Only the soft one is lowered, so an
    // unprivileged process can raise it again afterwards.
    rlimit small = saved;
    small.rlim_cur = 16;
    // A write past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write fails with EFBIG instead and the function gets to handle the error.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit holds for the whole process, including test output sent to a file. The result is
    // therefore only stored here and checked once the limit is back.
    const bool written = write_file_atomic("QUORVELT.SIT", big.data(), big.size());
    // The limit goes back up before the signal does; in the other order, a write between the two
    // could still end the process.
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
    // A file made by "../escaped" would land in the parent directory, where the listing above
    // can't show it, so it is looked for by itself.
    EXPECT_FALSE(file_exists("../escaped"));
}

// Binding a Unix socket creates an entry in the file system that outlives the descriptor. The
// socket can thus be closed at once and the name stays for the test to open. Gives false when
// either the socket or the binding fails, for example because the name is taken.
bool make_socket(const char* name) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // One byte less than the field is copied, and the structure was zeroed, so the path is always
    // terminated. A longer name would be cut short.
    std::strncpy(address.sun_path, name, sizeof address.sun_path - 1);
    const bool made =
        fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) {
        close(fd);
    }
    return made;
}

// What opening `name` gives, in words.
std::string open_outcome(const char* name, const char* mode) {
    // A marker to tell two failures apart: "(unset)" in the outcome means open_dos_file returned
    // null without touching the pointer, "no kind" that it set the pointer to null.
    const char* not_regular = "(unset)";
    FILE* file = open_dos_file(name, mode, &not_regular);
    if (file != nullptr) {
        // Reads at most seven bytes, enough for the five of "plain". The count from fread, not a
        // terminator, sets the length of the string.
        char first[8] = {};
        const size_t got = std::fread(first, 1, sizeof first - 1, file);
        std::fclose(file);
        return "opened: " + std::string(first, got);
    }
    return std::string("not opened: ") + (not_regular != nullptr ? not_regular : "no kind");
}

TEST(InputFiles, OnlyRegularFilesAreOpenedAndOpeningNeverWaits) {
    reset_session();
    reset_program_state();
    TempDir dir;
    write_file("PLAIN.DEF", "plain");
    ASSERT_EQ(mkdir("FOLDER.DEF", 0755), 0);
    // Opening a pipe for reading normally waits until a writer appears, and here none ever does.
    // An open without O_NONBLOCK would hang on this entry.
    ASSERT_EQ(mkfifo("PIPE.DEF", 0644), 0);
    // A link to /dev/null gives a character device without the privileges that making a device
    // node needs.
    ASSERT_EQ(symlink("/dev/null", "NULL.DEF"), 0);
    ASSERT_EQ(symlink("PLAIN.DEF", "LINK.DEF"), 0);
    ASSERT_EQ(symlink("NOWHERE", "BROKEN.DEF"), 0);
    ASSERT_TRUE(make_socket("SOCKET.DEF"));
    struct Row {
        const char* name;
        const char* file;
        const char* mode;
        // A kind is named only when something that isn't a regular file was found. Nothing there,
        // a link leading nowhere and an unsafe name are all "no kind". Links are judged by what
        // they lead to.
        const char* outcome;
    };
    const Row rows[] = {
        {"regular file", "PLAIN.DEF", "rb", "opened: plain"},
        {"regular file, for writing too", "plain.def", "r+b", "opened: plain"},
        {"link to a regular file", "LINK.DEF", "rb", "opened: plain"},
        {"directory", "FOLDER.DEF", "rb", "not opened: a directory"},
        {"directory, for writing too", "FOLDER.DEF", "r+b", "not opened: a directory"},
        {"named pipe with no writer", "PIPE.DEF", "rb", "not opened: a named pipe"},
        {"named pipe, for writing too", "pipe.def", "r+b", "not opened: a named pipe"},
        {"link to a device", "NULL.DEF", "rb", "not opened: a character device"},
        {"socket", "SOCKET.DEF", "rb", "not opened: a socket"},
        {"link to nothing: missing", "BROKEN.DEF", "rb", "not opened: no kind"},
        {"missing", "MISSING.DEF", "rb", "not opened: no kind"},
        {"unsafe name", "../PLAIN.DEF", "rb", "not opened: no kind"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The open is done through in_child, not in the test itself, since a call that waited on
        // the pipe would otherwise stop the whole run. Only the outcome string comes back to be
        // compared.
        EXPECT_EQ(testing_support::in_child(10, [&] { return open_outcome(row.file, row.mode); }),
                  row.outcome);
    }
}

TEST(InputFiles, ANamedPipeWithAWriterIsNotReadEither) {
    reset_session();
    reset_program_state();
    TempDir dir;
    ASSERT_EQ(mkfifo("PIPE.DEF", 0644), 0);
    // A writer holds the pipe open with bytes waiting in it.
    const int writer = open("PIPE.DEF", O_RDWR | O_NONBLOCK);
    // Opening for reading and writing is what makes this work with no reader present on Linux;
    // O_WRONLY with O_NONBLOCK would fail with ENXIO.
    ASSERT_GE(writer, 0);
    // With bytes waiting, a reader that skipped the check of the file's kind would succeed and
    // give "opened: SEED", so this catches what an empty pipe would not.
    ASSERT_EQ(write(writer, "SEED", 4), 4);
    EXPECT_EQ(testing_support::in_child(10, [] { return open_outcome("PIPE.DEF", "rb"); }),
              "not opened: a named pipe");
    // The descriptor has to stay open until the check is done: once the last one is closed, the
    // pipe loses its bytes and its writer.
    close(writer);
}

// The whole-file reader every reader of a named file goes through: a
// regular file within its limit is read, anything else refused at once, by
// its kind or its size (a sparse 1 GiB file is refused before a byte is read).
TEST(InputFiles, AWholeFileIsReadOnlyWhenRegularAndWithinItsLimit) {
    TempDir dir;
    write_file("plain", "plain");
    write_file("eleven", "eleven byte");
    ASSERT_EQ(mkdir("folder", 0755), 0);
    ASSERT_EQ(mkfifo("pipe", 0644), 0);
    // /dev/zero never reaches an end, so a reader that relied on end of file would go on until its
    // limit or its memory ran out.
    ASSERT_EQ(symlink("/dev/zero", "zero"), 0);
    ASSERT_TRUE(make_socket("socket"));
    write_file("sparse", "");
    // Extending by truncate sets the length without writing data, so the 1 GiB file takes next to
    // no disk space.
    ASSERT_EQ(truncate("sparse", off_t{1} << 30), 0);
    struct Row {
        const char* file;
        size_t limit;
        const char* outcome;
    };
    // The eleven-byte file stands at limits 11 and 10 to pin the edge: a size equal to the limit
    // is read, one byte more is refused.
    const Row rows[] = {
        {"plain", 100, "read: plain"},
        {"eleven", 11, "read: eleven byte"},
        {"eleven", 10, "is larger than 10 bytes"},
        {"sparse", size_t{1} << 20, "is larger than 1 MiB"},
        {"folder", 100, "is a directory, not a file"},
        {"pipe", 100, "is a named pipe, not a file"},
        {"zero", 100, "is a character device, not a file"},
        {"socket", 100, "is a socket, not a file"},
        {"missing", 100, "is not there"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        EXPECT_EQ(testing_support::in_child(10,
                                            [&] {
                                                std::string bytes;
                                                const FileRead read =
                                                    read_regular_file(row.file, row.limit, &bytes);
                                                // The limit is passed again because the message
                                                // quotes it, in the largest unit that fits these
                                                // rows: 10 gives "10 bytes", 1 << 20 gives "1 MiB".
                                                return read.outcome == FileRead::kRead
                                                           ? "read: " + bytes
                                                           : file_read_problem(read, row.limit);
                                            }),
                  row.outcome);
    }
}

// The one way a file is written: a temporary made anew beside the target,
// renamed over it once whole. A link or anything but a file at a fixed
// temporary name is never written through; a link at the target is
// replaced, or followed to the file it leads to when asked (the link stays).
TEST(ReplacingFile, NeverWritesThroughALinkAndKeepsTheMode) {
    struct Row {
        const char* name;
        // Changes the directory after the common files are made and before the write. An ASSERT
        // that fails in one of these functions leaves only that function; the row still runs on.
        void (*before)();
        ReplaceRules rules;
        const char* error; // "" when written
        // Null where the target can't be read as a file, as with the directory; the content check
        // is then skipped.
        const char* target_after;
        // The victim is the file a link points to. It must still read "victim" except in the row
        // that asks to follow the link, where it is the one rewritten.
        const char* victim_after;
        bool target_is_link;
    };
    ReplaceRules part;
    // Gives the temporary a name known in advance, F.QRF.part, so that the rows can put something
    // in its way.
    part.temporary_suffix = ".part";
    ReplaceRules follow;
    follow.through_link = true;
    const Row rows[] = {
        {"a link at the part name", [] { ASSERT_EQ(symlink("victim", "F.QRF.part"), 0); }, part,
         "./F.QRF.part is a symbolic link; it was left alone", "old", "victim", false},
        {"a named pipe at the part name", [] { ASSERT_EQ(mkfifo("F.QRF.part", 0644), 0); }, part,
         "./F.QRF.part is a named pipe; it was left alone", "old", "victim", false},
        {"a killed run's part file", [] { write_file("F.QRF.part", "half"); }, part, "", "new",
         "victim", false},
        {"a fresh temporary", [] {}, ReplaceRules{}, "", "new", "victim", false},
        {"the target a link, replaced",
         [] {
             unlink("F.QRF");
             ASSERT_EQ(symlink("victim", "F.QRF"), 0);
         },
         ReplaceRules{}, "", "new", "victim", false},
        {"the target a link, followed",
         [] {
             unlink("F.QRF");
             ASSERT_EQ(symlink("victim", "F.QRF"), 0);
         },
         follow, "", "new", "new", true},
        {"the target a directory",
         [] {
             unlink("F.QRF");
             ASSERT_EQ(mkdir("F.QRF", 0755), 0);
         },
         ReplaceRules{}, "./F.QRF is a directory, not a file", nullptr, "victim", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        write_file("F.QRF", "old");
        // The target gets 0600 and the victim 0640, so the mode found afterwards tells which of
        // the two files it was taken from.
        ASSERT_EQ(chmod("F.QRF", 0600), 0);
        write_file("victim", "victim");
        ASSERT_EQ(chmod("victim", 0640), 0);
        row.before();
        // Taken after the row's own setup, so that links, pipes and part files made there count as
        // already present.
        const std::vector<std::string> names = directory_names();
        ReplacingFile file;
        const std::string error = begin_replacing_file(&file, "./F.QRF", row.rules);
        EXPECT_EQ(error, row.error);
        // Writing and finishing are allowed only after a begin that returned no error. Finishing
        // gives its own message, empty once the file is in place.
        if (error.empty()) {
            ASSERT_TRUE(write_replacing_file(&file, "new", 3));
            EXPECT_EQ(finish_replacing_file(&file), "");
        }
        if (row.target_after != nullptr) {
            EXPECT_EQ(read_file("F.QRF"), row.target_after);
        }
        EXPECT_EQ(read_file("victim"), row.victim_after);
        struct stat st;
        // lstat looks at the entry itself, so a link that was kept is seen as a link. The mode
        // check further down uses stat, which follows it to the victim.
        ASSERT_EQ(lstat("F.QRF", &st), 0);
        EXPECT_EQ(S_ISLNK(st.st_mode), row.target_is_link);
        if (error.empty()) {
            // The replaced file keeps its permissions: F.QRF's, or the
            // victim's through the link; a link replaced gets a new file's.
            ASSERT_EQ(stat("F.QRF", &st), 0);
            if (row.target_is_link) {
                EXPECT_EQ(st.st_mode & 07777, 0640u);
            } else if (std::string(row.name) != "the target a link, replaced") {
                // The replaced link is told apart by its row's name. Renaming that row without
                // changing the string above would put it under this check for 0600.
                EXPECT_EQ(st.st_mode & 07777, 0600u);
            }
            // Nothing left beside it: the temporary was renamed.
            std::vector<std::string> expected = names;
            // Matters for the row with the killed run's part file: it was in the listing before,
            // and must have been used up by the write. In the other successful rows there is
            // nothing to erase.
            expected.erase(std::remove(expected.begin(), expected.end(), "F.QRF.part"),
                           expected.end());
            EXPECT_EQ(directory_names(), expected);
        } else {
            EXPECT_EQ(directory_names(), names) << "nothing made, nothing removed";
        }
    }
}

// A program input is known by its name in any case, wherever it stands.
TEST(FileNames, TheProgramsInputsAreKnownByName) {
    struct Row {
        const char* path;
        bool input;
    };
    // Only the last part of the path counts, and it must match as a whole: "PIXELS.DEF.png" has a
    // tail too many, ".atm" nothing before the dot, and "TEXT-01.FIX" two digits where
    // "TEXT-001.FIX" has three.
    const Row rows[] = {
        {"PIXELS.DEF", true},        {"dir/pixels.def", true},   {"QUORVELT.AIT", true},
        {"quorvelt.9it", true},      {"STARS.atm", true},        {"TEXT-001.FIX", true},
        {"PIXELS.DEF.png", false},   {"flight.qrf", false},      {".atm", false},
        {"QUORVELT.AITX", false},    {"TEXT-01.FIX", false},     {"sheet.png", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(is_program_input_name(row.path), row.input);
    }
}

TEST(ExclusiveCreate, OnlyWhereNothingIsUnderTheName) {
    reset_session();
    reset_program_state();
    TempDir dir;
    write_file("HELD.FIX", "someone's note");
    write_file("lower.fix", "other case");
    ASSERT_EQ(mkdir("FOLDER.FIX", 0755), 0);
    // A plain creating open would follow this link and make NOWHERE. The checks at the end expect
    // the link to be still there and NOWHERE not to exist.
    ASSERT_EQ(symlink("NOWHERE", "BROKEN.FIX"), 0);
    // Following this link fails with ELOOP, not ENOENT, so code that took any failed lookup for a
    // free name would go wrong here.
    ASSERT_EQ(symlink("LOOP.FIX", "LOOP.FIX"), 0);
    struct Row {
        const char* name;
        const char* file;
        bool created;
    };
    const Row rows[] = {
        {"nothing there", "NEW.FIX", true},
        {"a file", "HELD.FIX", false},
        {"a file of another case", "LOWER.FIX", false},
        {"a directory", "FOLDER.FIX", false},
        {"a link to nothing", "BROKEN.FIX", false},
        {"a link to itself", "LOOP.FIX", false},
        {"unsafe name", "../NEW.FIX", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(create_file_exclusive(row.file, "blank", 5), row.created);
    }
    EXPECT_EQ(read_file("NEW.FIX"), "blank");
    EXPECT_EQ(read_file("HELD.FIX"), "someone's note");
    EXPECT_EQ(read_file("lower.fix"), "other case");
    struct stat st;
    EXPECT_EQ(lstat("BROKEN.FIX", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_FALSE(file_exists("NOWHERE"));
    EXPECT_EQ(directory_names(), (std::vector<std::string>{"BROKEN.FIX", "FOLDER.FIX", "HELD.FIX",
                                                           "LOOP.FIX", "NEW.FIX", "lower.fix"}));
}

TEST(AtomicWrite, ReplacingTheStartKeepsTheTail) {
    reset_session();
    reset_program_state();
    TempDir dir;
    struct Row {
        const char* name;
        std::string before; // empty: no file
        std::string after;
    };
    // 70000 bytes are more than 64 KiB (65536), so a copy through a buffer of that size or less
    // needs more than one round.
    const std::string tail(70000, 't');
    const Row rows[] = {
        {"longer file keeps its tail", "0123456789tail", "ABCDEFGHIJtail"},
        {"tail longer than a copy buffer", "0123456789" + tail, "ABCDEFGHIJ" + tail},
        {"file of the same length", "0123456789", "ABCDEFGHIJ"},
        {"shorter file", "0123", "ABCDEFGHIJ"},
        {"no file", "", "ABCDEFGHIJ"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts without the file. The result is ignored because on the first round there
        // is nothing to remove.
        std::remove("TEXT-000.FIX");
        if (!row.before.empty()) {
            write_file("TEXT-000.FIX", row.before);
        }
        // Exactly the first ten bytes are replaced. Of the 14 in "0123456789tail" the last four
        // stay; the four of "0123" are all covered and the file grows to ten.
        EXPECT_TRUE(write_file_start_atomic("TEXT-000.FIX", "ABCDEFGHIJ", 10));
        EXPECT_EQ(read_file("TEXT-000.FIX"), row.after);
        EXPECT_EQ(directory_names(), std::vector<std::string>{"TEXT-000.FIX"});
    }
    // Something other than a file under the name is never replaced.
    std::remove("TEXT-000.FIX");
    ASSERT_EQ(mkfifo("TEXT-000.FIX", 0644), 0);
    EXPECT_FALSE(write_file_start_atomic("TEXT-000.FIX", "ABCDEFGHIJ", 10));
    struct stat st;
    ASSERT_EQ(lstat("TEXT-000.FIX", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(directory_names(), std::vector<std::string>{"TEXT-000.FIX"});
}

TEST(AtomicWrite, ReplaceableOnlyWhereAWriteCanGo) {
    reset_session();
    reset_program_state();
    TempDir dir;
    write_file("NOTE.FIX", "note");
    ASSERT_EQ(mkdir("FOLDER.FIX", 0755), 0);
    EXPECT_TRUE(file_is_replaceable("NOTE.FIX"));
    // A name with nothing under it counts as replaceable, because a write there would create the
    // file.
    EXPECT_TRUE(file_is_replaceable("MISSING.FIX"));
    EXPECT_FALSE(file_is_replaceable("FOLDER.FIX"));
    EXPECT_FALSE(file_is_replaceable("../NOTE.FIX"));
    // A disk mounted read-only (where mounting is allowed here).
    ASSERT_EQ(mkdir("disk", 0755), 0);
    if (mount("tmpfs", "disk", "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "can't mount a file system here";
    }
    write_file("disk/NOTE.FIX", "note");
    // A read-only mount refuses writes even to root, whom permission bits would not stop, and only
    // a privileged user is likely to get past the mount above.
    const bool read_only = mount("tmpfs", "disk", "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
    // Names with a slash are refused, so the test has to step into the disk to ask about files on
    // it by plain name.
    ASSERT_EQ(chdir("disk"), 0);
    if (read_only) {
        EXPECT_FALSE(file_is_replaceable("NOTE.FIX"));
        EXPECT_FALSE(file_is_replaceable("MISSING.FIX"));
    }
    // The process must leave the disk first; a file system that is someone's current directory is
    // busy and can't be unmounted.
    ASSERT_EQ(chdir(".."), 0);
    umount("disk");
    // Checked last, so that a failed remount is reported only after the disk has been unmounted.
    ASSERT_TRUE(read_only) << "can't make the disk read-only";
}

TEST(SaveTemporaries, OnlyStaleOnesOfOurNamingAreRemoved) {
    reset_session();
    reset_program_state();
    TempDir dir;
    // The names that go have exactly six letters or digits after the prefix. Below, "abc12" has
    // five, "abc1234" seven and "abc-12" a hyphen among its six, so those stay.
    const std::vector<std::string> stale = {".quorvelt-save-abc123", ".quorvelt-save-Z9y8X7"};
    for (const std::string& name : stale) {
        write_file(name, "half a save");
    }
    // Names that are not ours, or not files, or held by a running save.
    const std::vector<std::string> kept_files = {
        ".quorvelt-save-abc12",  ".quorvelt-save-abc1234", "quorvelt-save-abc123",
        ".QUORVELT-SAVE-abc123", ".quorvelt-save-abc-12",  ".quorvelt-save-abc123.bak",
        "QUORVELT.SIT",          ".quorvelt-save-HELD01"};
    for (const std::string& name : kept_files) {
        write_file(name, "keep");
    }
    // The directory and the link both have well-formed names, so only their kind keeps them from
    // being removed.
    ASSERT_EQ(mkdir(".quorvelt-save-dir123", 0755), 0);
    ASSERT_EQ(symlink("QUORVELT.SIT", ".quorvelt-save-lnk123"), 0);
    const int held = open(".quorvelt-save-HELD01", O_RDWR);
    ASSERT_GE(held, 0);
    // A flock lock belongs to the open file, not the process. A second open of the same name
    // conflicts with it even within this process, which lets the test play the running save.
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    // Another user's file, where this user may give one away.
    const bool foreign = geteuid() == 0;
    // Giving a file to another user takes root's rights. Without them the file is neither made nor
    // expected.
    if (foreign) {
        write_file(".quorvelt-save-other1", "another user's save");
        ASSERT_EQ(chown(".quorvelt-save-other1", 65534, 65534), 0);
    }

    remove_stale_save_files();
    // Closing releases the lock, so it must come after the clean-up or HELD01 would count as
    // stale.
    close(held);

    std::vector<std::string> expected = kept_files;
    expected.push_back(".quorvelt-save-dir123");
    expected.push_back(".quorvelt-save-lnk123");
    if (foreign) {
        expected.push_back(".quorvelt-save-other1");
    }
    // The last names were appended out of order, while directory_names gives a sorted list.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(directory_names(), expected);
    EXPECT_EQ(read_file("QUORVELT.SIT"), "keep");
}

// A save killed in the middle (here by the file-size signal, whose default
// ends the process) leaves its temporary file and the old file intact; the
// next start of the program removes the temporary file.
TEST(SaveTemporaries, TheNextStartRemovesWhatAKilledSaveLeft) {
    reset_session();
    reset_program_state();
    TempDir dir;
    write_file("PIXELS.DEF", "SEED = 1;\r\nAUTHOR = X;\r\nTYPE 0;\r\nENDPIXEL;\r\n");
    write_file("QUORVELT.SIT", "the good situation");
    // Three rounds show that a save isn't stopped by the temporaries of earlier ones and makes its
    // own each time: two files plus three leftovers give the five counted below.
    for (int k = 0; k < 3; ++k) {
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            rlimit small = {16, 16};
            // Signal settings pass through fork. Were SIGXFSZ ignored in the parent, the save
            // would fail and clean up after itself instead of being killed.
            signal(SIGXFSZ, SIG_DFL);
            setrlimit(RLIMIT_FSIZE, &small);
            const std::string big(4096, 'x');
            write_file_atomic("QUORVELT.SIT", big.data(), big.size());
            // Reached only if the save was not killed; the normal exit then fails the signal check
            // in the parent. _exit also keeps the child from running destructors and exit
            // handlers, which belong to the parent.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ);
    }
    ASSERT_EQ(directory_names().size(), 5u); // three temporary files
    EXPECT_EQ(read_file("QUORVELT.SIT"), "the good situation");

    // The situation is no good one: start-up ends at its restore, after the
    // clean-up.
    EXPECT_EQ(harness::run_program({"S"}), 1);
    EXPECT_EQ(directory_names(), (std::vector<std::string>{"PIXELS.DEF", "QUORVELT.SIT"}));
    EXPECT_EQ(read_file("QUORVELT.SIT"), "the good situation");
}

} // namespace
