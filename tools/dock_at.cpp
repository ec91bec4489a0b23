// Makes a situation file docked on (or walking on) a chosen pixel, for
// screenshots and for trying a pixel type quickly.
//
//     dock_at <universe dir> <pixel> <letter> [walk] [words...]
//
// Starts the universe in <universe dir> on the scripted platform with the
// command-line words (default: 120 pixels 300 objects), places the craft
// above the docking point of <pixel>, docks, climbs out when "walk" is given,
// and saves the situation under <letter> in <universe dir>. Restore it with
// the runner or the program: quorvelt <letter>.
#include "harness/universe.h"

#include "app/program/main_loop.h"
#include "base/exit.h"
#include "deflang/compiler.h"
#include "platform/platform_scripted.h"
#include "render/view.h"
#include "world/docking.h"
#include "world/situation.h"
#include "world/world.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static const char kUsage[] =
    "usage: dock_at <universe dir> <pixel> <letter> [walk] [words...]\n"
    "  <pixel>   the pixel to dock on, a number from 0 to the pixel count - 1\n"
    "  <letter>  the situation to save, A to Z or *\n"
    "  walk      climb out after docking\n"
    "  words     the program's command line (default: 120 pixels 300 objects)\n";

// A refused argument: what is wrong, then the usage; exit code 2.
static int refuse(const std::string& why) {
    std::fprintf(stderr, "dock_at: %s\n%s", why.c_str(), kUsage);
    return 2;
}

// A pixel number: decimal digits only, below the largest pixel count.
static bool pixel_number(const char* text, int* pixel) {
    if (text[0] == 0 || std::strlen(text) > 3) {
        return false;
    }
    for (const char* c = text; *c != 0; ++c) {
        if (!std::isdigit(static_cast<unsigned char>(*c))) {
            return false;
        }
    }
    *pixel = std::atoi(text);
    return *pixel < kMaxPixels;
}

// A situation letter as the program saves them: one of A to Z (a to z are
// taken as capitals) or '*'.
static bool situation_letter(const char* text, char* letter) {
    if (text[0] == 0 || text[1] != 0) {
        return false;
    }
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    if (!((c >= 'A' && c <= 'Z') || c == '*')) {
        return false;
    }
    *letter = c;
    return true;
}

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    int pixel = 0;
    if (!pixel_number(argv[2], &pixel)) {
        return refuse("the pixel must be a number from 0 to " + std::to_string(kMaxPixels - 1) +
                      ", not \"" + argv[2] + "\"");
    }
    char letter = 0;
    if (!situation_letter(argv[3], &letter)) {
        return refuse(std::string("the letter must be one of A to Z or *, not \"") + argv[3] +
                      "\"");
    }
    if (chdir(argv[1]) != 0) {
        std::perror(argv[1]);
        return 2;
    }
    int next = 4;
    const bool walk = argc > next && std::string(argv[next]) == "walk";
    next += walk ? 1 : 0;
    std::vector<std::string> words(argv + next, argv + argc);
    if (words.empty()) {
        words = {"120", "pixels", "300", "objects"};
    }
    harness::StartOptions options;
    options.frame_limit = scripted::kDefaultFrameLimit;
    const int code = harness::start_universe(words, options);
    if (code >= 0) {
        std::fprintf(stderr, "dock_at: the program ended with code %d\n%s", code,
                     scripted::output().c_str());
        return 1;
    }
    try {
        // One frame first: a pixel that a rotor drives jumps onto its orbit
        // in its first orbit step.
        run_frame();
        if (pixel >= world.pixel_count) {
            return refuse("no pixel " + std::to_string(pixel) + ": the universe has " +
                          std::to_string(world.pixel_count) + " pixels (0 to " +
                          std::to_string(world.pixel_count - 1) + ")");
        }
        FlightState& f = world.flight;
        const int t = world.pixel_type[pixel];
        set_viewer_angles(0, 0);
        set_viewer_position(world.pixel_x[pixel] + defs.dock_x[t],
                            world.pixel_y[pixel] + defs.dock_y[t] - 76,
                            world.pixel_z[pixel] + defs.dock_z[t] - 80);
        for (int i = 0; i < 4; ++i) {
            run_frame();
        }
        dock_command();
        for (int i = 0; i < 60 && f.dock_progress != 23; ++i) {
            run_frame();
        }
        if (f.dock_progress != 23) {
            std::fprintf(stderr, "dock_at: could not dock on pixel %d\n", pixel);
            return 1;
        }
        if (walk) {
            set_viewer_angles(0, world.viewer.yaw);
            exit_command();
            for (int i = 0; i < 3; ++i) {
                run_frame();
            }
        }
        if (!save_situation(letter)) {
            std::fprintf(stderr, "dock_at: could not save situation %c\n", letter);
            return 1;
        }
        // '*' is quoted for the shell.
        std::printf("dock_at: saved %s in %s: docked on pixel %d (type %d)%s; start there "
                    "with: quorvelt %s\n",
                    situation_file_name(letter).c_str(), argv[1], pixel, t,
                    walk ? ", the pilot outside" : "",
                    letter == '*' ? "'*'" : std::string(1, letter).c_str());
    } catch (const ProgramExit& e) {
        std::fprintf(stderr, "dock_at: the program ended with code %d\n%s", e.code,
                     scripted::output().c_str());
        return 1;
    }
    return 0;
}
