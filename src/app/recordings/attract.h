// Attract mode: after a while at the title with no key, the desktop program
// plays a flight recorded in the universe's folder behind the title, as
// arcade machines did; any key ends it and the title starts afresh.
#pragma once

#include <string>
#include <vector>

// The attract flight's file, beside PIXELS.DEF (matched as DOS names are).
constexpr const char* kAttractFlightFile = "ATTRACT.QRF";

// Runs the program with `words` as a usual flight does. When the settings
// ask for it (attract_seconds above 0), the title has shown that long
// without a key, and the folder's attract flight can be played here, the
// title gives way to the flight; at its end, or at any key, the program
// starts again from its title. Returns the program's exit code.
int run_with_attract(const std::vector<std::string>& words);
