// Which definitions are close to the viewer, and drawing a definition
// through the close cache.
#pragma once

#include <cstdint>
#include <functional>

// Empties the close cache and compiles every definition that is close now:
// pixel types of pixels within their total mass (in pixel order), models of
// objects resting on a pixel within 4000 units or free within 1000 units of
// the viewer (in object order), then the model chosen for dropping.
void rebuild_close_cache();

// What the rebuild compiles, in its order: `visit` gets each close slot at
// the point the rebuild asks for it (a slot as often as it is close; the
// rebuild compiles it once). The rebuild's policy, for whoever must know
// what the program would hold without compiling.
void visit_close_slots(const std::function<void(int16_t slot)>& visit);

// Called by the main loop for every pixel (slot = its type, at
// interp.current_pixel) and by object drawing for models from 3 on (slot
// 247 + m, at view.draw_origin). A far pixel is drawn as a point; otherwise
// the definition is drawn from the close cache, which is rebuilt when it
// does not hold the slot; a slot the rebuild does not admit is compiled on
// its own while the cache has room and is drawn nothing when it is full.
// Afterwards detail_level holds the level used (unchanged after a far point
// or when nothing is drawn), near_distance is back and blast_countdown is 0.
void draw_definition(int16_t slot);
