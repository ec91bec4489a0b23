// The export's temporary file and its rename into place.
#include "app/recordings/export_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// What the signal handler removes: the temporary file of the export under
// way ("" when none). Only one export runs at a time in a process.
char pending_temporary[4096];
const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous_actions[3];
bool handlers_installed = false;

// Removes the temporary file and ends the process by the signal, as it
// would have ended without the export's handler. Only async-signal-safe
// calls.
void on_signal(int signal_number) {
    if (pending_temporary[0] != '\0') {
        unlink(pending_temporary);
    }
    static const char kMessage[] = "\nquorvelt export: interrupted; nothing was written\n";
    ssize_t written = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    (void)written;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    raise(signal_number);
}

void install_handlers() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals) {
        sigaddset(&action.sa_mask, s);
    }
    for (size_t i = 0; i < 3; ++i) {
        sigaction(kSignals[i], &action, &previous_actions[i]);
    }
    handlers_installed = true;
}

void restore_handlers() {
    if (!handlers_installed) {
        return;
    }
    for (size_t i = 0; i < 3; ++i) {
        sigaction(kSignals[i], &previous_actions[i], nullptr);
    }
    handlers_installed = false;
}

// Sets what the handler removes, with the signals held so that it never
// sees half a name.
void set_pending(const std::string& path) {
    sigset_t block, old;
    sigemptyset(&block);
    for (int s : kSignals) {
        sigaddset(&block, s);
    }
    sigprocmask(SIG_BLOCK, &block, &old);
    std::snprintf(pending_temporary, sizeof pending_temporary, "%s", path.c_str());
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

std::string base_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void sync_folder(const std::string& folder) {
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

} // namespace

ExportFile::~ExportFile() {
    discard();
}

std::string ExportFile::create(const std::string& out, bool overwrite) {
    discard();
    out_ = out;
    overwrite_ = overwrite;
    struct stat st;
    if (lstat(out.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            return "it is there and is not a file";
        }
        if (!overwrite) {
            return "it is there already (--overwrite replaces it)";
        }
    }
    if (base_of(out).empty()) {
        return "that names a folder, not a file";
    }
    if (!handlers_installed) {
        install_handlers();
    }
    // A fresh temporary beside the output, created with O_EXCL: nothing
    // there is ever opened or followed. It has the output's permissions.
    const std::string error = begin_replacing_file(&file_, out);
    if (!error.empty()) {
        restore_handlers();
        return error;
    }
    set_pending(file_.temporary);
    return "";
}

std::string ExportFile::commit() {
    if (file_.fd < 0) {
        return "nothing was written";
    }
    std::string error;
    if (fsync(file_.fd) != 0) {
        error = std::string("can't write ") + out_ + ": " + std::strerror(errno);
    }
    if (close(file_.fd) != 0 && error.empty()) {
        error = std::string("can't write ") + out_ + ": " + std::strerror(errno);
    }
    file_.fd = -1;
    const std::string& temporary = file_.temporary;
    if (error.empty()) {
        int renamed;
        bool linked = false;
        if (overwrite_) {
            renamed = rename(temporary.c_str(), out_.c_str());
        } else {
            renamed = renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, out_.c_str(),
                                RENAME_NOREPLACE);
            if (renamed != 0 && (errno == EINVAL || errno == ENOSYS)) {
                // A file system without the flag: a link fails as well on
                // a name that is taken.
                renamed = link(temporary.c_str(), out_.c_str());
                linked = true;
            }
        }
        if (renamed != 0) {
            error = errno == EEXIST ? out_ + " came there meanwhile; it was left alone"
                                    : std::string("can't write ") + out_ + ": " +
                                          std::strerror(errno);
        }
        if (renamed != 0 || linked) {
            unlink(temporary.c_str());
        }
    } else {
        unlink(temporary.c_str());
    }
    set_pending("");
    restore_handlers();
    file_.temporary.clear();
    if (error.empty()) {
        sync_folder(folder_of_path(out_));
    }
    return error;
}

void ExportFile::discard() {
    abandon_replacing_file(&file_);
    set_pending("");
    restore_handlers();
}
