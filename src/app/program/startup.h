// Start-up: memory check, command line, the header of PIXELS.DEF, counting
// sections, and the order in which a universe is prepared.
#pragma once

#include "world/title.h"
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kRequiredFreeMemory = 378300;

struct StartupState {
    char author_name[kAuthorLength];
    char situation_letter;
    bool restore_at_start;
};
extern StartupState startup;

// Steps of start-up, in order; run_startup runs them all and returns when
// the main loop may be entered.
void run_startup(const std::vector<std::string>& words);

// Reads the command-line words (after the program name): sets the two
// counts, or the situation letter and restore_at_start, or ends the program.
void read_command_line(const std::vector<std::string>& words);

// Reads SEED and AUTHOR, counts TYPE and MODEL sections (steps 6 to 11).
void read_definition_header();

void reset_startup_state();
