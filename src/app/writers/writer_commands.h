// The world writers' commands of the desktop program: `check`, `sheet` and `view`.
#pragma once

#include "app/program/main_loop.h"

#include <string>
#include <vector>

// When words[0] names one of the commands, runs it with the words behind it
// and returns its exit code; otherwise returns -1 and the words are the
// program's usual command line. "sheet" and "view" alone are the program's
// (a situation letter), "check" alone checks PIXELS.DEF.
int run_writer_command(const std::vector<std::string>& words);

// The commands' lines of --help.
std::string writer_commands_help();

// The main loop's hooks of `--live` (app/writers/live_definitions.h); empty hooks
// where the program has no world writers' commands.
FrameHooks live_definitions_hooks();
