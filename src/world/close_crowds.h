// Where the program would stop with "Too many close zandovir!!!": the
// flights of a new universe flown with the world's own frame steps (motion,
// walking, the docking progress) and, at every frame, the close cache's
// own policy of what is close (visit_close_slots), without drawing or
// compiling anything.
#pragma once

#include <cstdint>
#include <vector>

// The flights tried, each from a new universe's first frame:
enum class CloseFlight {
    kStart,   // the first frame, where a new universe's flight begins
    kPassing, // after the first frame, the craft at rest at the pixel's centre
    kDocking, // after the first frame, the craft put 76 below and 80 behind the
              // pixel's docking point (as dock_at does), four frames, the dock
              // key, the approach until docked
    kWalking, // docked as above, then climbing out and three frames outside
};

struct CloseCrowd {
    CloseFlight flight;
    int pixel;                  // the pixel flown to (-1 for kStart)
    int frame;                  // the frame that stops, 1 = the first
    std::vector<int16_t> slots; // every definition close then, in the rebuild's order
};

// For the universe in `world` as start-up leaves it (pixels, objects, the
// viewer at the start, every definition's properties compiled): the
// flights above that stop, each at its first stopping frame. A start that
// stops is the only crowd returned (every flight begins with it); a
// passing, docking or walking flight is tried for every pixel, and a
// walking flight only where docking went through. Needs the recording
// definition handler (deflang/definition_problems.h): walking asks the
// close cache for the pixel's boxes, and a full cache must refuse there
// rather than end the program. The world is left as it was given.
std::vector<CloseCrowd> find_close_crowds();
