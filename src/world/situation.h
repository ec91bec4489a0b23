// The situation file "QUORVELT.%cIT": the whole simulated state under a
// one-letter name, little-endian, in a fixed order of 30 blocks.
#pragma once

#include <cstdint>
#include <string>

// File length for n pixels and m objects.
constexpr long situation_file_length(int n, int m) {
    return 149L + 35L * n + 52L * m;
}

std::string situation_file_name(char letter);

// Left Shift + letter. Writes the situation (objects_requested becomes
// object_count first); refused during a placement flight. The previous file
// survives any failure. Returns true when the file was written.
bool save_situation(char letter);

// Right Shift + letter, and start-up. Reads and checks the whole file first:
// a missing or refused file changes nothing (no fade either). Otherwise
// fades the screen, takes over the state and rebuilds what depends on it.
// Returns true when a file was restored.
bool restore_situation(char letter);

// Checks a file without changing anything: empty string when it can be
// restored, else the reason (for start-up's message).
std::string check_situation_file(char letter);
