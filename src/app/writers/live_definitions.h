// Live definitions (`quorvelt --live`): the flight goes on as usual while
// PIXELS.DEF is watched (platform/file_watch.h). When it changes, every
// definition the world has is compiled again between two
// frames and the close cache rebuilt, the world kept as it is (SEED and
// AUTHOR are those of the start; a TYPE or MODEL section added after the
// last one is read, for the preview and the catalogue). A definition that
// no longer compiles, or that has a step the program would stop at, or
// whose section is gone, stays as it was last good, and check's message
// for it is shown, and printed, until a save mends it. A save that
// compiles but gets a warning from check that the file did not have when
// the flight began (a COLLISION box dropped by a missing ";") has it
// printed and shown the same way. The message is drawn over the picture in
// the window (platform/overlay.h), never into the image: snapshots,
// recordings and headless frames hold the flight alone.
//
// From the first frame on the close cache is filled from the definitions
// held (deflang/close_cache.h) rather than compiled from the file, and the
// recording definition handler (deflang/definition_problems.h) stays
// installed: no compile of the flight, wherever it is asked for (drawing,
// walking, docking, objects), can end the program over a definition.
#pragma once

#include "app/program/main_loop.h"
#include "app/writers/definition_reload.h"

#include <cstdint>
#include <string>
#include <vector>

struct LiveState {
    bool active;
    int watch;                        // of PIXELS.DEF
    std::vector<int16_t> kept;        // definitions left as they were at the last reload
    std::vector<std::string> message; // lines over the picture; empty: none
    std::vector<std::string> standing; // check's warnings when the flight began
    int reloads;                      // the first, on entering the loop, is not said
    bool told;                        // tell_reload has been called since the last reload
    std::string refused;              // why the last reload did not read the file; "": it did
};
extern LiveState live;

// The main loop's hooks of the mode: the start when the main loop is
// entered, the reload at the top of a frame after a change, check's
// reading for the message at the end of that frame.
FrameHooks live_frame_hooks();

// Compiles every definition again now, as after a change of the file.
void reload_live_definitions();
// What check says of the file after a reload: the definitions kept and
// why, or the warnings new since the flight began; printed, and shown
// over the picture. The loop calls it at the end of the frame that first
// draws the reload.
void tell_reload();

// Where the message's lines are drawn over the picture, in image
// coordinates: the first line's centre row, and the rows from one line to
// the next.
constexpr int kLiveMessageRow = kMessageRow;
constexpr int kLiveMessageSpacing = kMessageSpacing;
constexpr int kLiveMessageChars = kMessageChars;
constexpr int kLiveMessageLines = kMessageLines;

void reset_live_state();
