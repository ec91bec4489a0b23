/*
 * Tests the shared world, view, mouse and definition tables, and the files in the current
 * directory, and answers in text. Both checks stop at the first fault they meet and return it in
 * words, or return an empty string. The state description judges nothing: it prints the values as
 * they are, so it can also be used for a report on a world that has just failed a check.
 */
#include "harness/world_checks.h"

#include "deflang/compiler.h"
#include "platform/platform.h"
#include "render/snapshot.h"
#include "render/view.h"
#include "world/notes.h"
#include "world/situation.h"
#include "world/world.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace harness {

std::string check_invariants() {
    // The counts are tested first because the loops below use them as bounds for fixed-size
    // tables: a pixel_count above kMaxPixels would read past the end of rotors.
    if (world.pixel_count < 0 || world.pixel_count > kMaxPixels) {
        return "pixel_count " + std::to_string(world.pixel_count);
    }
    if (world.object_count < 0 || world.object_count > kMaxObjects) {
        return "object_count " + std::to_string(world.object_count);
    }
    if (world.type_count < 0 || world.type_count > kMaxTypes) {
        return "type_count " + std::to_string(world.type_count);
    }
    if (world.model_count < 3 || world.model_count > kModels) {
        return "model_count " + std::to_string(world.model_count);
    }
    const FlightState& f = world.flight;
    // Rotors are counted afresh from the object table, then compared with the drive stored for
    // each pixel, so a pick-up or drop that updates only one of the two shows up.
    int rotors[kMaxPixels] = {};
    for (int k = 0; k < world.object_count; ++k) {
        const int host = world.object_host[k];
        const int model = world.object_model[k];
        if (model < 0 || model >= world.model_count) {
            return "object " + std::to_string(k) + " has model " + std::to_string(model);
        }
        // A host of -1 is valid and means no pixel. This test has to precede the count below,
        // which uses host as an index.
        if (host < -1 || host >= world.pixel_count) {
            return "object " + std::to_string(k) + " rests on pixel " + std::to_string(host) +
                   " of " + std::to_string(world.pixel_count);
        }
        if (host >= 0 && model == 1) {
            ++rotors[host];
        }
    }
    for (int p = 0; p < world.pixel_count; ++p) {
        // The count is cut to 8 bits before the comparison, so 258 rotors agree with a drive of 2.
        if (world.pixel_orbit_drive[p] != static_cast<uint8_t>(rotors[p])) {
            return "pixel " + std::to_string(p) + " has drive " +
                   std::to_string(world.pixel_orbit_drive[p]) + " but " +
                   std::to_string(rotors[p]) + " rotors";
        }
        // With no types defined there is nothing to compare with, and the type numbers go
        // untested.
        if (world.type_count > 0 && world.pixel_type[p] >= world.type_count) {
            return "pixel " + std::to_string(p) + " has type " +
                   std::to_string(world.pixel_type[p]);
        }
    }
    if (world.viewer.pitch < 0 || world.viewer.pitch > 359) {
        return "pitch " + std::to_string(world.viewer.pitch);
    }
    // A yaw of 360 passes only while boarding is set or dock_progress is not 0; in plain flight or
    // walking 359 is the last good value.
    if (world.viewer.yaw < 0 || world.viewer.yaw > 360 ||
        (world.viewer.yaw == 360 && !f.boarding && f.dock_progress == 0)) {
        return "yaw " + std::to_string(world.viewer.yaw);
    }
    // Docked, the horizontal counter follows the cockpit as 5 x (360 -
    // cockpit_asc), which is kLookWrap for a cockpit heading of 0; the wrap
    // of the next free or walking frame folds it.
    const int look_x_limit = f.dock_progress != 0 ? kLookWrap : kLookWrap - 1;
    // Docked, a look_x of 1800 passes and 1801 fails; with dock_progress at 0 the last good value
    // is 1799. look_y gets no such allowance.
    if (mouse.look_x < 0 || mouse.look_x > look_x_limit || mouse.look_y < 0 ||
        mouse.look_y > kLookWrap - 1) {
        return "look counters " + std::to_string(mouse.look_x) + ", " +
               std::to_string(mouse.look_y);
    }
    // A negative preview_type means no preview. The pixel count is tested before the type, since
    // with no pixels the last index would be -1.
    if (f.preview_type >= 0) {
        if (world.pixel_count <= 0) {
            return "a preview pixel without pixels";
        }
        if (world.pixel_type[world.pixel_count - 1] != static_cast<uint16_t>(f.preview_type)) {
            return "the preview pixel is not last";
        }
    }
    // -1 passes as no selection; other values must be models in use.
    if (f.selected_model < -1 || f.selected_model >= world.model_count) {
        return "selected_model " + std::to_string(f.selected_model);
    }
    if (f.note_cursor < 0 || f.note_cursor >= kNoteBytes) {
        return "note_cursor " + std::to_string(f.note_cursor);
    }
    if (defs.cache_count > kCacheEntries) {
        return "cache_count " + std::to_string(defs.cache_count);
    }
    // The count was bounded just above, so e stays within the cache tables. A length equal to
    // kEntryElements already fails.
    for (int e = 0; e < defs.cache_count; ++e) {
        if (defs.cache_length[e] >= kEntryElements) {
            return "cache entry " + std::to_string(e) + " holds " +
                   std::to_string(defs.cache_length[e]) + " elements";
        }
    }
    return "";
}

