// Shared set-up for the benchmarks on top of the harness: the busiest
// scene and a generated large PIXELS.DEF. Header only, so that every
// bench/*.cpp stays one executable.
#pragma once

#include "harness/frame_image.h"
#include "harness/scratch_dir.h"
#include "harness/universe.h"

#include "app/program/main_loop.h"
#include "app/program/program.h"
#include "base/exit.h"
#include "deflang/close_cache.h"
#include "deflang/compiler.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"
#include "render/view.h"
#include "world/notes.h"
#include "world/object_drawing.h"
#include "world/objects.h"
#include "world/world.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

// Frames of a scene run before it is timed or recorded, so that the close
// cache is built and every file the frame reads is in the system's cache.
// The same in every benchmark, so that they all see the same frames.
constexpr int kWarmUpFrames = 5;

// The scratch directory, the sample universe and the frame hash of the
// harness, under the names the benchmarks use.
using harness::fnv1a;
using harness::hex64;
using ScratchDir = harness::ScratchDir;

inline void copy_sample_universe() {
    harness::copy_universe();
}

inline void write_text_file(const std::string& name, const std::string& text) {
    if (!harness::write_file(name, text)) {
        throw std::runtime_error("can't write " + name);
    }
}

// Runs one frame; a program end is an error of the benchmark's scene.
inline void frame_or_throw() {
    const harness::FrameEnd end = harness::run_frames(1);
    if (end.exit_code >= 0) {
        throw std::runtime_error(end.what(std::string::npos));
    }
}

// Starts a new universe of the definitions in the current directory on the
// scripted platform: the title ends at once, the fade after one dark pass.
// Stops before the first frame. No frame limit. An end of the program in
// start-up goes on as its ProgramExit.
inline void start_new_universe(int pixels, int objects) {
    harness::StartOptions options;
    // A file with the most sections there may be (250 types, 400 models)
    // pauses for a key after each count; the last key ends the title.
    options.title_keys = "   ";
    options.title_keys_frame = 0;
    const int code = harness::start_new_universe(pixels, objects, options);
    if (code >= 0) {
        throw ProgramExit{code};
    }
}

// The sample universe's types and models that the busiest scene uses.
constexpr int kHarbourType = 0;   // the richest pixel type: every kernel kind
constexpr int kHaloType = 1;      // a ring with the nebula panorama
constexpr int kTextNoteModel = 6; // ASSOCIATEDFILE TEXT-V: an upright note

// The frame with everything on at once, in the sample universe (120 pixels,
// 300 objects): the viewer at rest inside the origin zone (burst, palette
// tint, the preview pixel ahead), docked-range close to a HALO pixel (the
// nearest: its panorama is the backdrop) and looking at a HARBOUR pixel
// carrying many objects of several models; an upright text note with text
// in it just ahead (Scroll Lock on); cockpit, display and targeting marks.
// The scene stays the same from frame to frame apart from the burst.
inline void set_up_busiest_scene() {
    copy_sample_universe();
    start_new_universe(120, 300);

    FlightState& f = world.flight;
    f.velocity_x = f.velocity_y = f.velocity_z = 0;
    f.thrust = 0;
    f.pitch_rate = f.yaw_rate = 0;
    f.mouse_look = 0;
    set_viewer_angles(0, 0);
    set_viewer_position(0, -40, -250);

    // Everything else well away, so that the close set is exactly this
    // scene's.
    const int harbour = kHarbourType; // pixel i has type i % type_count
    const int halo = kHaloType;
    for (int p = 0; p < world.pixel_count; ++p) {
        if (p == harbour || p == halo) {
            continue;
        }
        const double x = world.pixel_x[p], y = world.pixel_y[p], z = world.pixel_z[p];
        if (x * x + y * y + z * z < 60000.0 * 60000.0) {
            world.pixel_x[p] += 120000.0;
        }
    }
    world.pixel_x[halo] = 0;
    world.pixel_y[halo] = 0;
    world.pixel_z[halo] = -250;
    world.pixel_orbit_drive[halo] = 0;
    world.pixel_x[harbour] = 0;
    world.pixel_y[harbour] = 120;
    world.pixel_z[harbour] = 200;
    world.pixel_orbit_drive[harbour] = 0;

    // Nothing rests on the two pixels but the scene's objects, and nothing
    // flies free near the viewer.
    for (int i = 0; i < world.object_count; ++i) {
        if (world.object_host[i] == harbour || world.object_host[i] == halo) {
            world.object_host[i] = 100;
        }
        if (world.object_host[i] < 0) {
            world.object_x[i] += 120000.0;
        }
    }
    // The note, 45 units ahead of the eye: drawn in full but out of the
    // editor's reach.
    int next = 0;
    world.object_host[next] = static_cast<int16_t>(halo);
    world.object_model[next] = kTextNoteModel;
    world.object_dx[next] = 0;
    world.object_dy[next] = 0;
    world.object_dz[next] = 45;
    ++next;
    // Forty objects of eight models (no copying models 0 and 2) on a grid
    // on the harbour deck.
    static const int16_t kModelsOnDeck[] = {1, 3, 4, 9, 10, 12, 14, 19};
    for (int k = 0; k < 40; ++k, ++next) {
        world.object_host[next] = static_cast<int16_t>(harbour);
        world.object_model[next] = kModelsOnDeck[k % 8];
        world.object_dx[next] = -160 + 80 * (k % 5);
        world.object_dy[next] = 0;
        world.object_dz[next] = -160 + 45 * (k / 5);
    }

    std::string note;
    static const char* kLines[] = {"THE QUORVELT REACH", "HARBOUR LOG, DAY 12", "CARGO: 40 CRATES",
                                   "HALO RING ABOVE", "ALL SYSTEMS GO"};
    for (int l = 0; l < kNoteLines; ++l) {
        std::string line = kLines[l % 5];
        line.resize(kNoteColumns, ' ');
        note += line;
    }
    write_text_file(note_file_name(kTextNoteModel), note);
    set_keyboard_flags(keyboard_flags() | kScrollLock);
}

