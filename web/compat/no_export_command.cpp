// The page exports no flights (that needs giflib and FFmpeg, and a file to
// write beside the recording): every command line is the program's own.
#include "app/recordings/export_command.h"

int run_export_command(const std::vector<std::string>&) {
    return -1;
}

std::string export_command_help() {
    return "  (none in the web page)\n";
}
