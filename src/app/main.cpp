// The program entry: reads the program's own flags (app/options.h) and hands
// the command-line words to the program, recording or replaying it when a
// flag asks for it.
#include "app/flight_recording.h"
#include "app/options.h"
#include "app/program.h"
#include "platform/system.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const Options options = parse_options(args);
    if (options.action != Options::Action::kError && options.action != Options::Action::kHelp &&
        options.shots_every != 0) {
        out_printf("quorvelt: --shots is for quorvelt_runner, which writes PNG files\n");
        return kExitUsage;
    }
    switch (options.action) {
    case Options::Action::kRun:
        reset_program_state();
        return program_main(options.words);
    case Options::Action::kHelp:
        out_printf("%s", options_help(false).c_str());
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
    return run_flight(options);
}
