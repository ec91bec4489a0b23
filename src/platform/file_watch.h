// Watching a file for changes while the program runs: the definition viewer
// and live definitions reload a file that a writer edits. A watch answers,
// once a frame and without waiting, whether the file may have changed.
//
// Where the system has inotify (Linux) the watch follows the directory for
// the file's name, so that a file written in place, one renamed over it (as
// many editors save), one removed and made again are all seen, and the file
// itself, so that an edit through a link to it elsewhere is seen too.
// Elsewhere, or when inotify can't be had, each question compares the
// file's modification time, change time, size and identity with the last
// ones: a cheap stat, which misses only a rewrite of the same size within
// the file system's time granularity.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class WatchMethod : uint8_t {
    kBest, // inotify where it works, else kPoll
    kPoll, // modification time, change time, size and identity
};

struct FileWatch {
    bool open = false;
    bool dos_name = false; // a file of the current directory, DOS name matching
    WatchMethod method = WatchMethod::kPoll;
    std::string path;      // as given
    std::string directory; // what inotify watches for the name
    std::string name;      // the file's name in it
    int inotify_fd = -1;
    int directory_watch = -1;
    int file_watch = -1;  // -1 while the file is missing
    bool changed = false; // seen, not yet asked for
    // The poll's last look (and inotify's fallback when the directory goes).
    bool present = false;
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modified_ns = 0, changed_ns = 0;
};

struct FileWatchState {
    std::vector<FileWatch> watches; // by handle
};
extern FileWatchState file_watches;

// Starts watching `path` (a file that need not exist yet). Returns the
// handle. Never fails: where inotify can't watch the directory it polls.
int watch_file(const std::string& path, WatchMethod method = WatchMethod::kBest);
// The same for a file of the current directory under the name the program
// opens it by: any directory entry equal to `name` without regard to case
// counts, as open_dos_file matches names.
int watch_dos_file(const std::string& name, WatchMethod method = WatchMethod::kBest);

// True when the file was written, replaced, removed or made since the watch
// began or since the last true. Never waits. False for a handle that is not
// (or no longer) watching.
bool file_changed(int watch);

// The method the watch uses now (kPoll after inotify gave up on it).
WatchMethod watch_method(int watch);

// Ends a watch; its handle answers false from now on.
void unwatch_file(int watch);

// Ends every watch.
void reset_file_watch_state();
