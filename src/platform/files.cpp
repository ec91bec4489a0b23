// Files in the current directory, matched as DOS matched names, and saves
// that never destroy the previous good file.
#include "platform/files.h"

#include "platform/session.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool same_without_case(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') {
            x = static_cast<unsigned char>(x - 'a' + 'A');
        }
        if (y >= 'a' && y <= 'z') {
            y = static_cast<unsigned char>(y - 'a' + 'A');
        }
        if (x != y) {
            return false;
        }
    }
    return i == a.size() && b[i] == '\0';
}

bool exists(const std::string& name) {
    struct stat st;
    return lstat(name.c_str(), &st) == 0;
}

// Writes all of `length` bytes, going on after short writes; false on error.
bool write_all(int fd, const void* data, size_t length) {
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t n = write(fd, p, length);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            return false;
        }
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// The permissions a newly created file gets (0666 less the umask).
mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

// What a directory entry that is not a regular file is, in words.
const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a directory";
    }
    if (S_ISFIFO(mode)) {
        return "a named pipe";
    }
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "a special file";
}

// The name of a save's temporary file: the prefix and six letters or digits
// that mkstemp puts in place of the X's.
constexpr char kSaveTemplate[] = ".quorvelt-save-XXXXXX";
constexpr size_t kSavePrefixLength = sizeof kSaveTemplate - 1 - 6;

bool is_save_temporary_name(const char* name) {
    if (std::strncmp(name, kSaveTemplate, kSavePrefixLength) != 0) {
        return false;
    }
    const char* tail = name + kSavePrefixLength;
    for (int i = 0; i < 6; ++i) {
        const char c = tail[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return tail[6] == '\0';
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Creates a save's temporary file in the current directory, its name in
// `temp`, and locks it for as long as it stays open. The start-up clean-up
// removes a temporary file only after taking that lock itself, so it never
// removes the file of a save that is running; a file it removed between
// mkstemp and the lock here is no longer under its name, and another is made.
// Returns the descriptor, or -1.
int open_save_temporary(char (&temp)[sizeof kSaveTemplate]) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::memcpy(temp, kSaveTemplate, sizeof kSaveTemplate);
        const int fd = mkstemp(temp);
        if (fd < 0) {
            return -1;
        }
        if (flock(fd, LOCK_EX) != 0) {
            // No locks on this file system: the clean-up can't take one
            // either, so it leaves every file alone.
            return fd;
        }
        struct stat held;
        struct stat named;
        if (fstat(fd, &held) == 0 && lstat(temp, &named) == 0 && same_file(held, named)) {
            return fd;
        }
        close(fd);
    }
    return -1;
}

// Copies everything of `from` beyond its first `offset` bytes to `to`.
bool copy_tail(int from, off_t offset, int to) {
    std::vector<char> buffer(65536);
    for (;;) {
        const ssize_t n = pread(from, buffer.data(), buffer.size(), offset);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            return true;
        }
        if (!write_all(to, buffer.data(), static_cast<size_t>(n))) {
            return false;
        }
        offset += n;
    }
}

// The save behind write_file_atomic and write_file_start_atomic.
bool replace_file(const std::string& name, const void* data, size_t length, bool keep_tail) {
    const std::string target = resolve_dos_name(name);
    if (target.empty()) {
        return false;
    }
    // A file that is there keeps its permissions.
    mode_t mode = new_file_mode();
    int old = -1;
    struct stat st;
    if (stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            return false;
        }
        mode = static_cast<mode_t>(st.st_mode & 07777);
        if (keep_tail) {
            old = open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (old < 0) {
                return false;
            }
            struct stat opened;
            if (fstat(old, &opened) != 0 || !S_ISREG(opened.st_mode)) {
                close(old);
                return false;
            }
        }
    }
    char temp[sizeof kSaveTemplate];
    const int fd = open_save_temporary(temp);
    if (fd < 0) {
        if (old >= 0) {
            close(old);
        }
        return false;
    }
    bool ok = fchmod(fd, mode) == 0;
    ok = ok && write_all(fd, data, length);
    if (old >= 0) {
        ok = ok && copy_tail(old, static_cast<off_t>(length), fd);
        close(old);
    }
    // fsync reports every error of the writes. The file is renamed while
    // still open and locked, so that the clean-up never finds it unheld.
    ok = ok && fsync(fd) == 0;
    ok = ok && rename(temp, target.c_str()) == 0;
    if (!ok) {
        unlink(temp);
    }
    close(fd);
    if (!ok) {
        return false;
    }
    // Make the new directory entry itself durable.
    const int dir = open(".", O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

} // namespace

