// Not built yet: placeholder so that the program links while this module is written.
#include "world/situation.h"

std::string situation_file_name(char letter) { return std::string("QUORVELT.") + letter + "IT"; }
bool save_situation(char) { return false; }
bool restore_situation(char) { return false; }
std::string check_situation_file(char) { return "not built"; }
