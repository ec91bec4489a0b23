// Compiling definitions again while a writer edits their file, for the
// definition viewer and live definitions: one definition at a time, with
// the recording definition handler, so that one that no longer compiles leaves
// the last good one in use instead of ending the program, and check's
// message says why.
#pragma once

#include "app/writers/check_command.h"
#include "deflang/compiler.h"
#include "platform/overlay.h"

#include <cstdint>
#include <string>
#include <vector>

// Compiles `slot` into cache entry `entry` (the caller installs the
// recording definition handler, and sets reader.path when the file is not
// PIXELS.DEF). True when it compiled and the interpreter can draw every
// element (no step it would stop at); cache_count is then entry + 1. On
// false the slot's properties are put back as `before` holds them and the
// entry's elements are left undefined.
bool recompile_definition(int16_t slot, int entry, const DefinitionTables& before);

// Why a definition did not compile, from check's report of its file: the
// first error that names the definition, else the first error of the file;
// line 0 and "TYPE n is not in the file" when check gives no error.
struct DefinitionProblemText {
    int line = 0;
    int column = 0;
    std::string message;
};
DefinitionProblemText definition_problem(const CheckReport& report, int slot);

// Whether check's `message` is about the definition in `slot`.
bool names_definition(const std::string& message, int slot);

// The largest definition file a reload reads: a watched file that grows
// beyond it is refused, not read (the program's own files are far smaller).
constexpr size_t kLargestWatchedFile = size_t{64} << 20;

// Why the watched file at `path` is not read again now: "" when it is a
// regular file of at most kLargestWatchedFile bytes, or missing (the
// compile then says what a missing file says); else "<path> is a named
// pipe, not a file" (a device, a directory, ...) or "<path> is larger than
// 64 MiB". Asked without opening the file, so that nothing waits.
std::string watched_file_problem(const std::string& path);

// `text` cut into lines of at most `chars` characters.
std::vector<std::string> text_lines(const std::string& text, size_t chars);

// Where a message is laid over the picture (image coordinates): the first
// character's centre, the rows from one line to the next, the characters
// a line and the lines at most.
constexpr int kMessageColumn = 8;
constexpr int kMessageRow = 10;
constexpr int kMessageSpacing = 12;
constexpr int kMessageChars = 38;
constexpr int kMessageLines = 5;

// `text` in lines as text_lines cuts it, at most kMessageLines of them, the
// last one "(n more)" when `more` problems are left unsaid.
std::vector<std::string> message_lines(const std::string& text, size_t more);

// The lines in the stroke font at their places over the picture.
std::vector<OverlaySegment> message_segments(const std::vector<std::string>& lines);
