// Live definitions (`quorvelt --live`): the flight goes on as usual while
// PIXELS.DEF is watched (platform/file_watch.h). When it changes, every
// definition the world has is compiled again between two
// frames and the close cache rebuilt, the world kept as it is (SEED, AUTHOR
// and the counts of sections are those of the start). A definition that no
// longer compiles, or that has a step the program would stop at, stays as
// it was last good, and check's message for it is drawn over the picture
// in glowing stroke text, and printed, until a save mends it.
//
// From the first frame on the close cache is filled from the definitions
// held (deflang/close_cache.h) rather than compiled from the file, and the
// recording definition handler (deflang/definition_problems.h) stays
// installed: no compile of the flight, wherever it is asked for (drawing,
// walking, docking, objects), can end the program over a definition.
#pragma once

#include "app/program/main_loop.h"

#include <cstdint>
#include <string>
#include <vector>

struct LiveState {
    bool active;
    int watch;                        // of PIXELS.DEF
    std::vector<int16_t> kept;        // definitions left as they were at the last reload
    std::vector<std::string> message; // lines over the picture; empty: none
};
extern LiveState live;

// The main loop's hooks of the mode: the start when the main loop is
// entered, the reload at the top of a frame after a change, the message
// before the frame is shown.
FrameHooks live_frame_hooks();

// Compiles every definition again now, as after a change of the file.
void reload_live_definitions();

// Where the message's lines are drawn: the first line's centre row, and the
// rows from one line to the next.
constexpr int kLiveMessageRow = 10;
constexpr int kLiveMessageSpacing = 12;
constexpr int kLiveMessageChars = 38;
constexpr int kLiveMessageLines = 5;

void reset_live_state();
