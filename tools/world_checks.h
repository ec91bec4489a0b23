// The world's invariants, checked after frames by the soak program, the soak
// test and the fuzz targets. Header-only so that each of them can include it
// without another library.
#pragma once

#include "deflang/compiler.h"
#include "platform/platform.h"
#include "render/view.h"
#include "world/world.h"

#include <string>

namespace world_checks {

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
inline std::string check_invariants() {
    auto fail = [](const std::string& what) { return what; };
    if (world.pixel_count < 0 || world.pixel_count > kMaxPixels) {
        return fail("pixel_count " + std::to_string(world.pixel_count));
    }
    if (world.object_count < 0 || world.object_count > kMaxObjects) {
        return fail("object_count " + std::to_string(world.object_count));
    }
    if (world.type_count < 0 || world.type_count > kMaxTypes) {
        return fail("type_count " + std::to_string(world.type_count));
    }
    if (world.model_count < 3 || world.model_count > kModels) {
        return fail("model_count " + std::to_string(world.model_count));
    }
    const FlightState& f = world.flight;
    int rotors[kMaxPixels] = {};
    for (int k = 0; k < world.object_count; ++k) {
        const int host = world.object_host[k];
        const int model = world.object_model[k];
        if (model < 0 || model >= world.model_count) {
            return fail("object " + std::to_string(k) + " has model " + std::to_string(model));
        }
        if (host < -1 || host >= world.pixel_count) {
            return fail("object " + std::to_string(k) + " rests on pixel " + std::to_string(host) +
                        " of " + std::to_string(world.pixel_count));
        }
        if (host >= 0 && model == 1) {
            ++rotors[host];
        }
    }
    for (int p = 0; p < world.pixel_count; ++p) {
        if (world.pixel_orbit_drive[p] != static_cast<uint8_t>(rotors[p])) {
            return fail("pixel " + std::to_string(p) + " has drive " +
                        std::to_string(world.pixel_orbit_drive[p]) + " but " +
                        std::to_string(rotors[p]) + " rotors");
        }
        if (world.type_count > 0 && world.pixel_type[p] >= world.type_count) {
            return fail("pixel " + std::to_string(p) + " has type " +
                        std::to_string(world.pixel_type[p]));
        }
    }
    if (view.pitch < 0 || view.pitch > 359) {
        return fail("pitch " + std::to_string(view.pitch));
    }
    if (view.yaw < 0 || view.yaw > 360 ||
        (view.yaw == 360 && !f.boarding && f.dock_progress == 0)) {
        return fail("yaw " + std::to_string(view.yaw));
    }
    // Docked, the horizontal counter follows the cockpit as 5 x (360 -
    // cockpit_asc), which is 1800 for a cockpit heading of 0; the wrap of the
    // next free or walking frame folds it.
    const int look_x_limit = f.dock_progress != 0 ? 1800 : 1799;
    if (mouse.look_x < 0 || mouse.look_x > look_x_limit || mouse.look_y < 0 ||
        mouse.look_y > 1799) {
        return fail("look counters " + std::to_string(mouse.look_x) + ", " +
                    std::to_string(mouse.look_y));
    }
    if (f.preview_type >= 0) {
        if (world.pixel_count <= 0) {
            return fail("a preview pixel without pixels");
        }
        if (world.pixel_type[world.pixel_count - 1] != static_cast<uint16_t>(f.preview_type)) {
            return fail("the preview pixel is not last");
        }
    }
    if (f.selected_model < -1 || f.selected_model >= world.model_count) {
        return fail("selected_model " + std::to_string(f.selected_model));
    }
    if (f.note_cursor < 0 || f.note_cursor > 511) {
        return fail("note_cursor " + std::to_string(f.note_cursor));
    }
    if (defs.cache_count > kCacheEntries) {
        return fail("cache_count " + std::to_string(defs.cache_count));
    }
    for (int e = 0; e < defs.cache_count; ++e) {
        if (defs.cache_length[e] >= kEntryElements) {
            return fail("cache entry " + std::to_string(e) + " holds " +
                        std::to_string(defs.cache_length[e]) + " elements");
        }
    }
    return "";
}

} // namespace world_checks
