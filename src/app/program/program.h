// The whole program, and the reset of every module's state.
#pragma once

#include <string>
#include <vector>

// Puts every global of every module back to its start value. Every test and
// every scripted run begins with it.
void reset_program_state();

// The whole program: start-up, then the main loop. `words` are the
// command-line words after the program name. Returns the exit code.
int program_main(const std::vector<std::string>& words);

// reset_program_state, keeping the desktop settings read at start (they
// shape the input as it enters, so a recording holds them already).
void reset_program_keeping_settings();

// program_main in a program reset as reset_program_keeping_settings does.
int run_program_afresh(const std::vector<std::string>& words);
