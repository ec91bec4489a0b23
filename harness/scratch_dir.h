// A directory of its own for a run of the program, and whole-file helpers
// for the files put into it and read back.
#pragma once

#include <set>
#include <string>

namespace harness {

// A fresh directory under the system's temporary directory that is the
// current directory while it lives.
class ScratchDir {
  public:
    // Makes <temp>/quorvelt-<tag>-XXXXXX (quorvelt-XXXXXX without a tag) and
    // enters it. Throws std::runtime_error when it cannot.
    explicit ScratchDir(const std::string& tag = "");
    // Goes back to the directory that was current before and removes this
    // one with everything in it (also when it was left read-only). Removes
    // nothing when it cannot go back.
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const {
        return path_;
    }

  private:
    std::string path_;
    std::string previous_;
};

// Removes every entry of the current directory whose name is not in `keep`.
void clear_current_directory(const std::set<std::string>& keep);

// Writes a whole file (created or truncated); true when every byte was
// written.
bool write_file(const std::string& name, const std::string& bytes);
// Reads a whole file; empty when it is missing or unreadable.
std::string read_file(const std::string& name);
bool file_exists(const std::string& name);

} // namespace harness
