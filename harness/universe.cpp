/*
 * Brings the sample universe's files into the current directory, starts the program on the
 * scripted platform and runs it frame by frame. A caller copies the files first, then starts the
 * program, then runs frames; the rest functions may move the craft between frames. The program
 * ends by throwing ProgramExit, which both start-up and the frame loop catch and turn into an exit
 * code.
 */
#include "harness/universe.h"

#include "app/program/main_loop.h"
#include "app/program/program.h"
#include "app/program/startup.h"
#include "base/exit.h"
#include "deflang/compiler.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"
#include "platform/session.h"
#include "render/view.h"
#include "world/world.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace harness {

std::string sample_universe_dir() {
    if (const char* dir = std::getenv("QUORVELT_UNIVERSE")) {
        return dir;
    }
    return QUORVELT_UNIVERSE_DIR;
}

std::set<std::string> copy_universe(const std::string& dir) {
    if (!fs::exists(fs::path(dir) / "PIXELS.DEF")) {
        throw std::runtime_error("the sample universe is missing in " + dir +
                                 ": build the 'universe' target");
    }
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        fs::copy_file(entry.path(), entry.path().filename(), fs::copy_options::overwrite_existing);
        names.insert(entry.path().filename().string());
    }
    return names;
}

int start_universe(const std::vector<std::string>& words, const StartOptions& options) {
    // The resets come before the frame limit and the keys, which belong to the new script and
    // would be lost if it were reset after them.
    scripted::reset();
    reset_session();
    reset_program_state();
    scripted::set_frame_limit(options.frame_limit);
    scripted::keys_at_frame(options.title_keys_frame, options.title_keys);
    try {
        run_startup(words);
        enter_main_loop();
    } catch (const ProgramExit& e) {
        return e.code;
    }
    return -1;
}

int start_new_universe(int pixels, int objects, const StartOptions& options) {
    return start_universe({std::to_string(pixels), "pixels", std::to_string(objects), "objects"},
                          options);
}

void rest_at(double x, double y, double z) {
    FlightState& f = world.flight;
    f.velocity_x = f.velocity_y = f.velocity_z = 0;
    f.thrust = 0;
    f.pitch_rate = f.yaw_rate = 0;
    set_viewer_position(x, y, z);
    set_viewer_angles(0, 0);
    mouse.look_x = mouse.look_y = 0;
}

void rest_before_docking_point(int p) {
    // The docking offset belongs to the pixel's type, not to the pixel. Height grows towards
    // smaller y, so 116 above is a subtraction.
    const int t = world.pixel_type[p];
    rest_at(world.pixel_x[p] + defs.dock_x[t], world.pixel_y[p] + defs.dock_y[t] - 116,
            world.pixel_z[p] + defs.dock_z[t] - 300);
}

std::string FrameEnd::what(size_t output_tail) const {
    if (exit_code < 0) {
        return esc ? "the frame read Esc" : "";
    }
    // With 500 bytes of output and a tail of 200 the text starts at byte 300. Shorter output is
    // kept whole; the size test stops the unsigned difference from wrapping.
    const std::string& output = scripted::output();
    return "the program ended with code " + std::to_string(exit_code) + ":\n" +
           output.substr(output.size() > output_tail ? output.size() - output_tail : 0);
}

FrameEnd run_frames(int frames) {
    FrameEnd end;
    try {
        for (int i = 0; i < frames && !end.esc; ++i) {
            // When the frame throws, this assignment does not happen, so esc stays false and only
            // exit_code tells the end.
            end.esc = !run_frame();
        }
    } catch (const ProgramExit& e) {
        end.exit_code = e.code;
    }
    return end;
}

} // namespace harness
