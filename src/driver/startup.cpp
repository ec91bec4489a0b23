// Not built yet: placeholder so that the program links while this module is written.
#include "driver/startup.h"

StartupState startup;
void run_startup(const std::vector<std::string>&) {}
void read_command_line(const std::vector<std::string>&) {}
void read_definition_header() {}
void reset_startup_state() { startup = StartupState{}; startup.situation_letter = 'S'; }