bool is_safe_file_name(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos &&
           name.find("..") == std::string::npos;
}

bool same_dos_name(const std::string& a, const char* b) {
    return same_without_case(a, b);
}

std::string resolve_dos_name(const std::string& name) {
    if (!is_safe_file_name(name)) {
        return "";
    }
    if (exists(name)) {
        return name;
    }
    // Files made on DOS come in any case. When several entries differ from
    // the name only in case, the first in byte order is taken, so that the
    // choice does not depend on the order the directory lists them in.
    std::string found;
    if (DIR* dir = opendir(".")) {
        while (const dirent* entry = readdir(dir)) {
            if (same_without_case(name, entry->d_name) &&
                (found.empty() || std::strcmp(entry->d_name, found.c_str()) < 0)) {
                found = entry->d_name;
            }
        }
        closedir(dir);
    }
    return found.empty() ? name : found;
}

FILE* open_dos_file(const std::string& name, const char* mode, const char** not_regular) {
    if (not_regular != nullptr) {
        *not_regular = nullptr;
    }
    const std::string resolved = resolve_dos_name(name);
    if (resolved.empty() || mode[0] != 'r') {
        return nullptr;
    }
    const bool update = std::strchr(mode, '+') != nullptr;
    // Without O_NONBLOCK, opening a named pipe waits for a writer and a
    // device may wait for its line. The flag only matters for the opening:
    // a regular file is read as it always is.
    const int fd =
        open(resolved.c_str(), (update ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st;
    if (fd < 0) {
        // A socket can't be opened at all, a directory not for writing:
        // still say what they are.
        if (not_regular != nullptr && stat(resolved.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            *not_regular = kind_of(st.st_mode);
        }
        return nullptr;
    }
    // Asked of what was opened, so that nothing put under the name in the
    // meantime is read.
    if (fstat(fd, &st) != 0) {
        close(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        if (not_regular != nullptr) {
            *not_regular = kind_of(st.st_mode);
        }
        close(fd);
        return nullptr;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) {
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    FILE* file = fdopen(fd, update ? "r+b" : "rb");
    if (file == nullptr) {
        close(fd);
    }
    return file;
}

bool write_file_atomic(const std::string& name, const void* data, size_t length) {
    return !user_session.file_writes_held && replace_file(name, data, length, false);
}

bool write_file_start_atomic(const std::string& name, const void* data, size_t length) {
    return !user_session.file_writes_held && replace_file(name, data, length, true);
}

bool create_file_exclusive(const std::string& name, const void* data, size_t length) {
    const std::string target = resolve_dos_name(name);
    if (user_session.file_writes_held || target.empty()) {
        return false;
    }
    // O_EXCL fails on anything under the name, a dangling link included.
    const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        return false;
    }
    bool ok = write_all(fd, data, length);
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok) {
        // Made here a moment ago: nobody else's file.
        unlink(target.c_str());
    }
    return ok;
}

bool file_is_replaceable(const std::string& name) {
    const std::string target = resolve_dos_name(name);
    if (target.empty() || faccessat(AT_FDCWD, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        return false;
    }
    struct stat st;
    if (stat(target.c_str(), &st) != 0) {
        return errno == ENOENT;
    }
    return S_ISREG(st.st_mode) && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0;
}

void remove_stale_save_files() {
    std::vector<std::string> names;
    if (DIR* dir = opendir(".")) {
        while (const dirent* entry = readdir(dir)) {
            if (is_save_temporary_name(entry->d_name)) {
                names.push_back(entry->d_name);
            }
        }
        closedir(dir);
    }
    for (const std::string& name : names) {
        const int fd =
            open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // A lock that is free means that the save that made the file has
        // ended without renaming it: it was killed. The name must still be
        // this file when it is removed.
        struct stat held;
        struct stat named;
        if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == geteuid() &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 && lstat(name.c_str(), &named) == 0 &&
            same_file(held, named)) {
            unlink(name.c_str());
        }
        close(fd);
    }
}
