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

// A new universe's flight begins at this z (x and y as generation left them).
constexpr double kNewUniverseViewerZ = -20000.0;

// What the program says of count words it refuses.
constexpr const char* kCountSyntax = "Syntax is: QUORVELT <n> pixels <n> objects\n";

// The two counts of the words "<n> pixels <n> objects" (two or more words),
// as the program reads them: each truncated, its low 16 bits signed, held
// to 1..500. False when the words are not counts (a missing word, or
// "pixels" / "objects" not where they belong, in any case).
bool read_count_words(const std::vector<std::string>& words, int16_t* pixels, int16_t* objects);

// Reads the command-line words (after the program name): sets the two
// counts, or the situation letter and restore_at_start, or ends the program.
void read_command_line(const std::vector<std::string>& words);

// Reads SEED and AUTHOR, counts TYPE and MODEL sections (steps 6 to 11).
void read_definition_header();

void reset_startup_state();
