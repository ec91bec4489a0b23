// Helpers of the tests on top of the harness: fixture files, frame hashes
// checked as test failures, built programs run in a shell.
#pragma once

#include "harness/frame_image.h"
#include "harness/scratch_dir.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// The scratch directory, files and frame hash of the harness,
// under the names the tests use.
using TempDir = harness::ScratchDir;
using harness::file_exists;
using harness::image_hash;
using harness::read_file;
using harness::write_file;

// The text of tests/data/<name>; a missing fixture fails the test.
std::string fixture(const std::string& name);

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

// The same, but after `seconds` the program gets `signal` ("TERM", "KILL")
// and its own exit code is kept: a code, or minus the number of the signal
// that ended it.
int run_built_program_until(const std::string& program, const std::vector<std::string>& words,
                            const char* signal, int seconds, std::string* output);

// True when `text` matches `pattern`, in which '*' matches any run of bytes
// and everything else matches itself.
bool matches(const std::string& pattern, const std::string& text);

} // namespace testing_support
