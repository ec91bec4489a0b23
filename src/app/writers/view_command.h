// `quorvelt view FILE (TYPE n | MODEL n) [--distance D]`: one definition
// alone in the window, drawn by the program's renderer and glow, the camera
// orbiting it. Left and Right turn it, Up and Down raise and lower the
// camera, PgUp and PgDn bring it nearer and farther (so that every DETAIL
// level can be seen); a readout shows the distance, the level of detail and
// the element count. When the file changes the definition is compiled again
// and the camera kept; a file that no longer compiles shows check's first
// error on the screen, and the last good drawing stays. Esc ends.
#pragma once

#include <string>
#include <vector>

// Slot of "TYPE n" / "MODEL n" (two words), or -1.
int view_slot(const std::string& kind, const std::string& number);

// The viewer loop on whatever backend is linked. Returns the exit code.
int run_view(const std::string& path, int slot, double distance);

// The command: `args` are the words after "view". 2 for a usage error.
int view_command(const std::vector<std::string>& args);
