// Any stream of keys, mouse motion, buttons and shift and lock states fed to
// the main loop of the sample universe for up to a few hundred frames,
// starting at rest in front of one of its pixels.
//
// Input layout: byte 0 picks the pixel; then two bytes per event. The first
// byte's low three bits are the frames to wait before the event, its upper
// five bits the kind; the second byte is the value.
#include "fuzz_support.h"

#include "deflang/compiler.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"
#include "render/view.h"
#include "world/world.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

static std::set<std::string> universe_files;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::enter_work_dir("input");
    universe_files = fuzz_support::copy_universe();
    return 0;
}

// Keys that mean something to the program; extended keys as 0 and a scan.
struct Key {
    uint8_t character, scan;
};
static const Key kKeys[] = {
    {0, 59},  {0, 60},  {0, 61},  {0, 62},   {0, 63},  {0, 64},  // F1..F6
    {0, 72},  {0, 80},  {0, 75},  {0, 77},                       // arrows
    {0, 73},  {0, 81},  {0, 141}, {0, 145},                      // PgUp, PgDn, Ctrl+Up/Down
    {'e', 0}, {'x', 0}, {'i', 0}, {'\t', 0}, {'m', 0},           // switches
    {'A', 0}, {'B', 0}, {'a', 0}, {'*', 0},  {'/', 0}, {'.', 0}, // situation letters
    {'0', 0}, {'5', 0}, {'9', 0},                                // digits
    {8, 0},   {13, 0},  {' ', 0}, {'q', 0},  {'~', 0},           // note editing
};
constexpr int kKeyCount = sizeof kKeys / sizeof kKeys[0];
constexpr int kMaxFrames = 300;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::clear_work_dir(universe_files);
    if (size == 0) {
        return 0;
    }
    if (!fuzz_support::start_universe(60, 150)) {
        std::fprintf(stderr, "the sample universe did not start\n");
        std::abort();
    }
    // At rest, level, 300 units before the docking point of the chosen pixel.
    const int p = data[0] % world.pixel_count;
    const int t = world.pixel_type[p];
    view.x = world.pixel_x[p] + defs.dock_x[t];
    view.y = world.pixel_y[p] + defs.dock_y[t] - 116;
    view.z = world.pixel_z[p] + defs.dock_z[t] - 300;
    view.pitch = 0;
    view.yaw = 0;
    mouse.look_x = mouse.look_y = 0;

    int frame = scripted::frames_presented();
    const int first = frame;
    for (size_t i = 1; i + 1 < size && frame - first < kMaxFrames; i += 2) {
        const uint8_t head = data[i];
        const uint8_t value = data[i + 1];
        frame += head & 7;
        const int kind = head >> 3;
        if (kind < 14) {
            const Key& key = kKeys[value % kKeyCount];
            scripted::key_at_frame(frame, key.character, key.scan);
        } else if (kind < 18) {
            scripted::mouse_at_frame(frame, static_cast<int8_t>(value),
                                     static_cast<int8_t>(value * 7));
        } else if (kind < 22) {
            scripted::buttons_at_frame(frame, value & 7);
        } else if (kind < 26) {
            // Shift keys, Scroll Lock and Caps Lock.
            const uint8_t bits = kRightShift | kLeftShift | kScrollLock | kCapsLock;
            scripted::flags_at_frame(frame, value & bits, ~value & bits);
        } else if (kind < 31) {
            scripted::key_at_frame(frame, value, value == 0 ? data[i] : 0);
        } else {
            scripted::mouse_at_frame(frame, static_cast<int8_t>(value) * 300, -value * 300);
        }
    }
    const int frames = frame - first + 10 < kMaxFrames ? frame - first + 10 : kMaxFrames;
    for (int n = 0; n < frames; ++n) {
        if (!fuzz_support::run_frames(1)) {
            break;
        }
        fuzz_support::require(fuzz_support::check_invariants(), "after a frame");
    }
    return 0;
}
