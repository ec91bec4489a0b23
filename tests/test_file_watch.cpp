// The file watch, both ways it can look (inotify and the poll): what an
// editor does to a file when it saves is seen, what does not touch the file
// is not.
#include "platform/file_watch.h"
#include "platform/layer_state.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

const std::string kFirst =
    "SEED = 1;\r\nAUTHOR = Watch;\r\nTYPE 0;\r\nDOT, 0, 0, 0;\r\nENDPIXEL;\r\n";
// The same size as kFirst: only the bytes differ.
const std::string kSameSize =
    "SEED = 1;\r\nAUTHOR = Watch;\r\nTYPE 0;\r\nDOT, 9, 0, 0;\r\nENDPIXEL;\r\n";
const std::string kLonger =
    "SEED = 1;\r\nAUTHOR = Watch;\r\nTYPE 0;\r\nDOT, 0, 0, 0;\r\nDOT, 5, 5, 5;\r\nENDPIXEL;\r\n";

int64_t modified_ns(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        return -1;
    }
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Waits until a file written now gets a modification time other than the
// one `path` has, so that the poll can tell a rewrite of the same size from
// none (the file system's clock moves in steps of a few milliseconds).
void past_the_timestamp_of(const std::string& path) {
    const int64_t before = modified_ns(path);
    for (int i = 0; i < 1000; ++i) {
        write_file("probe.tmp", "x");
        if (modified_ns("probe.tmp") != before) {
            break;
        }
        usleep(1000);
    }
    std::remove("probe.tmp");
}

void replace_by_rename(const std::string& name, const std::string& bytes) {
    write_file("new.tmp", bytes);
    ASSERT_EQ(std::rename("new.tmp", name.c_str()), 0);
}

struct Case {
    const char* name;
    std::function<void()> prepare; // before the watch begins (PIXELS.DEF holds kFirst)
    std::function<void()> act;     // after it
    bool changed;
    const char* watched = "PIXELS.DEF";
    bool dos_name = false;
};

const Case kCases[] = {
    {"nothing happens", [] {}, [] {}, false},
    {"the file is read", [] {}, [] { EXPECT_EQ(read_file("PIXELS.DEF"), kFirst); }, false},
    {"another file beside it is written", [] {},
     [] {
         write_file("OTHER.DEF", kLonger);
         replace_by_rename("NOTES.TXT", "x");
     },
     false},
    {"written in place, the same size", [] {}, [] { write_file("PIXELS.DEF", kSameSize); }, true},
    {"written in place, longer", [] {}, [] { write_file("PIXELS.DEF", kLonger); }, true},
    {"a new file renamed over it", [] {}, [] { replace_by_rename("PIXELS.DEF", kSameSize); }, true},
    {"removed", [] {}, [] { std::remove("PIXELS.DEF"); }, true},
    {"made when it was missing", [] { std::remove("PIXELS.DEF"); },
     [] { write_file("PIXELS.DEF", kFirst); }, true},
    {"renamed into place when it was missing", [] { std::remove("PIXELS.DEF"); },
     [] { replace_by_rename("PIXELS.DEF", kFirst); }, true},
    {"renamed away to a backup", [] {},
     [] { ASSERT_EQ(std::rename("PIXELS.DEF", "PIXELS.DEF~"), 0); }, true},
    {"edited through a link to it",
     [] {
         mkdir("elsewhere", 0755);
         write_file("elsewhere/real.def", kFirst);
         std::remove("PIXELS.DEF");
         ASSERT_EQ(symlink("elsewhere/real.def", "PIXELS.DEF"), 0);
     },
     [] { write_file("elsewhere/real.def", kSameSize); }, true},
    {"a file in another directory", [] { mkdir("sub", 0755); },
     [] { write_file("sub/PIXELS.DEF", kLonger); }, false},
    {"a DOS name: the file in another case, renamed over",
     [] {
         std::remove("PIXELS.DEF");
         write_file("pixels.def", kFirst);
     },
     [] {
         replace_by_rename("Pixels.Def", kSameSize);
         std::remove("pixels.def");
     },
     true, "PIXELS.DEF", true},
    {"a DOS name: made in another case when it was missing", [] { std::remove("PIXELS.DEF"); },
     [] { write_file("pixels.def", kFirst); }, true, "PIXELS.DEF", true},
    {"a DOS name: another file", [] {}, [] { write_file("PIXELS.BAK", kLonger); }, false,
     "PIXELS.DEF", true},
    {"a path into a directory",
     [] {
         mkdir("defs", 0755);
         write_file("defs/MINE.DEF", kFirst);
     },
     [] { replace_by_rename("defs/MINE.DEF", kSameSize); }, true, "defs/MINE.DEF"},
};

