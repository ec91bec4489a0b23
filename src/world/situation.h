// The situation file "QUORVELT.%cIT".
#pragma once

#include <cstdint>
#include <string>

// File length for n pixels and m objects.
inline long situation_file_length(int n, int m) {
    return 149L + 35L * n + 52L * m;
}

std::string situation_file_name(char letter);
// Returns true when the file was written.
bool save_situation(char letter);
// Returns true when a file was restored; false when it is missing or
// refused (nothing changed then).
bool restore_situation(char letter);
// Checks a file without changing anything: empty string when it can be
// restored, else the reason.
std::string check_situation_file(char letter);
