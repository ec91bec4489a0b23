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

#include "app/main_loop.h"
#include "base/exit.h"
#include "deflang/compiler.h"
#include "platform/platform_scripted.h"
#include "render/view.h"
#include "world/docking.h"
#include "world/situation.h"
#include "world/world.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: dock_at <universe dir> <pixel> <letter> [walk] [words...]\n");
        return 2;
    }
    if (chdir(argv[1]) != 0) {
        std::perror(argv[1]);
        return 2;
    }
    const int pixel = std::atoi(argv[2]);
    const char letter = argv[3][0];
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
        if (pixel < 0 || pixel >= world.pixel_count) {
            std::fprintf(stderr, "dock_at: no pixel %d\n", pixel);
            return 2;
        }
        FlightState& f = world.flight;
        const int t = world.pixel_type[pixel];
        view.pitch = 0;
        view.yaw = 0;
        view.x = world.pixel_x[pixel] + defs.dock_x[t];
        view.y = world.pixel_y[pixel] + defs.dock_y[t] - 76;
        view.z = world.pixel_z[pixel] + defs.dock_z[t] - 80;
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
            view.pitch = 0;
            exit_command();
            for (int i = 0; i < 3; ++i) {
                run_frame();
            }
        }
        if (!save_situation(letter)) {
            std::fprintf(stderr, "dock_at: could not save situation %c\n", letter);
            return 1;
        }
    } catch (const ProgramExit& e) {
        std::fprintf(stderr, "dock_at: the program ended with code %d\n%s", e.code,
                     scripted::output().c_str());
        return 1;
    }
    return 0;
}
