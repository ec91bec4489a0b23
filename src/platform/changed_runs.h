// The parts of an image row that changed between two shows.
#pragma once

#include <cstdint>

// Columns first..last of a row, both included.
struct ColumnRun {
    int32_t first;
    int32_t last;
};

// The most runs find_changed_runs can give for a row of `width` bytes.
constexpr int32_t max_changed_runs(int32_t width) {
    return (width + 15) / 16 + 1;
}

// Finds the columns where new_row differs from old_row (both `width` bytes)
// and writes them to `runs` as runs in increasing order; returns how many.
// The rows are compared eight bytes at a time: differences separated by a
// whole group of eight equal bytes make two runs, closer ones one run, so
// a run may hold equal bytes between its ends but its ends always differ.
// `runs` must hold max_changed_runs(width) entries.
int32_t find_changed_runs(const uint8_t* old_row, const uint8_t* new_row, int32_t width,
                          ColumnRun* runs);
