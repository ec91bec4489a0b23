// Files in the current directory, matched as DOS matched names, and saves
// that never destroy the previous good file.
#include "platform/files.h"

#include "platform/session.h"

#include <cerrno>
#include <cstdlib>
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

// Opens `path` for reading (or reading and writing), a regular file only,
// never waiting; see open_dos_file.
FILE* open_regular(const std::string& path, bool update, const char** not_regular) {
    // Without O_NONBLOCK, opening a named pipe waits for a writer and a
    // device may wait for its line. The flag only matters for the opening:
    // a regular file is read as it always is.
    const int fd =
        open(path.c_str(), (update ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st;
    if (fd < 0) {
        // A socket can't be opened at all, a directory not for writing:
        // still say what they are.
        const int error = errno;
        if (not_regular != nullptr && stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            *not_regular = kind_of_file(st.st_mode);
        }
        errno = error;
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
            *not_regular = kind_of_file(st.st_mode);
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
    return open_regular(resolved, std::strchr(mode, '+') != nullptr, not_regular);
}

const char* kind_of_file(mode_t mode) {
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
    if (S_ISLNK(mode)) {
        return "a symbolic link";
    }
    return "a special file";
}

FILE* open_regular_file(const std::string& path, const char** not_regular) {
    if (not_regular != nullptr) {
        *not_regular = nullptr;
    }
    if (path.empty() || path.find('\0') != std::string::npos) {
        errno = ENOENT;
        return nullptr;
    }
    return open_regular(path, false, not_regular);
}

namespace {

template <typename Bytes>
FileRead read_regular_into(const std::string& path, size_t limit, Bytes* bytes) {
    FileRead read;
    bytes->clear();
    const char* not_regular = nullptr;
    FILE* file = open_regular_file(path, &not_regular);
    if (file == nullptr) {
        if (not_regular != nullptr) {
            read.outcome = FileRead::kNotRegular;
            read.kind = not_regular;
        } else {
            read.error = errno;
            read.outcome = errno == ENOENT ? FileRead::kMissing : FileRead::kUnopenable;
        }
        return read;
    }
    struct stat st;
    if (fstat(fileno(file), &st) == 0 && st.st_size > 0 &&
        static_cast<unsigned long long>(st.st_size) > limit) {
        std::fclose(file);
        read.outcome = FileRead::kTooLarge;
        return read;
    }
    char chunk[16384];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        if (n > limit - bytes->size()) {
            std::fclose(file);
            bytes->clear();
            read.outcome = FileRead::kTooLarge;
            return read;
        }
        bytes->insert(bytes->end(), chunk, chunk + n);
    }
    if (std::ferror(file) != 0) {
        read.error = errno;
        read.outcome = FileRead::kUnreadable;
        bytes->clear();
    }
    std::fclose(file);
    return read;
}

} // namespace

FileRead read_regular_file(const std::string& path, size_t limit, std::string* bytes) {
    return read_regular_into(path, limit, bytes);
}

FileRead read_regular_file(const std::string& path, size_t limit, std::vector<uint8_t>* bytes) {
    return read_regular_into(path, limit, bytes);
}

std::string size_in_words(size_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) {
        return std::to_string(bytes >> 20) + " MiB";
    }
    if (bytes >= 1024 && bytes % 1024 == 0) {
        return std::to_string(bytes >> 10) + " KiB";
    }
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string file_read_problem(const FileRead& read, size_t limit) {
    switch (read.outcome) {
    case FileRead::kRead:
        return "";
    case FileRead::kMissing:
        return "is not there";
    case FileRead::kNotRegular:
        return std::string("is ") + read.kind + ", not a file";
    case FileRead::kTooLarge:
        return "is larger than " + size_in_words(limit);
    case FileRead::kUnopenable:
        return std::string("can't be opened (") + std::strerror(read.error) + ")";
    case FileRead::kUnreadable:
        return std::string("can't be read (") + std::strerror(read.error) + ")";
    }
    return "";
}

bool is_program_input_name(const std::string& path) {
    const size_t slash = path.rfind('/');
    std::string up = slash == std::string::npos ? path : path.substr(slash + 1);
    for (char& c : up) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    const auto ends = [&up](const char* tail) {
        const size_t n = std::strlen(tail);
        return up.size() >= n && up.compare(up.size() - n, n, tail) == 0;
    };
    if (up == "PIXELS.DEF" || (up.size() > 4 && ends(".ATM"))) {
        return true;
    }
    if (up.size() == 12 && up.compare(0, 9, "QUORVELT.") == 0 && ends("IT")) {
        return true;
    }
    return up.size() == 12 && up.compare(0, 5, "TEXT-") == 0 && ends(".FIX");
}

std::string folder_of_path(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool same_existing_file(const std::string& a, const std::string& b) {
    struct stat sa;
    struct stat sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && same_file(sa, sb);
}

namespace {

std::string cant_write(const std::string& name, int error) {
    return "can't write " + name + " (" + std::strerror(error) + ")";
}

} // namespace

std::string begin_replacing_file(ReplacingFile* f, const std::string& target,
                                 const ReplaceRules& rules) {
    abandon_replacing_file(f);
    std::string replaced = target;
    struct stat st;
    bool there = lstat(replaced.c_str(), &st) == 0;
    if (there && S_ISLNK(st.st_mode) && rules.through_link) {
        char* real = realpath(target.c_str(), nullptr);
        if (real == nullptr) {
            return target + " is a symbolic link that leads to nothing";
        }
        replaced = real;
        std::free(real);
        there = lstat(replaced.c_str(), &st) == 0;
    }
    mode_t mode = new_file_mode();
    if (rules.new_mode != 0) {
        mode = static_cast<mode_t>(rules.new_mode & mode);
    }
    if (there && !S_ISLNK(st.st_mode)) {
        if (!S_ISREG(st.st_mode)) {
            return target + " is " + kind_of_file(st.st_mode) + ", not a file";
        }
        mode = static_cast<mode_t>(st.st_mode & 07777);
    }
    if (replaced.empty() || replaced.back() == '/') {
        return target + " names a folder, not a file";
    }
    int fd = -1;
    std::string temporary;
    if (rules.temporary_suffix.empty()) {
        const size_t slash = replaced.rfind('/');
        const std::string base = slash == std::string::npos ? replaced : replaced.substr(slash + 1);
        std::string pattern = folder_of_path(replaced) + "/." + base + ".XXXXXX.part";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        // mkostemps creates the file with O_EXCL: nothing there is ever
        // opened or followed.
        fd = mkostemps(name.data(), 5, O_CLOEXEC);
        if (fd < 0) {
            return "can't write into " + folder_of_path(replaced) + ": " + std::strerror(errno);
        }
        temporary = name.data();
    } else {
        temporary = replaced + rules.temporary_suffix;
        struct stat old;
        if (lstat(temporary.c_str(), &old) == 0) {
            if (!S_ISREG(old.st_mode)) {
                return temporary + " is " + kind_of_file(old.st_mode) + "; it was left alone";
            }
            // A part file left by a run that was killed.
            unlink(temporary.c_str());
        }
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                  0600);
        if (fd < 0) {
            return cant_write(temporary, errno);
        }
    }
    if (fchmod(fd, mode) != 0) {
        const int error = errno;
        close(fd);
        unlink(temporary.c_str());
        return cant_write(temporary, error);
    }
    f->fd = fd;
    f->target = replaced;
    f->temporary = temporary;
    return "";
}

bool write_replacing_file(ReplacingFile* f, const void* data, size_t length) {
    return f->fd >= 0 && write_all(f->fd, data, length);
}

std::string finish_replacing_file(ReplacingFile* f, bool keep_on_failure) {
    if (f->fd < 0) {
        return "nothing was written";
    }
    std::string error;
    if (fsync(f->fd) != 0) {
        error = "can't sync " + f->temporary + " (" + std::strerror(errno) + ")";
    }
    if (close(f->fd) != 0 && error.empty()) {
        error = "can't close " + f->temporary + " (" + std::strerror(errno) + ")";
    }
    f->fd = -1;
    if (error.empty() && rename(f->temporary.c_str(), f->target.c_str()) != 0) {
        error = "can't rename " + f->temporary + " to " + f->target + " (" +
                std::strerror(errno) + ")";
    }
    if (!error.empty()) {
        if (!keep_on_failure) {
            unlink(f->temporary.c_str());
        }
        f->temporary.clear();
        return error;
    }
    f->temporary.clear();
    // Make the new directory entry itself durable.
    const int dir = open(folder_of_path(f->target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return "";
}

void abandon_replacing_file(ReplacingFile* f, bool keep) {
    if (f->fd >= 0) {
        close(f->fd);
        f->fd = -1;
    }
    if (!f->temporary.empty() && !keep) {
        unlink(f->temporary.c_str());
    }
    f->temporary.clear();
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
