// The desktop window kept in the settings file when the program ends, on
// SDL's dummy driver: a window resized and moved, maybe put in full screen,
// ends with exactly those values changed in the file, whether the window was
// closed first (as Esc, a closed window and SIGTERM do; the process may then
// end at once at the quit deadline, without exit handlers) or was still open
// at exit.
#include "platform/backend.h"
#include "platform/layer_state.h"
#include "platform/platform.h"
#include "platform/session.h"
#include "platform/settings.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

SDL_Window* the_window() {
    for (Uint32 id = 1; id < 64; ++id) {
        if (SDL_Window* w = SDL_GetWindowFromID(id)) {
            return w;
        }
    }
    return nullptr;
}

void poll_a_while() {
    for (int i = 0; i < 3; ++i) {
        backend_sleep_ns(2000000);
        backend_poll_events();
    }
}

struct EndRow {
    const char* name;
    bool resize;
    bool alt_enter;
    bool close_first; // as Esc, a closed window or SIGTERM end it
    bool end_at_once; // then _exit, as the quit deadline ends the process
};

const EndRow kEnds[] = {
    {"resized and moved, closed, ended at once", true, false, true, true},
    {"resized, moved, full screen, still open", true, true, false, false},
    {"left as it opened", false, false, true, false},
};

// Runs in the forked child: the settings as a first run leaves them, the
// window changed, then the process ends as main's return does.
[[noreturn]] void run_and_end(const EndRow& row, const std::string& file) {
    reset_platform_layer();
    reset_session();
    user_session.settings.keep_file = file;
    set_graphics_mode();
    SDL_Window* window = the_window();
    if (window == nullptr) {
        std::_Exit(3);
    }
    if (row.resize) {
        SDL_SetWindowSize(window, 1000, 700);
        SDL_SetWindowPosition(window, 30, 40);
    }
    poll_a_while();
    if (row.alt_enter) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.state = SDL_PRESSED;
        event.key.keysym.scancode = SDL_SCANCODE_RETURN;
        event.key.keysym.sym = SDLK_RETURN;
        event.key.keysym.mod = KMOD_LALT;
        SDL_PushEvent(&event);
        poll_a_while();
    }
    if (row.close_first) {
        set_text_mode();
    }
    if (row.end_at_once) {
        _exit(0);
    }
    std::exit(0);
}

TEST(SdlWindowKept, EndOfTheProgramWritesTheChangedWindow) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    char folder[] = "/tmp/quorvelt-kept-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/quorvelt.cfg";
    for (const EndRow& row : kEnds) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(write_settings_file(file, default_settings_text()));
        EXPECT_EXIT(run_and_end(row, file), ::testing::ExitedWithCode(0), "");
        std::string expected = default_settings_text();
        if (row.resize) {
            for (const auto& [from, to] :
                 {std::pair<std::string, std::string>{"width = 960", "width = 1000"},
                  {"height = 720", "height = 700"},
                  {"x = centered", "x = 30"},
                  {"y = centered", "y = 40"}}) {
                expected.replace(expected.find(from), from.size(), to);
            }
        }
        if (row.alt_enter) {
            expected.replace(expected.find("fullscreen = no"), 15, "fullscreen = yes");
        }
        EXPECT_EQ(read_text(file), expected);
    }
    std::remove(file.c_str());
    rmdir(folder);
}

} // namespace