struct Method {
    const char* name;
    WatchMethod method;
};
const Method kMethods[] = {{"inotify", WatchMethod::kBest}, {"poll", WatchMethod::kPoll}};

TEST(FileWatch, SeesWhatSavingDoesAndNothingElse) {
    for (const Method& m : kMethods) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(m.name) + ": " + c.name);
            reset_platform_layer();
            TempDir dir;
            write_file("PIXELS.DEF", kFirst);
            c.prepare();
            const int watch =
                c.dos_name ? watch_dos_file(c.watched, m.method) : watch_file(c.watched, m.method);
            if (m.method == WatchMethod::kBest) {
                // On Linux the best is inotify, which never polls here.
                ASSERT_EQ(watch_method(watch), WatchMethod::kBest);
            }
            EXPECT_FALSE(file_changed(watch)) << "before anything was done";
            past_the_timestamp_of(c.watched);
            c.act();
            EXPECT_EQ(file_changed(watch), c.changed);
            // Asked again with nothing done since: nothing new.
            EXPECT_FALSE(file_changed(watch)) << "asked again";
        }
    }
    reset_platform_layer();
}

// Saves one after the other, each of which the watch must see once.
void expect_each_save_seen(int watch, const std::vector<std::function<void()>>& saves) {
    int k = 0;
    for (const auto& save : saves) {
        SCOPED_TRACE("save " + std::to_string(++k));
        past_the_timestamp_of("PIXELS.DEF");
        save();
        EXPECT_TRUE(file_changed(watch));
        EXPECT_FALSE(file_changed(watch));
    }
}

// A watch goes on after each change: an editor saves again and again, in
// place and by renames, and every save is seen once.
TEST(FileWatch, FollowsTheFileFromSaveToSave) {
    for (const Method& m : kMethods) {
        SCOPED_TRACE(m.name);
        reset_platform_layer();
        TempDir dir;
        write_file("PIXELS.DEF", kFirst);
        const int watch = watch_dos_file("PIXELS.DEF", m.method);
        expect_each_save_seen(watch, {
                                         [] { replace_by_rename("PIXELS.DEF", kSameSize); },
                                         [] { write_file("PIXELS.DEF", kFirst); },
                                         // The way of an editor that keeps a backup: the old
                                         // file is renamed away and a new one written under
                                         // the name.
                                         [] {
                                             std::rename("PIXELS.DEF", "PIXELS.DEF~");
                                             write_file("PIXELS.DEF", kLonger);
                                         },
                                         [] { write_file("PIXELS.DEF", kSameSize); },
                                         [] { std::remove("PIXELS.DEF"); },
                                         [] { write_file("PIXELS.DEF", kFirst); },
                                     });
        // The backup left behind is not the file watched any more.
        past_the_timestamp_of("PIXELS.DEF~");
        write_file("PIXELS.DEF~", kLonger + kLonger);
        EXPECT_FALSE(file_changed(watch)) << "the backup was written";
    }
    reset_platform_layer();
}

// PIXELS.DEF may be a link to a file kept elsewhere (a writer's own
// checkout): that file is followed from save to save, whether its editor
// writes it in place or renames a new one over it.
TEST(FileWatch, FollowsALinkedFileFromSaveToSave) {
    for (const Method& m : kMethods) {
        SCOPED_TRACE(m.name);
        reset_platform_layer();
        TempDir dir;
        mkdir("elsewhere", 0755);
        write_file("elsewhere/real.def", kFirst);
        ASSERT_EQ(symlink("elsewhere/real.def", "PIXELS.DEF"), 0);
        const int watch = watch_dos_file("PIXELS.DEF", m.method);
        expect_each_save_seen(watch, {
                                         [] { replace_by_rename("elsewhere/real.def", kSameSize); },
                                         [] { write_file("elsewhere/real.def", kFirst); },
                                         [] { replace_by_rename("elsewhere/real.def", kLonger); },
                                         [] { write_file("elsewhere/real.def", kSameSize); },
                                     });
    }
    reset_platform_layer();
}

TEST(FileWatch, AnEndedWatchAnswersNothing) {
    reset_platform_layer();
    TempDir dir;
    write_file("PIXELS.DEF", kFirst);
    const int watch = watch_file("PIXELS.DEF");
    const int other = watch_file("PIXELS.DEF", WatchMethod::kPoll);
    unwatch_file(watch);
    write_file("PIXELS.DEF", kLonger);
    EXPECT_FALSE(file_changed(watch));
    EXPECT_TRUE(file_changed(other)) << "the other watch goes on";
    EXPECT_FALSE(file_changed(-1));
    EXPECT_FALSE(file_changed(other + 1));
    reset_platform_layer();
    EXPECT_FALSE(file_changed(other)) << "after the reset";
}

} // namespace
