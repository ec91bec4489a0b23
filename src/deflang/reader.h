// The definition file reader: PIXELS.DEF read straight from disk, a search
// for a byte string and a parameter reader with letter folding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

constexpr int kSearchWindow = 1024;
constexpr int kSearchOverlap = 128;
// The reader keeps at most this many bytes of the file in memory (1 MiB,
// far more than any real PIXELS.DEF holds); beyond them a search reads the
// file a chunk at a time. The file may have any size.
constexpr size_t kDefinitionImageBytes = size_t{1} << 20;

struct ReaderState {
    FILE* definition_file;     // PIXELS.DEF while open
    char parameter_buffer[80]; // the last parameter read, zero-terminated
    bool end_of_element;       // the last parameter ended with ';'
    long position;             // the read position in the file
    long parameter_start;      // file offset of the last parameter's first character
    std::string path;          // while not empty, the file read in place of PIXELS.DEF
};
extern ReaderState reader;

// One search window (and, elsewhere, the note work area).
extern uint8_t search_buffer[1057];

// Opens PIXELS.DEF of the current directory for reading (raw bytes), DOS name
// matching, or in the checking mode the file it names. Returns false when it can't be opened; only a regular file is
// opened, and `*not_regular` (when asked for) says what else is under the
// name, as open_dos_file does.
bool open_definition_file(const char** not_regular = nullptr);
void close_definition_file();

// Finds the first occurrence of `text` (at most 128 bytes) in the file, from
// its start, in windows of 1024 bytes that overlap by 128. On true the read
// position is just behind it; on false at the end of the file.
bool find_in_definition_file(const char* text);

// Reads the next parameter up to `delimiter` or ';' into parameter_buffer.
// A parameter asked for after the element's ';' is a problem for the
// definition handler (deflang/definition_problems.h); `slot` names the
// definition in it.
void read_parameter(char delimiter, int16_t slot);

// Reads on to the next ';' (behind it, the next element begins); false when
// the file ends first. For check, which reads on after a problem.
bool skip_to_element_end();

// The decimal reading of a numeric parameter (sign, digits, point, exponent;
// stops at the first character that does not fit; no digits gives 0).
double parameter_value(const char* text);

void reset_reader_state();
