// Watching a file for changes: inotify on the file's directory and on the
// file itself where the system has it, a stat of the file otherwise.
#include "platform/file_watch.h"

#include "platform/files.h"

#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <cerrno>
#include <sys/inotify.h>
#define QUORVELT_HAVE_INOTIFY 1
#else
#define QUORVELT_HAVE_INOTIFY 0
#endif

FileWatchState file_watches;

namespace {

// The name the file is under now: a DOS name is looked up again each time,
// so that a file made again in another case is still the one watched.
std::string current_path(const FileWatch& w) {
    return w.dos_name ? resolve_dos_name(w.name) : w.path;
}

// Takes the poll's look at the file; true when it differs from the last.
bool look_again(FileWatch& w) {
    struct stat st;
    const bool present = stat(current_path(w).c_str(), &st) == 0;
    FileWatch now = w;
    now.present = present;
    now.device = present ? static_cast<uint64_t>(st.st_dev) : 0;
    now.inode = present ? static_cast<uint64_t>(st.st_ino) : 0;
    now.size = present ? static_cast<uint64_t>(st.st_size) : 0;
    now.modified_ns =
        present ? static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec : 0;
    now.changed_ns =
        present ? static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec : 0;
    const bool differs = now.present != w.present || now.device != w.device ||
                         now.inode != w.inode || now.size != w.size ||
                         now.modified_ns != w.modified_ns || now.changed_ns != w.changed_ns;
    w = now;
    return differs;
}

#if QUORVELT_HAVE_INOTIFY

constexpr uint32_t kDirectoryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                      IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF |
                                      IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t kFileEvents =
    IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
// A name coming or going in the directory: the file watch must follow it.
constexpr uint32_t kNameEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

void close_inotify(FileWatch& w) {
    if (w.inotify_fd >= 0) {
        close(w.inotify_fd);
    }
    w.inotify_fd = -1;
    w.directory_watch = -1;
    w.file_watch = -1;
}

// Watches the file now under the name (following a link to it), dropping
// the watch of the one that was there before; none while it is missing.
void follow_file(FileWatch& w) {
    if (w.file_watch >= 0) {
        inotify_rm_watch(w.inotify_fd, w.file_watch);
        w.file_watch = -1;
    }
    const std::string path = current_path(w);
    if (!path.empty()) {
        w.file_watch = inotify_add_watch(w.inotify_fd, path.c_str(), kFileEvents);
    }
}

bool start_inotify(FileWatch& w) {
    w.inotify_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (w.inotify_fd < 0) {
        return false;
    }
    w.directory_watch = inotify_add_watch(w.inotify_fd, w.directory.c_str(), kDirectoryEvents);
    if (w.directory_watch < 0) {
        close_inotify(w);
        return false;
    }
    follow_file(w);
    return true;
}

bool our_name(const FileWatch& w, const char* name) {
    return w.dos_name ? same_dos_name(w.name, name) : w.name == name;
}

// Reads every event waiting. The watch falls back to the poll when the
// directory itself goes away or is moved.
void read_events(FileWatch& w) {
    alignas(inotify_event) char buffer[4096];
    bool follow = false;
    bool directory_lost = false;
    for (;;) {
        const ssize_t got = read(w.inotify_fd, buffer, sizeof buffer);
        if (got <= 0) {
            if (got < 0 && errno == EINTR) {
                continue;
            }
            break;
        }
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            const inotify_event* e = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            if ((e->mask & IN_Q_OVERFLOW) != 0) {
                // Events were lost: anything may have happened.
                w.changed = true;
                follow = true;
            } else if (e->wd == w.directory_watch) {
                if ((e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) != 0) {
                    directory_lost = true;
                } else if (e->len > 0 && our_name(w, e->name)) {
                    w.changed = true;
                    follow = follow || (e->mask & kNameEvents) != 0;
                }
            } else if (e->wd == w.file_watch) {
                if ((e->mask & IN_IGNORED) != 0) {
                    w.file_watch = -1;
                    follow = true;
                } else {
                    w.changed = true;
                    follow = follow || (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) != 0;
                }
            }
        }
    }
    if (directory_lost) {
        close_inotify(w);
        w.method = WatchMethod::kPoll;
        look_again(w);
        w.changed = true;
        return;
    }
    if (follow) {
        follow_file(w);
    }
}

#else

bool start_inotify(FileWatch&) {
    return false;
}
void close_inotify(FileWatch&) {}
void read_events(FileWatch&) {}

#endif

int start_watch(FileWatch w, WatchMethod method) {
    w.open = true;
    look_again(w);
    w.method = WatchMethod::kPoll;
    if (method == WatchMethod::kBest && start_inotify(w)) {
        w.method = WatchMethod::kBest;
    }
    file_watches.watches.push_back(w);
    return static_cast<int>(file_watches.watches.size()) - 1;
}

FileWatch* find_watch(int watch) {
    if (watch < 0 || watch >= static_cast<int>(file_watches.watches.size()) ||
        !file_watches.watches[watch].open) {
        return nullptr;
    }
    return &file_watches.watches[watch];
}

} // namespace

int watch_file(const std::string& path, WatchMethod method) {
    FileWatch w;
    w.path = path;
    const size_t slash = path.find_last_of('/');
    w.directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    w.name = slash == std::string::npos ? path : path.substr(slash + 1);
    return start_watch(w, method);
}

int watch_dos_file(const std::string& name, WatchMethod method) {
    FileWatch w;
    w.dos_name = true;
    w.path = name;
    w.directory = ".";
    w.name = name;
    return start_watch(w, method);
}

bool file_changed(int watch) {
    FileWatch* w = find_watch(watch);
    if (w == nullptr) {
        return false;
    }
    if (w->method == WatchMethod::kPoll) {
        return look_again(*w);
    }
    read_events(*w);
    const bool changed = w->changed;
    w->changed = false;
    return changed;
}

WatchMethod watch_method(int watch) {
    const FileWatch* w = find_watch(watch);
    return w != nullptr ? w->method : WatchMethod::kPoll;
}

void unwatch_file(int watch) {
    if (FileWatch* w = find_watch(watch)) {
        close_inotify(*w);
        w->open = false;
    }
}

void reset_file_watch_state() {
    for (FileWatch& w : file_watches.watches) {
        close_inotify(w);
    }
    file_watches = FileWatchState{};
}
