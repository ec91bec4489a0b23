// Files in the current directory, matched as DOS matched names, and saves
// that never destroy the previous good file.
#include "platform/files.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

} // namespace

bool is_safe_file_name(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos &&
           name.find("..") == std::string::npos;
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

FILE* open_dos_file(const std::string& name, const char* mode) {
    const std::string resolved = resolve_dos_name(name);
    if (resolved.empty()) {
        return nullptr;
    }
    return std::fopen(resolved.c_str(), mode);
}

bool write_file_atomic(const std::string& name, const void* data, size_t length) {
    const std::string target = resolve_dos_name(name);
    if (target.empty()) {
        return false;
    }
    // A file that is there keeps its permissions.
    mode_t mode = new_file_mode();
    struct stat st;
    if (stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            return false;
        }
        mode = static_cast<mode_t>(st.st_mode & 07777);
    }
    char temp[] = ".quorvelt-save-XXXXXX";
    const int fd = mkstemp(temp);
    if (fd < 0) {
        return false;
    }
    bool ok = fchmod(fd, mode) == 0;
    ok = ok && write_all(fd, data, length);
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temp, target.c_str()) == 0;
    if (!ok) {
        unlink(temp);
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
