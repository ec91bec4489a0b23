// The program entry: runs a world writers' command (check, sheet, view) or
// the export of a flight, or takes the desktop settings' flags and reads the
// settings file (app/program/settings_options.h), reads the program's own flags
// (app/program/options.h) and hands the command-line words to the program,
// recording or replaying it when a flag asks for it, with live definitions
// when --live asks for them.
#include "app/recordings/export_command.h"
#include "app/recordings/flight_recording.h"
#include "app/program/main_loop.h"
#include "app/program/options.h"
#include "app/program/program.h"
#include "app/program/settings_options.h"
#include "app/program/user_universe.h"
#include "app/writers/writer_commands.h"
#include "platform/session.h"
#include "platform/system.h"

#include <string>
#include <vector>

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
    reset_program_state();
    // The desktop settings: their flags leave `args`, the file is read.
    if (const int code = load_settings(args); code >= 0) {
        return code;
    }
    // --universe DIR: which folder to fly (app/program/user_universe.h).
    std::string universe;
    std::string universe_problem;
    if (!take_universe_flag(args, universe, universe_problem)) {
        out_printf("quorvelt: %s (quorvelt --help lists the flags)\n", universe_problem.c_str());
        return kExitUsage;
    }
    Options options = parse_options(args);
    if (options.action != Options::Action::kError && options.action != Options::Action::kHelp &&
        options.shots_every != 0) {
        out_printf("quorvelt: --shots is for quorvelt_runner, which writes PNG files\n");
        return kExitUsage;
    }
    if (options.live && options.action != Options::Action::kError &&
        options.action != Options::Action::kHelp) {
        frame_hooks = live_definitions_hooks();
        if (frame_hooks.loop_entered == nullptr) {
            out_printf("quorvelt: --live needs the world writers' commands, which this program "
                       "has not\n");
            return kExitUsage;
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
                   options_help(false).c_str(), settings_help().c_str(),
                   universe_help().c_str(), writer_commands_help().c_str(),
                   export_command_help().c_str());
        return 0;
    case Options::Action::kError:
        out_printf("quorvelt: %s (quorvelt --help lists the flags)\n", options.error.c_str());
        return kExitUsage;
    case Options::Action::kPlay:
        if (!options.words.empty()) {
            out_printf("quorvelt: --play takes the program's words from the recording, not '%s'\n",
                       options.words[0].c_str());
            return kExitUsage;
        }
        break;
    case Options::Action::kRecord:
        break;
    }
    if (const int code = enter_universe(options, universe); code >= 0) {
        return code;
    }
    return run_flight(options);
}
