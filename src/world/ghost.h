// The ghost: an earlier flight's craft, drawn as a small glowing plus at
// the position it had in the same frame of its own flight. Nothing is drawn
// while no track is set, so a flight without a ghost draws as it always has.
#pragma once

#include <vector>

struct GhostPoint {
    double x, y, z;
};

// The positions of the flight, one per frame (the first of the main loop
// first). An empty track removes the ghost.
void set_ghost_track(std::vector<GhostPoint> track);
bool ghost_loaded();

// Draws the ghost where the track has it in the frame under way (inside
// the frame's glow batch); past the track's end nothing is drawn. Returns
// true when the marker was drawn (it was in view).
bool draw_ghost_frame();
// Moves the ghost on to the next frame: called once at the end of every
// frame of the main loop, whether the world was drawn in it or not, so the
// ghost keeps to the recorded frame numbers.
void ghost_next_frame();

void reset_ghost_state();
