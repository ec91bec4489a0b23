// Any bytes as the settings file, read as the desktop program reads it at
// start-up (--config), with its warnings captured; then, when the file read
// as a settings file, the window written back into it and read again.
// Findings: a value outside what the settings take, a warning that is not
// one line of text without control bytes, a write-back into a file that
// did not read as settings, or one whose values do not read back.
#include "fuzz_support.h"

#include "app/program/settings_options.h"
#include "harness/scratch_dir.h"
#include "platform/layer_state.h"
#include "platform/session.h"
#include "platform/settings.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::enter_work_dir("settings");
    // The first-run default file goes here, never into the user's folder.
    setenv("XDG_CONFIG_HOME", "/nonexistent-quorvelt-fuzz", 1);
    return 0;
}

namespace {

// Runs load_settings with standard error taken into a file; returns what
// it wrote there.
std::string load_capturing(std::vector<std::string>& words, int* code) {
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    FILE* capture = std::fopen("stderr.txt", "w+b");
    if (saved < 0 || capture == nullptr) {
        std::abort();
    }
    dup2(fileno(capture), STDERR_FILENO);
    *code = load_settings(words);
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string text;
    std::rewind(capture);
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, capture)) > 0) {
        text.append(chunk, n);
    }
    std::fclose(capture);
    return text;
}

std::string values_in_range(const Settings& s) {
    if (s.window_width < 320 || s.window_width > 16384 || s.window_height < 200 ||
        s.window_height > 16384) {
        return "window size " + std::to_string(s.window_width) + "x" +
               std::to_string(s.window_height);
    }
    if (!(s.mouse_sensitivity > 0 && s.mouse_sensitivity <= 100) ||
        !(s.pad_sensitivity > 0 && s.pad_sensitivity <= 100)) {
        return "a sensitivity out of range";
    }
    if (s.pad_dead_zone < 0 || s.pad_dead_zone > 32000) {
        return "dead zone " + std::to_string(s.pad_dead_zone);
    }
    if (s.attract_seconds < 0 || s.attract_seconds > 3600) {
        return "attract " + std::to_string(s.attract_seconds);
    }
    return "";
}

std::string warnings_are_text(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c < 32 && c != '\n') || c == 127) {
            return "a control byte " + std::to_string(c) + " at " + std::to_string(i) +
                   " of the warnings";
        }
    }
    if (!text.empty() && text.back() != '\n') {
        return "warnings that do not end their line";
    }
    size_t at = 0;
    while (at < text.size()) {
        if (text.compare(at, 10, "QUORVELT: ") != 0) {
            return "a warning line without its prefix";
        }
        at = text.find('\n', at) + 1;
    }
    return "";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    fuzz_support::write_text("fuzz.cfg", input);
    reset_platform_layer();
    reset_session();
    std::vector<std::string> words = {"--config", "fuzz.cfg"};
    int code = 0;
    const std::string warnings = load_capturing(words, &code);
    if (code != -1) {
        std::abort();
    }
    fuzz_support::require(warnings_are_text(warnings), "the warnings");
    Settings& s = user_session.settings;
    fuzz_support::require(values_in_range(s), "the values read");
    const bool settings_file = !s.keep_file.empty();
    Settings alone;
    std::vector<std::string> problems;
    if (read_settings_text(input, alone, problems) != settings_file) {
        std::fprintf(stderr, "kept the file: %d, reads as settings: %d\n", settings_file,
                     !settings_file);
        std::abort();
    }
    // The window written back, then read again as the next start reads it.
    WindowPlace now = window_place_of(s);
    now.width = s.window_width == 1234 ? 1235 : 1234;
    now.x_set = true;
    now.x = -77;
    const bool written = keep_window_settings(s, now);
    const std::string after = harness::read_file("fuzz.cfg");
    if (!settings_file) {
        if (written || after != input) {
            std::fprintf(stderr, "a file that is not a settings file was written into\n");
            std::abort();
        }
        return 0;
    }
    if (!written) {
        std::fprintf(stderr, "the window was not written back\n");
        std::abort();
    }
    reset_platform_layer();
    reset_session();
    words = {"--config", "fuzz.cfg"};
    load_capturing(words, &code);
    const Settings& again = user_session.settings;
    if (again.window_width != now.width || !again.window_x_set || again.window_x != now.x) {
        std::fprintf(stderr, "the window read back as %d wide at x %d\n", again.window_width,
                     again.window_x);
        std::abort();
    }
    return 0;
}
