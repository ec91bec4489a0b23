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

// ---------------------------------------------------------------------------
// The situation's bytes in memory, for checksums of the state
// ---------------------------------------------------------------------------

#include <cstddef>
#include <vector>

// The bytes save_situation would write for the state now, made by the same
// writer, without touching a file or changing the state (the file's object
// count is object_count, as in a save). Empty when a count lies outside the
// tables.
std::vector<uint8_t> situation_bytes();

// Where each block of a situation of `pixels` and `objects` begins, in bytes
// from the start of the file.
struct SituationLayout {
    size_t pixel_count;  // block 1
    size_t orbit_angles; // block 2, 8 bytes a pixel
    size_t pixel_x;      // blocks 3 to 5, 8 bytes a pixel each
    size_t pixel_y;
    size_t pixel_z;
    size_t object_count;      // block 6
    size_t object_models;     // block 7, 2 bytes an object
    size_t object_columns[6]; // blocks 8 to 13 (dx, dy, dz, x, y, z), 8 bytes each
    size_t object_hosts;      // block 14, 2 bytes an object
    size_t viewer;            // block 15: position and angles
    size_t flight;            // blocks 16 to 27: everything else of the flight
    size_t orbit_drives;      // block 28, 1 byte a pixel
    size_t pixel_types;       // block 29, 2 bytes a pixel
    size_t end;               // the file's length
};
SituationLayout situation_layout(int pixels, int objects);
