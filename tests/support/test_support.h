// Shared helpers for the tests: a temporary working directory, fixture
// files, frame hashes and frame images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// Creates a fresh temporary directory and makes it the current directory;
// the destructor goes back and removes it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    std::string previous_;
};

// Writes a file in the current directory.
void write_file(const std::string& name, const std::string& bytes);
// Reads a whole file; empty when missing.
std::string read_file(const std::string& name);
bool file_exists(const std::string& name);
// The text of tests/data/<name>; a missing fixture fails the test.
std::string fixture(const std::string& name);

// 64-bit FNV-1a hash of the 64000 bytes of an image, as 16 hex digits.
std::string image_hash(const uint8_t* image);
// Writes an image (320 x 200 palette indices) as an 8-bit PNG with the
// given 6-bit palette (nullptr: the plain glow palette).
void write_png(const std::string& path, const uint8_t* image, const uint8_t* palette);
// Compares the image's hash with `expected`; on mismatch writes
// <test name>.png into the test's output directory (the build directory)
// and returns false.
bool check_image_hash(const uint8_t* image, const std::string& expected, const std::string& name,
                      const uint8_t* palette = nullptr);

// Runs a built program without a display in the current directory, killed
// after `timeout_seconds` (a guard against a run that waits for input);
// returns its exit code (-1 when it did not exit by itself) and its
// standard output.
int run_built_program(const std::string& program, const std::vector<std::string>& words,
                      int timeout_seconds, std::string* output);

// True when `text` matches `pattern`, in which '*' matches any run of bytes
// and everything else matches itself.
bool matches(const std::string& pattern, const std::string& text);

} // namespace testing_support
