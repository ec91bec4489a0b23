// Compiling definitions again while a writer edits their file, for the
// definition viewer and live definitions: one definition at a time, with
// the recording definition handler, so that one that no longer compiles leaves
// the last good one in use instead of ending the program, and check's
// message says why.
#pragma once

#include "app/writers/check_command.h"
#include "deflang/compiler.h"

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

// `text` cut into lines of at most `chars` characters.
std::vector<std::string> text_lines(const std::string& text, size_t chars);
