/*
 * Gives a run a temporary current directory and handles whole files in it. The current directory
 * belongs to the whole process, so nested ScratchDir objects must be destroyed in reverse order of
 * construction.
 */
#include "harness/scratch_dir.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace harness {

ScratchDir::ScratchDir(const std::string& tag) {
    std::error_code error;
    const fs::path here = fs::current_path(error);
    previous_ = error ? "." : here.string();
    const std::string pattern =
        (fs::temp_directory_path() / ("quorvelt-" + (tag.empty() ? "" : tag + "-") + "XXXXXX"))
            .string();
    std::vector<char> name(pattern.begin(), pattern.end());
    // mkdtemp replaces the six X characters in place, so it needs a writable, null-terminated copy
    // of the pattern.
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) {
        throw std::runtime_error("can't make a scratch directory " + pattern);
    }
    path_ = name.data();
    if (::chdir(path_.c_str()) != 0) {
        // The destructor does not run for an object whose constructor throws, so the new, still
        // empty directory is removed here.
        fs::remove(path_, error);
        throw std::runtime_error("can't enter the scratch directory " + path_);
    }
}

ScratchDir::~ScratchDir() {
    if (::chdir(previous_.c_str()) != 0) {
        return;
    }
    std::error_code error;
    // A test may have left the directory read-only.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(path_, error);
}

void clear_current_directory(const std::set<std::string>& keep) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(".", error)) {
        if (keep.count(entry.path().filename().string()) == 0) {
            fs::remove_all(entry.path(), error);
        }
    }
}

bool write_file(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before the test lets a failed final flush count as a failed write.
    out.close();
    return static_cast<bool>(out);
}

std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    // A stream that did not open yields no characters, so a missing file and an empty one look the
    // same to the caller.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool file_exists(const std::string& name) {
    std::error_code error;
    return fs::exists(name, error);
}

} // namespace harness
