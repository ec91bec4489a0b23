// The short flights of tests/data/recordings: how each starts, the inputs
// it is flown with on the scripted platform, and what it must have done by
// its end. Shared by the recording tests and tests/make_recordings.cpp,
// which records them.
#pragma once

#include "app/program/main_loop.h"
#include "app/program/program.h"
#include "app/program/startup.h"
#include "base/exit.h"
#include "deflang/compiler.h"
#include "platform/keycodes.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"
#include "platform/session.h"
#include "render/view.h"
#include "world/situation.h"
#include "world/world.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace flights {

// Words of the new universes the flights start in or from.
inline std::vector<std::string> universe_words() {
    return {"40", "pixels", "60", "objects"};
}

// Starts a new universe of universe_words() on the scripted platform, past
// the title and the fade, with one frame flown.
inline void start_universe_directly() {
    scripted::reset();
    scripted::set_frame_limit(0);
    reset_session();
    reset_program_state();
    scripted::key_at_frame(1, ' ');
    run_startup(universe_words());
    enter_main_loop();
    run_frame();
}

inline std::string read_whole(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A keystroke a frame from `frame` on, one per character.
inline void type_text(int frame, const std::string& text) {
    for (char c : text) {
        scripted::key_at_frame(frame++, static_cast<uint8_t>(c));
    }
}

// --- Start situations -----------------------------------------------------

// The craft above the deck of HARBOUR 0, close enough to dock, not docked.
inline void harbour_start() {
    start_universe_directly();
    const int t = world.pixel_type[0];
    world.viewer.pitch = 0;
    world.viewer.yaw = 0;
    world.viewer.x = world.pixel_x[0] + defs.dock_x[t];
    world.viewer.y = world.pixel_y[0] + defs.dock_y[t] - 76;
    world.viewer.z = world.pixel_z[0] + defs.dock_z[t] - 80;
    for (int i = 0; i < 4; ++i) {
        run_frame();
    }
    save_situation('H');
}

// Starts a new universe and moves the craft into the origin zone, 5000
// units south of the centre, level and looking north.
inline void start_in_origin_zone() {
    start_universe_directly();
    world.viewer.x = 0;
    world.viewer.y = 0;
    world.viewer.z = -5000;
    run_frame();
}

// A NOTE BOARD's start: in the origin zone, where the catalogue works.
inline void note_start() {
    start_in_origin_zone();
    save_situation('N');
}

// A bomb from the catalogue in the hands, 800 units in front of pixel 3.
inline void bomb_start() {
    start_in_origin_zone();
    const int now = scripted::frames_presented();
    scripted::key_at_frame(now + 1, 0, kScanPageUp);
    scripted::key_at_frame(now + 3, '4');
    for (int i = 0; i < 5; ++i) {
        run_frame();
    }
    world.viewer.pitch = 0;
    world.viewer.yaw = 0;
    world.viewer.x = world.pixel_x[3];
    world.viewer.y = world.pixel_y[3] - 60;
    world.viewer.z = world.pixel_z[3] - 800;
    for (int i = 0; i < 3; ++i) {
        run_frame();
    }
    save_situation('B');
}

// --- The flights ----------------------------------------------------------

// Into the origin zone at full thrust, then coasting through it: the
// catalogue (PgUp, a digit, a digit with Caps Lock), mouse look, the arrows,
// ORIG and LEAD.
inline void origin_inputs() {
    scripted::key_at_frame(2, ' ');
    for (int f = 6; f < 14; ++f) {
        scripted::key_at_frame(f, 0, kScanCtrlUp);
    }
    scripted::key_at_frame(62, 0, kScanCtrlDown);
    scripted::key_at_frame(90, 0, kScanPageUp);
    scripted::key_at_frame(95, '3');
    scripted::flags_at_frame(100, kCapsLock, 0);
    scripted::key_at_frame(101, '5');
    scripted::flags_at_frame(105, 0, kCapsLock);
    scripted::mouse_at_frame(110, 40, -10);
    scripted::mouse_at_frame(115, -25, 5);
    scripted::key_at_frame(120, 'm');
    scripted::key_at_frame(125, 0, kScanLeft);
    scripted::key_at_frame(126, 0, kScanUp);
    scripted::key_at_frame(130, 0, kScanF5);
    scripted::key_at_frame(150, 0, kScanF2);
    scripted::key_at_frame(175, kKeyEscape);
}

// Docks on HARBOUR 0, climbs out, walks and turns on the deck.
inline void harbour_inputs() {
    scripted::key_at_frame(5, 0, kScanF4);
    scripted::key_at_frame(75, 0, kScanF3);
    scripted::key_at_frame(85, 0, kScanCtrlUp);
    scripted::key_at_frame(87, 0, kScanCtrlUp);
    scripted::key_at_frame(89, 0, kScanCtrlUp);
    scripted::mouse_at_frame(95, 60, 0);
    scripted::key_at_frame(100, 0, kScanCtrlUp);
    scripted::key_at_frame(102, 0, kScanCtrlUp);
    scripted::key_at_frame(120, 0, kScanCtrlDown);
    scripted::key_at_frame(140, kKeyEscape);
}

// Throws the bomb at pixel 3, which goes up in its burst.
inline void bomb_inputs() {
    scripted::flags_at_frame(5, kCapsLock, 0);
    scripted::key_at_frame(6, 0, kScanPageDown);
    scripted::flags_at_frame(8, 0, kCapsLock);
    scripted::key_at_frame(190, kKeyEscape);
}

// Takes a NOTE BOARD from the catalogue and writes on it with Scroll Lock on.
inline void note_inputs() {
    scripted::key_at_frame(3, 0, kScanPageUp);
    scripted::key_at_frame(5, '3');
    scripted::flags_at_frame(10, kScrollLock, 0);
    type_text(15, "HELLO");
    scripted::key_at_frame(21, kKeyEnter);
    type_text(22, "QRF");
    scripted::key_at_frame(60, kKeyEscape);
}

// Saves the situation, turns away, restores it and takes a snapshot.
inline void save_restore_inputs() {
    scripted::key_at_frame(2, ' ');
    scripted::key_at_frame(10, 0, kScanCtrlUp);
    scripted::key_at_frame(12, 0, kScanCtrlUp);
    scripted::flags_at_frame(20, kLeftShift, 0);
    scripted::key_at_frame(21, 'A');
    scripted::flags_at_frame(22, 0, kLeftShift);
    scripted::key_at_frame(30, 'm');
    scripted::key_at_frame(32, 0, kScanLeft);
    scripted::key_at_frame(34, 0, kScanLeft);
    scripted::flags_at_frame(60, kRightShift, 0);
    scripted::key_at_frame(61, 'A');
    scripted::flags_at_frame(62, 0, kRightShift);
    scripted::key_at_frame(80, 0, kScanF6);
    scripted::key_at_frame(100, kKeyEscape);
}

struct Flight {
    const char* name;
    std::vector<std::string> words;
    void (*build_start)(); // nullptr: a new universe; else leaves a situation
    void (*inputs)();
    // What the flight must have done, judged after its run in the
    // directory it ran in: "" or what is missing.
    std::string (*check)();
};

inline std::string origin_check() {
    if (world.flight.selected_model != 10 || !(measures.origin_distance < kOriginZoneRadius)) {
        return "not in the origin zone with model 10 from the catalogue in the hands";
    }
    return "";
}

inline std::string harbour_check() {
    if (world.flight.walking == 0) {
        return "not walking on the deck at the end";
    }
    return "";
}

inline std::string bomb_check() {
    if (world.pixel_count != 39) {
        return "pixel 3 was not destroyed (" + std::to_string(world.pixel_count) + " pixels)";
    }
    return "";
}

inline std::string note_check() {
    const std::string note = read_whole("TEXT-003.FIX");
    if (note.compare(0, 5, "HELLO") != 0 || note.compare(32, 3, "QRF") != 0) {
        return "the note does not say HELLO / QRF";
    }
    return "";
}

inline std::string save_restore_check() {
    if (read_whole("QUORVELT.AIT").size() != static_cast<size_t>(situation_file_length(40, 60)) ||
        read_whole("SNAP.BMP").empty()) {
        return "no saved situation A or no snapshot";
    }
    return "";
}

inline const std::vector<Flight>& all() {
    static const std::vector<Flight> kFlights = {
        {"origin", universe_words(), nullptr, origin_inputs, origin_check},
        {"harbour", {"H"}, harbour_start, harbour_inputs, harbour_check},
        {"bomb", {"B"}, bomb_start, bomb_inputs, bomb_check},
        {"note", {"N"}, note_start, note_inputs, note_check},
        {"save_restore", universe_words(), nullptr, save_restore_inputs, save_restore_check},
    };
    return kFlights;
}

} // namespace flights
