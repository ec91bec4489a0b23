// The whole program, and the reset of every module's state.
#pragma once

#include <string>
#include <vector>

// Puts every global of every module back to its start value, all but the
// session (platform/session.h: the settings, the holds, the title's hook),
// which outlasts it. Every test and every scripted run begins with it, and
// with reset_session.
void reset_program_state();

// The whole program: start-up, then the main loop. `words` are the
// command-line words after the program name. Returns the exit code.
int program_main(const std::vector<std::string>& words);

// program_main in a program just reset (reset_program_state), in the
// session as it is: the desktop settings read at start shape the input as
// it enters, so a recording holds them already.
int run_program_afresh(const std::vector<std::string>& words);
