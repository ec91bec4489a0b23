// Not built yet: placeholder so that the program links while this module is written.
#include "deflang/compiler.h"

#include <cstring>
const Keyword keyword_table[24] = {};
DefinitionTables defs;
void compile_definition(int16_t) {}
void compile_all_definitions() {}
void reset_definition_tables() { std::memset(&defs, 0, sizeof defs); }
