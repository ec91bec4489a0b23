// The page has no world writers' commands (they print to a terminal and write
// files beside the definitions): every command line is the program's own.
#include "app/writers/writer_commands.h"

int run_writer_command(const std::vector<std::string>&) {
    return -1;
}

std::string writer_commands_help() {
    return "  (none in the web page)\n";
}

FrameHooks live_definitions_hooks() {
    return FrameHooks{};
}