// The length is compared first, because for a name shorter than the tail the unsigned subtraction
// would wrap and compare would throw.
static bool ends_with(const std::string& name, const char* tail) {
    const std::string t = tail;
    return name.size() >= t.size() && name.compare(name.size() - t.size(), t.size(), t) == 0;
}

std::string check_saved_files() {
    namespace fs = std::filesystem;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(".", error)) {
        const std::string name = entry.path().filename().string();
        // Anything but a regular file counts as 0 bytes, so a directory named SNAP.BMP fails the
        // size test instead of passing by its name.
        const auto size = entry.is_regular_file() ? entry.file_size(error) : 0;
        // The universe's own files.
        if (name == "PIXELS.DEF" || name == "ATTRACT.QRF" ||
            (name.size() > 4 && ends_with(name, ".atm"))) {
            continue;
        }
        // A situation's name is QUORVELT. followed by its letter and IT: in QUORVELT.RIT the
        // letter R is at index 9 and IT at 10 and 11.
        if (name.size() == 12 && name.rfind("QUORVELT.", 0) == 0 &&
            name.compare(10, 2, "IT") == 0) {
            const std::string reason = check_situation_file(name[9]);
            if (!reason.empty()) {
                return name + " is refused: " + reason;
            }
        } else if (name.rfind("TEXT-", 0) == 0 && name.size() == 12) {
            if (size != static_cast<uintmax_t>(kNoteBytes)) {
                return name + " has " + std::to_string(size) + " bytes";
            }
        } else if (name == "SNAP.BMP") {
            if (size != kSnapshotBytes) {
                return name + " has " + std::to_string(size) + " bytes";
            }
        } else {
            // The list of names is closed, so a temporary file left behind by a save ends here.
            return "an unexpected file " + name;
        }
    }
    return "";
}

std::string describe_state() {
    const FlightState& f = world.flight;
    // snprintf cuts the text at the buffer's size, so huge values shorten the report but cannot
    // overrun it.
    char text[600];
    std::snprintf(text, sizeof text,
                  "state: pixels %d objects %d view (%.1f, %.1f, %.1f) pitch %d yaw %d look %d %d\n"
                  "       dock_progress %.2f undocking %d walking %d boarding %d turns %d %d %d\n"
                  "       cockpit_asc %d cockpit_dec %d selected_model %d mouse_look %d\n"
                  "       speed %.2f placement_flight %d bomb_countdown %d preview_type %d\n",
                  world.pixel_count, world.object_count, world.viewer.x, world.viewer.y,
                  world.viewer.z, world.viewer.pitch, world.viewer.yaw, mouse.look_x, mouse.look_y,
                  f.dock_progress, f.undocking, f.walking, f.boarding, f.spin_turn, f.lead_turn,
                  f.origin_turn, f.cockpit_asc, f.cockpit_dec, f.selected_model, f.mouse_look,
                  measures.speed, f.placement_flight, f.bomb_countdown, f.preview_type);
    std::string state = text;
    state += "       close cache:";
    // The second bound matters when the report follows a bad cache_count: the loop still stays
    // within the table.
    for (int e = 0; e < defs.cache_count && e < kCacheEntries; ++e) {
        const int slot = defs.cache_slot[e];
        // Types and models share one slot numbering: slots below kMaxTypes are types, the others
        // are numbered from kFirstModelSlot.
        state += slot < kMaxTypes ? " type " + std::to_string(slot)
                                  : " model " + std::to_string(slot - kFirstModelSlot);
    }
    return state + "\n";
}

} // namespace harness
