// The page flies its own folder, /quorvelt, filled from the sample it
// carries: there is no installed sample and no folder to choose, so
// --universe is an unknown flag there and nothing moves.
#include "app/program/user_universe.h"

bool take_universe_flag(std::vector<std::string>&, std::string&, std::string&) {
    return true;
}

int enter_universe(Options&, const std::string&) {
    return -1;
}

std::string universe_help() {
    return "  (none in the web page: it flies its own folder)\n";
}
