// The world writers' commands of the desktop program.
#include "app/writers/writer_commands.h"

#include "app/writers/check_command.h"
#include "app/writers/live_definitions.h"
#include "app/writers/sheet_command.h"
#include "app/writers/view_command.h"
#include "platform/session.h"

int run_writer_command(const std::vector<std::string>& words) {
    if (words.empty()) {
        return -1;
    }
    // One word alone names a situation to restore ("sheet" is situation S,
    // "view" situation V), as it always has; only "check" checks with its
    // default file.
    if (words.size() == 1 && words[0] != "check") {
        return -1;
    }
    const std::vector<std::string> rest(words.begin() + 1, words.end());
    // check and sheet never look at the input: Ctrl+C, SIGTERM or SIGHUP
    // ends them at once by the signal, as it ends any command of the shell,
    // never with the code of a finished check.
    if (words[0] == "check") {
        user_session.signals_end_at_once = 1;
        return check_command(rest);
    }
    if (words[0] == "sheet") {
        user_session.signals_end_at_once = 1;
        return sheet_command(rest);
    }
    if (words[0] == "view") {
        return view_command(rest);
    }
    return -1;
}

std::string writer_commands_help() {
    return "  quorvelt check [FILE] [--json] [--fix] [--words \"N pixels M objects\"]\n"
           "                     report every problem of a definition file\n"
           "                     (default PIXELS.DEF); --fix first corrects its\n"
           "                     line ends and misspelt headers (old file: FILE.bak)\n"
           "  quorvelt sheet FILE OUT.png [--distance D]\n"
           "                     draw every type and model into one PNG\n"
           "  quorvelt view FILE (TYPE n | MODEL n) [--distance D]\n"
           "                     show one definition, orbiting; reloaded when\n"
           "                     the file is saved\n";
}

FrameHooks live_definitions_hooks() {
    return live_frame_hooks();
}
