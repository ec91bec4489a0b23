// Helpers of the tests on top of the harness: fixture files, frame hashes
// checked as test failures, built programs run in a shell.
#pragma once

#include "harness/frame_image.h"
#include "harness/scratch_dir.h"

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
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

// Changes to the environment of a started program: a name and its value,
// an empty value unsets it.
using Environment = std::vector<std::pair<std::string, std::string>>;

double now_seconds(); // a monotonic clock

// Runs `step` in a child process and returns the text it gives, or
// "did not end" when it is still running after `seconds` (it is killed
// then): a step that waits for ever fails instead of holding up the test,
// and what the step allocates never counts in this process.
std::string in_child(int seconds, const std::function<std::string()>& step);

// Where a launched program's standard output goes.
enum class StandardOutput {
    kFile,       // the file program.out
    kClosed,     // nowhere: closed before the program starts (`>&-`)
    kClosedPipe, // a pipe whose reader is gone before the program writes
};

// A built program started in the current directory with the environment
// changed as asked, standard input from /dev/null and its output into the
// files program.out (or as `output` says) and program.err; killed when this
// ends if it still runs.
class LaunchedProgram {
  public:
    LaunchedProgram(const std::string& program, const std::vector<std::string>& words,
                    const Environment& environment,
                    StandardOutput output = StandardOutput::kFile);
    ~LaunchedProgram();
    LaunchedProgram(const LaunchedProgram&) = delete;
    LaunchedProgram& operator=(const LaunchedProgram&) = delete;

    pid_t pid() const {
        return pid_;
    }
    // Waits up to `seconds` for the program to end; true when it did.
    bool ended_within(double seconds);
    // Waits up to `seconds` until `condition` holds; false when it never did
    // or the program ended first.
    template <class Condition> bool wait_until(double seconds, Condition condition) {
        const double until = now_seconds() + seconds;
        while (now_seconds() < until) {
            if (condition()) {
                return true;
            }
            if (ended_within(0)) {
                return condition();
            }
            pause_briefly();
        }
        return false;
    }
    // The exit code once ended; -1 for an end by a signal.
    int exit_code() const;
    // The signal that ended it, 0 when it exited by itself.
    int end_signal() const;
    std::string output() const;
    std::string errors() const;

  private:
    static void pause_briefly();
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
};

// The full path of `program` found in $PATH, empty when it is not there.
std::string find_in_path(const char* program);

// An X server of its own (Xvfb, on a display number nobody uses), for the
// desktop program with a real window; ended when this ends. Test programs
// that run at the same time take turns: servers started together, with
// programs and xdotool on them, now and then refused their clients.
class XvfbServer {
  public:
    // Starts `xvfb` (a path, as find_in_path gives it); display() is empty
    // when it did not start.
    explicit XvfbServer(const std::string& xvfb);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& display() const {
        return display_;
    }
    // Ends the server at once (SIGKILL), as a lost display.
    void kill();

  private:
    void end(); // asks the server to end, and kills it if it does not
    pid_t pid_ = -1;
    std::string display_;
    int lock_fd_ = -1; // one server at a time among the test programs
};

// Waits up to `seconds` for a visible window whose name matches the
// regular expression `name` on X display `display`, asking `xdotool` (a
// path) every few hundredths of a second, where its own --sync looks only
// twice a second; true once there is one.
bool wait_for_window(const std::string& xdotool, const std::string& display,
                     const std::string& name, double seconds);

// True when `text` matches `pattern`, in which '*' matches any run of bytes
// and everything else matches itself.
bool matches(const std::string& pattern, const std::string& text);

} // namespace testing_support
