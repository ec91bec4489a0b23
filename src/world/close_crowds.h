// Places of a generated universe where more definitions would be close at
// once than the close cache holds, found with the program's own policy of
// what is close (rebuild_close_cache).
#pragma once

#include <cstdint>
#include <vector>

struct CloseCrowd {
    int pixel;                  // the viewer stands at this pixel's centre
    std::vector<int16_t> slots; // every definition close there, in cache order
};

// For every pixel of `world`, the viewer placed at its centre: the slots
// rebuild_close_cache would want. Needs the recording definition handler
// (deflang/definition_problems.h), with which a full cache refuses a slot
// instead of ending the program. Returns the pixels where more than kCacheEntries are
// wanted. Leaves the viewer, the distances and the close cache changed.
std::vector<CloseCrowd> find_close_crowds();
