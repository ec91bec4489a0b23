// The page keeps no settings file and takes no settings flags: its window
// is the canvas, and its words come from the page's ?args=. So the desktop
// program's settings step does nothing here and --help lists no settings.
#include "app/settings_options.h"

int load_settings(std::vector<std::string>& words) {
    (void)words;
    return -1;
}

std::string settings_help() {
    return "  (none in the web page)\n";
}
