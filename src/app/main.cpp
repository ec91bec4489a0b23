// The program entry: runs a world writers' command (check, sheet, view) or
// the export of a flight, or takes the desktop settings' flags and reads the
// settings file (app/program/settings_options.h), reads the program's own flags
// (app/program/options.h) and hands the command-line words to the program,
// recording or replaying it when a flag asks for it, with live definitions
// when --live asks for them.
#include "app/program/main_loop.h"
#include "app/program/options.h"
#include "app/program/program.h"
#include "app/program/settings_options.h"
#include "app/program/user_universe.h"
#include "app/recordings/export_command.h"
#include "app/recordings/flight_recording.h"
#include "app/writers/writer_commands.h"
#include "platform/session.h"
#include "platform/system.h"

#include <cstdio>
#include <string>
#include <vector>

// A word of the command line refused: said on standard error, with the
// usage exit code.
static int refuse(const std::string& why, bool point_to_help) {
    std::fprintf(stderr, "quorvelt: %s%s\n", why.c_str(),
                 point_to_help ? " (quorvelt --help lists the flags)" : "");
    return kExitUsage;
}

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // The world writers' commands (check, sheet, view) are programs of their
    // own.
    if (const int code = run_writer_command(args); code >= 0) {
        return code;
    }
    reset_session();
    // So is the export of a recorded flight into a GIF or a video.
    if (const int code = run_export_command(args); code >= 0) {
        return code;
    }
    // Nothing before the flight touches the window's library (the program
    // state's reset reads the lock keys from it): --help, --version and a
    // refused flag work without a display.
    // The desktop settings: their flags leave `args`, the file is read.
    if (const int code = load_settings(args); code >= 0) {
        return code;
    }
    // --universe DIR: which folder to fly (app/program/user_universe.h).
    std::string universe;
    std::string universe_problem;
    if (!take_universe_flag(args, universe, universe_problem)) {
        return refuse(universe_problem, true);
    }
    Options options = parse_options(args);
    const bool flies = options.action != Options::Action::kError &&
                       options.action != Options::Action::kHelp &&
                       options.action != Options::Action::kVersion;
    if (flies && options.shots_every != 0) {
        return refuse("--shots is for quorvelt_runner, which writes PNG files", false);
    }
    if (flies && options.live) {
        frame_hooks = live_definitions_hooks();
        if (frame_hooks.loop_entered == nullptr) {
            return refuse("--live needs the world writers' commands, which this program has not",
                          false);
        }
    }
    switch (options.action) {
    case Options::Action::kRun:
        // A flight as usual (with its ghost, when one is given); run_flight
        // starts a fresh program that keeps the desktop settings just read.
        break;
    case Options::Action::kHelp:
        out_printf("%s\nDesktop settings (the command line overrides the file):\n%s"
                   "\nThe universe flown:\n%s\nFor world writers:\n%s\nTo share a flight:\n%s",
                   options_help(false).c_str(), settings_help().c_str(), universe_help().c_str(),
                   writer_commands_help().c_str(), export_command_help().c_str());
        return 0;
    case Options::Action::kVersion:
        out_printf("quorvelt %s\n", program_version());
        return 0;
    case Options::Action::kError:
        return refuse(options.error, true);
    case Options::Action::kPlay:
        if (!options.words.empty()) {
            return refuse("--play takes the program's words from the recording, not '" +
                              options.words[0] + "'",
                          false);
        }
        break;
    case Options::Action::kRecord:
        break;
    }
    reset_program_state();
    if (const int code = enter_universe(options, universe); code >= 0) {
        return code;
    }
    return run_flight(options);
}
