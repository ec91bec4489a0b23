// The world's invariants and the files a run may leave, checked after frames
// by the soak, its tests and the fuzz targets; and the state of the flight
// in words for their reports.
#pragma once

#include <string>

namespace harness {

// Empty when every invariant holds, else a description of the first broken
// one:
// - the counts lie within the tables (and model_count within the models);
// - every resting object's host is a pixel in use, every model exists;
// - every pixel's orbit drive equals the number of rotors (model 1) on it;
// - the view angles are whole degrees 0..359 and the look counters 0..1799
//   (the boarding turn may leave the yaw at 360 when it ends aboard, and
//   docking the look counter at 1800; the next frame's motion step or wrap
//   folds them);
// - a preview pixel exists only as the last pixel of the table;
// - the close cache holds at most its 13 entries of at most 119 elements.
std::string check_invariants();

// Empty when the current directory holds only the universe (PIXELS.DEF,
// panoramas) and whole files the program wrote: situations it accepts,
// notes of their full size, a snapshot of its full size; no temporary file
// of a save is left over. Else what is wrong.
std::string check_saved_files();

// The counts, the viewer and the flight's docking, walking, turning and
// carrying state, and the close cache, on a few lines.
std::string describe_state();

} // namespace harness
