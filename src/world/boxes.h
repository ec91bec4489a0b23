// The collision boxes of a pixel, shared by the object layout and the
// walker's position test.
#pragma once

#include "deflang/close_cache.h"
#include "deflang/compiler.h"
#include "world/world.h"

// One collision box: its kind (kCollision, kForbidden or kCollisionHigh; a
// SOLIDBOX counts as kCollisionHigh), its centre and its half-extents.
struct CollisionBox {
    int kind;
    double c[3];
    double h[3];
};

// Calls visit(box) for the COLLISION, FORBIDDEN, COLLISIONHIGH and SOLIDBOX
// elements of the definition in close-cache entry `entry`, in definition
// order, centred relative to (ox, oy, oz).
template <typename Visit>
void for_each_definition_box(int entry, double ox, double oy, double oz, Visit visit) {
    for (int k = 0; k < defs.cache_length[entry]; ++k) {
        const int q = entry * kEntryElements + k;
        const Keyword* row = keyword_row(defs.element_code[q]);
        if (row == nullptr || row->collision == 0) {
            continue;
        }
        visit(CollisionBox{
            row->collision,
            {ox + element_number(q, 1), oy + element_number(q, 2), oz + element_number(q, 3)},
            {element_number(q, 4), element_number(q, 5), element_number(q, 6)}});
    }
}

// Calls visit(box) for every collision box of `pixel`, centred relative to
// the origin (ox, oy, oz) — the pixel's centre for absolute coordinates, or
// (0, 0, 0) for coordinates relative to it. First the COLLISION, FORBIDDEN,
// COLLISIONHIGH and SOLIDBOX elements of the pixel's type in definition
// order (the type is brought into the close cache when it is missing, as
// drawing brings it: while definitions are held, from the held ones), then,
// when include_objects is set, the objects resting on the pixel in table
// order, each a COLLISION box: models 0, 1 and 2 a flat 6 x 0.01 x 6 box at
// their resting point, the others their model's box.
template <typename Visit>
void for_each_collision_box(int pixel, double ox, double oy, double oz, bool include_objects,
                            Visit visit) {
    const int16_t type = static_cast<int16_t>(world.pixel_type[pixel]);
    ensure_compiled(type);
    const int entry = find_cache_entry(type);
    if (entry >= 0) {
        for_each_definition_box(entry, ox, oy, oz, visit);
    }
    if (!include_objects) {
        return;
    }
    for (int i = 0; i < world.object_count; ++i) {
        if (world.object_host[i] != pixel) {
            continue;
        }
        const int m = world.object_model[i];
        if (m < 3) {
            visit(CollisionBox{
                kCollision,
                {ox + world.object_dx[i], oy + world.object_dy[i] - 0.01, oz + world.object_dz[i]},
                {6.0, 0.01, 6.0}});
        } else {
            const int slot = kFirstModelSlot + m;
            visit(CollisionBox{kCollision,
                               {ox + world.object_dx[i],
                                oy + world.object_dy[i] - defs.model_lift[m] + defs.model_box_y[m],
                                oz + world.object_dz[i]},
                               {defs.dock_x[slot], defs.dock_y[slot], defs.dock_z[slot]}});
        }
    }
}
