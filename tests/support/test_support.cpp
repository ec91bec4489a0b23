#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

std::string fixture(const std::string& name) {
    const std::string path = std::string(QUORVELT_SOURCE_DIR) + "/tests/data/" + name;
    if (!file_exists(path)) {
        ADD_FAILURE() << "missing fixture " << path;
        return "";
    }
    return read_file(path);
}

bool check_image_hash(const uint8_t* image, const std::string& expected, const std::string& name,
                      const uint8_t* palette) {
    const std::string mismatch =
        harness::check_image_hash(image, expected, name, QUORVELT_BINARY_DIR, palette);
    if (!mismatch.empty()) {
        ADD_FAILURE() << mismatch;
    }
    return mismatch.empty();
}

// '*' matches any run of bytes; everything else matches itself.
bool matches(const std::string& pattern, const std::string& text) {
    size_t p = 0, t = 0, star = std::string::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

static std::string shell_quoted(const std::string& word) {
    std::string q = "'";
    for (char c : word) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

// Runs a shell command line with the output captured; returns the status
// pclose gives, or -1 when the command could not be started.
static int run_captured(const std::string& command, std::string* output) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "popen failed";
        return -1;
    }
    char buffer[4096];
    size_t n;
    output->clear();
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output->append(buffer, n);
    }
    return ::pclose(pipe);
}

// The command line of a built program without a display, stopped by
// `timeout` with `timeout_flags` after `seconds`.
static std::string built_program_command(const std::string& program,
                                         const std::vector<std::string>& words,
                                         const std::string& timeout_flags, int seconds) {
    std::string command = "SDL_VIDEODRIVER=dummy timeout " + timeout_flags + " " +
                          std::to_string(seconds) + " " + shell_quoted(program);
    for (const std::string& word : words) {
        command += " " + shell_quoted(word);
    }
    return command + " </dev/null 2>/dev/null";
}

int run_built_program(const std::string& program, const std::vector<std::string>& words,
                      int timeout_seconds, std::string* output) {
    const int status = run_captured(
        built_program_command(program, words, "-s KILL", timeout_seconds), output);
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run_built_program_until(const std::string& program, const std::vector<std::string>& words,
                            const char* signal, int seconds, std::string* output) {
    const int status = run_captured(
        built_program_command(program, words,
                              std::string("--preserve-status -s ") + signal, seconds),
        output);
    if (status == -1 || !WIFEXITED(status)) {
        return -1;
    }
    const int code = WEXITSTATUS(status);
    return code >= 128 ? -(code - 128) : code;
}

} // namespace testing_support
