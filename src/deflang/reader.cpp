// Not built yet: placeholder so that the program links while this module is written.
#include "deflang/reader.h"

#include <cstdlib>
ReaderState reader;
uint8_t search_buffer[1057];
bool open_definition_file() { return false; }
void close_definition_file() {}
bool find_in_definition_file(const char*) { return false; }
void read_parameter(char, int16_t) {}
double parameter_value(const char* text) { return std::strtod(text, nullptr); }
void reset_reader_state() { reader = ReaderState{}; }
