// Any stream of keys, mouse motion, buttons and shift and lock states fed to
// the main loop of the sample universe for up to a few hundred frames,
// starting at rest in front of one of its pixels.
//
// Input layout: byte 0 picks the pixel; then two bytes per event. The first
// byte's low three bits are the frames to wait before the event, its upper
// five bits the kind; the second byte is the value.
#include "fuzz_support.h"

#include "harness/scratch_dir.h"
#include "harness/universe.h"
#include "harness/world_checks.h"
#include "platform/keycodes.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"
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
    universe_files = harness::copy_universe();
    return 0;
}

// Keys that mean something to the program; extended keys as 0 and a scan.
// F1..F6, the arrows, PgUp, PgDn, Ctrl+Up and Ctrl+Down (indices 0 to 13),
// then the switches, situation letters, digits and note editing keys.
struct Key {
    uint8_t character, scan;
};
static const Key kKeys[] = {
    {0, kScanF1},     {0, kScanF2},       {0, kScanF3},     {0, kScanF4},       {0, kScanF5},
    {0, kScanF6},     {0, kScanUp},       {0, kScanDown},   {0, kScanLeft},     {0, kScanRight},
    {0, kScanPageUp}, {0, kScanPageDown}, {0, kScanCtrlUp}, {0, kScanCtrlDown}, {'e', 0},
    {'x', 0},         {'i', 0},           {kKeyTab, 0},     {'m', 0},           {'A', 0},
    {'B', 0},         {'a', 0},           {'*', 0},         {'/', 0},           {'.', 0},
    {'0', 0},         {'5', 0},           {'9', 0},         {kKeyBackspace, 0}, {kKeyEnter, 0},
    {' ', 0},         {'q', 0},           {'~', 0}};
constexpr int kKeyCount = sizeof kKeys / sizeof kKeys[0];
constexpr int kMaxFrames = 300;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    harness::clear_current_directory(universe_files);
    if (size == 0) {
        return 0;
    }
    if (!fuzz_support::start_universe(60, 150)) {
        std::fprintf(stderr, "the sample universe did not start\n");
        std::abort();
    }
    // At rest, level, 300 units before the docking point of the chosen pixel.
    harness::rest_before_docking_point(data[0] % world.pixel_count);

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
        if (harness::run_frames(1).ended()) {
            break;
        }
        fuzz_support::require(harness::check_invariants(), "after a frame");
    }
    return 0;
}
