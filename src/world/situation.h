// The situation file "QUORVELT.%cIT": the whole simulated state under a
// one-letter name, little-endian, in a fixed order of 30 blocks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// File length for n pixels and m objects.
constexpr long situation_file_length(int n, int m) {
    return 149L + 35L * n + 52L * m;
}

std::string situation_file_name(char letter);

// Left Shift + letter. Writes the situation (objects_requested becomes
// object_count first); refused during a placement flight, and refused when
// restore_situation would refuse what it is about to write (a flight run
// off past the largest position a restore takes). The previous file
// survives any failure or refusal. Returns true when the file was written.
bool save_situation(char letter);

// The bytes a save of the present state writes (objects_requested becomes
// object_count first), whether or not a restore would take them; empty when
// a count lies outside the tables.
std::vector<uint8_t> situation_bytes();

// Right Shift + letter, and start-up. Reads and checks the whole file first:
// a missing or refused file changes nothing (no fade either). Otherwise
// fades the screen, takes over the state and rebuilds what depends on it.
// Returns true when a file was restored.
bool restore_situation(char letter);

// Checks a file without changing anything: empty string when it can be
// restored, else the reason (for start-up's message).
std::string check_situation_file(char letter);

// What the last save or restore did, for whoever confirms it.
enum class SituationEvent : uint8_t { kNone, kSaved, kNotSaved, kRestored, kNotRestored };
struct SituationNews {
    uint32_t serial; // moves on at every save or restore, done or not
    SituationEvent event;
    char letter;
};
extern SituationNews situation_news;
void reset_situation_news();
