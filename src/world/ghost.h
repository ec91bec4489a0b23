// The ghost: an earlier flight's craft, marked where it was in the same
// frame of its own flight by a diamond with a dot in it, glowing in the
// picture (so snapshots and shots have it) and drawn over it in the
// window in orange-red, a colour nothing in the picture has (so it is told from
// a far pixel and from the target cross). Nothing is drawn while no track
// is set, so a flight without a ghost draws as it always has.
#pragma once

#include "platform/overlay.h"

#include <vector>

struct GhostPoint {
    double x, y, z;
};

// The positions of the flight, one per frame (the first of the main loop
// first). An empty track removes the ghost.
void set_ghost_track(std::vector<GhostPoint> track);
bool ghost_loaded();

// Draws the ghost where the track has it in the frame under way (inside
// the frame's glow batch) and puts its marker over the window; past the
// track's end, or out of view, nothing is drawn and the window's marker
// goes. Returns true when the marker was drawn (it was in view).
bool draw_ghost_frame();

// The window's marker for a ghost seen at image column `column`, row `row`
// (platform/overlay.h coordinates): the diamond and the dot.
std::vector<OverlaySegment> ghost_marker(int column, int row);
// Moves the ghost on to the next frame: called once at the end of every
// frame of the main loop, whether the world was drawn in it or not, so the
// ghost keeps to the recorded frame numbers.
void ghost_next_frame();

void reset_ghost_state();
