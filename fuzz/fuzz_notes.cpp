// Any bytes as a note file and as a panorama file, shown: a pixel whose
// type has a panorama, with two note objects on it (one upright, one lying
// flat), seen with Scroll Lock on from within editing range, from several
// directions, while keys are typed into the upright note.
#include "fuzz_support.h"

#include "harness/scratch_dir.h"
#include "harness/universe.h"
#include "harness/world_checks.h"
#include "platform/keycodes.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"
#include "render/view.h"
#include "world/notes.h"
#include "world/object_drawing.h"
#include "world/world.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

static const char kDefinitions[] = "SEED = 7;\r\nAUTHOR = Fuzz;\r\n"
                                   "TYPE 0;\r\nDOCK, 0, -20, 0, 100, 100;\r\n"
                                   "ASSOCIATEDFILE, PANO;\r\nBOX, 0, 0, 0, 50, 10, 50;\r\n"
                                   "ENDPIXEL;\r\n"
                                   "MODEL 0;\r\nASSOCIATEDFILE, TEXT-V;\r\nTOTALMASS, 50;\r\n"
                                   "BOX, 0, 0, 0, 7, 6, 1;\r\nENDPIXEL;\r\n"
                                   "MODEL 1;\r\nASSOCIATEDFILE, TEXT-H;\r\nTOTALMASS, 50;\r\n"
                                   "BOX, 0, 0, 0, 7, 1, 6;\r\nENDPIXEL;\r\n";

static const std::set<std::string> kKeep = {"PIXELS.DEF"};

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::enter_work_dir("notes");
    fuzz_support::write_text("PIXELS.DEF", kDefinitions);
    return 0;
}

// The directions the scene is seen from, one per frame.
struct View {
    int16_t pitch, yaw;
};
static const View kViews[] = {{0, 0},     {0, 0},    {0, 45}, {1, 0}, {45, 123},
                              {300, 359}, {90, 200}, {0, 0},  {0, 0}, {0, 0}};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    harness::clear_current_directory(kKeep);
    const std::string input(reinterpret_cast<const char*>(data), size);
    fuzz_support::write_text("PANO.atm", input);
    fuzz_support::write_text(note_file_name(3), input);
    fuzz_support::write_text(note_file_name(4), input);
    if (!fuzz_support::start_universe(1, 2)) {
        std::fprintf(stderr, "the note universe did not start\n");
        std::abort();
    }
    // Two notes on the only pixel: upright at its centre, flat 30 units off.
    world.object_count = 2;
    world.pixel_orbit_drive[0] = 0;
    const double offsets[2][3] = {{0, -20, 0}, {30, -20, 0}};
    for (int k = 0; k < 2; ++k) {
        world.object_model[k] = static_cast<int16_t>(3 + k);
        world.object_host[k] = 0;
        world.object_dx[k] = offsets[k][0];
        world.object_dy[k] = offsets[k][1];
        world.object_dz[k] = offsets[k][2];
        world.object_y[k] = 0;
    }
    set_keyboard_flags(keyboard_flags() | kScrollLock);
    // Typing into the upright note: letters, a line end, a backspace, the
    // cursor keys and a character the editor does not store.
    const int first = scripted::frames_presented();
    scripted::keys_at_frame(first + 2, "q");
    scripted::key_at_frame(first + 3, 13);
    scripted::key_at_frame(first + 4, 0, kScanRight);
    scripted::key_at_frame(first + 5, '~');
    scripted::key_at_frame(first + 6, 8);
    scripted::key_at_frame(first + 7, 0, kScanDown);
    scripted::key_at_frame(first + 8, 'z');
    for (const View& v : kViews) {
        world.flight.velocity_x = world.flight.velocity_y = world.flight.velocity_z = 0;
        set_viewer_position(world.pixel_x[0], world.pixel_y[0] - 20, world.pixel_z[0] - 10);
        set_viewer_angles(v.pitch, v.yaw);
        mouse.look_x = static_cast<int16_t>(5 * v.yaw);
        mouse.look_y = static_cast<int16_t>(5 * v.pitch);
        if (harness::run_frames(1).ended()) {
            return 0;
        }
        fuzz_support::require(harness::check_invariants(), "showing the notes");
    }
    // A note is either left as it was or its 512 bytes rewritten whole,
    // with every byte of a longer file beyond them kept.
    const size_t note_bytes = static_cast<size_t>(kNoteBytes);
    for (int16_t m = 3; m <= 4; ++m) {
        const std::string now = harness::read_file(note_file_name(m));
        const bool rewritten =
            input.size() <= note_bytes
                ? now.size() == note_bytes
                : now.size() == input.size() && now.compare(note_bytes, std::string::npos, input,
                                                            note_bytes, std::string::npos) == 0;
        if (now != input && !rewritten) {
            std::fprintf(stderr, "%s is %zu bytes\n", note_file_name(m).c_str(), now.size());
            std::abort();
        }
    }
    return 0;
}
