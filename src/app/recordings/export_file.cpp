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
#include <vector>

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

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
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
    mode_t mode = 0;
    struct stat st;
    if (lstat(out.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            return "it is there and is not a file";
        }
        if (!overwrite) {
            return "it is there already (--overwrite replaces it)";
        }
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    const std::string base = base_of(out);
    if (base.empty()) {
        return "that names a folder, not a file";
    }
    const std::string folder = folder_of(out);
    std::vector<char> name;
    const std::string pattern = folder + "/." + base + ".XXXXXX.part";
    name.assign(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!handlers_installed) {
        install_handlers();
    }
    // mkostemps creates the file with O_EXCL: nothing there is ever
    // opened or followed.
    const int fd = mkostemps(name.data(), 5, O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        restore_handlers();
        return "can't write into " + folder + ": " + std::strerror(error);
    }
    temporary_ = name.data();
    set_pending(temporary_);
    fd_ = fd;
    if (fchmod(fd_, mode) != 0) {
        const int error = errno;
        discard();
        return "can't write into " + folder + ": " + std::strerror(error);
    }
    return "";
}

std::string ExportFile::commit() {
    if (fd_ < 0) {
        return "nothing was written";
    }
    std::string error;
    if (fsync(fd_) != 0) {
        error = std::string("can't write ") + out_ + ": " + std::strerror(errno);
    }
    if (close(fd_) != 0 && error.empty()) {
        error = std::string("can't write ") + out_ + ": " + std::strerror(errno);
    }
    fd_ = -1;
    if (error.empty()) {
        int renamed;
        bool linked = false;
        if (overwrite_) {
            renamed = rename(temporary_.c_str(), out_.c_str());
        } else {
            renamed = renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, out_.c_str(),
                                RENAME_NOREPLACE);
            if (renamed != 0 && (errno == EINVAL || errno == ENOSYS)) {
                // A file system without the flag: a link fails as well on
                // a name that is taken.
                renamed = link(temporary_.c_str(), out_.c_str());
                linked = true;
            }
        }
        if (renamed != 0) {
            error = errno == EEXIST ? out_ + " came there meanwhile; it was left alone"
                                    : std::string("can't write ") + out_ + ": " +
                                          std::strerror(errno);
        }
        if (renamed != 0 || linked) {
            unlink(temporary_.c_str());
        }
    } else {
        unlink(temporary_.c_str());
    }
    set_pending("");
    restore_handlers();
    temporary_.clear();
    if (error.empty()) {
        sync_folder(folder_of(out_));
    }
    return error;
}

void ExportFile::discard() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        temporary_.clear();
    }
    set_pending("");
    restore_handlers();
}