// --------------------------------------------------------------------------
// A generated PIXELS.DEF: 250 pixel types and 400 object models, about
// 150 KB, with notes between the sections as world writers leave them.
// --------------------------------------------------------------------------

inline std::string generated_definitions() {
    uint32_t state = 12345;
    auto rnd = [&state](int n) {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 16) % static_cast<uint32_t>(n));
    };
    std::ostringstream out;
    out << "SEED = 4711;\r\nAUTHOR = The_Bench_Generator;\r\n\r\n";
    auto body = [&](bool model) {
        const int s = model ? 1 : 10; // models are small
        out << "DOCK, 0, 0, 0, " << (model ? 4 : 150 + rnd(50)) << ", "
            << (model ? 4 : 150 + rnd(50)) << ";\r\n";
        if (model || rnd(4) == 0) {
            out << "TOTALMASS, " << (model ? 40 + rnd(40) : 5000 + 1000 * rnd(20)) << ";\r\n";
        }
        if (!model) {
            out << "RECTANGLE, 0, 0, 0, 100, 100, 1;\r\n";
            out << "BOX, " << rnd(5) * s << ", -30, " << rnd(5) * s << ", 30, 30, 30;\r\n";
        }
        out << "DETAIL;\r\n";
        for (int i = 0; i < (model ? 1 : 1 + rnd(2)); ++i) {
            out << "LINE, " << rnd(20) * s - 10 * s << ", -" << rnd(10) * s << ", "
                << rnd(20) * s - 10 * s << ", " << rnd(20) * s - 10 * s << ", -" << rnd(10) * s
                << ", " << rnd(20) * s - 10 * s << ";\r\n";
        }
        if (!model) {
            out << "COLLISION, " << rnd(5) * s << ", -30, " << rnd(5) * s << ", 30, 30, 30;\r\n";
        }
        out << "DETAIL;\r\n";
        switch (rnd(4)) {
        case 0:
            out << "ELLIPSE, 0, -1, 0, " << 6 * s << ", " << 6 * s << ", 1, 20;\r\n";
            break;
        case 1:
            out << "SPHERE, 0, -" << 4 * s << ", 0, " << 3 * s << ", 30, 30;\r\n";
            break;
        case 2:
            out << "GRID, 0, 0, 0, " << 2 * s << ", " << 2 * s << ", 6, 1;\r\n";
            break;
        default:
            out << "DONUT, 0, -" << 2 * s << ", 0, " << 5 * s << ", " << s << ", 1, 30;\r\n";
            break;
        }
        if (!model) {
            out << "TEXT, -40, -60, 0, 3, 3, 0, 0, UNIT_%d;\r\n";
        }
        if (!model) {
            out << "DETAIL;\r\nDOT, 80, -1, 80;\r\n";
        }
        out << "DETAIL;\r\nENDPIXEL;\r\n\r\n";
    };
    // Notes between the sections, as world writers leave them.
    auto note = [&](const char* what, int n) {
        if (n % 10 == 0) {
            out << "--------------------------------------------------------------------\r\n"
                << " " << what << "s from " << n << " on: lines, boxes, curves, solids.\r\n"
                << "--------------------------------------------------------------------\r\n";
        }
    };
    for (int t = 0; t < 250; ++t) {
        note("pixel type", t);
        out << "TYPE " << t << ";\r\n";
        body(false);
    }
    for (int m = 0; m < 400; ++m) {
        note("object model", m);
        out << "MODEL " << m << ";\r\n";
        body(true);
    }
    return out.str();
}

// The counts the start-up benchmark starts the generated file with.
constexpr int kGeneratedPixels = 500;
constexpr int kGeneratedObjects = 500;

} // namespace bench
