// The definition viewer. The definition is compiled by the program's
// compiler, with the recording definition handler, into one of two cache entries, the other
// holding the last good one, so that a file that stops compiling leaves the
// drawing as it was; the file is read again whenever its watch
// (platform/file_watch.h) says it changed.
#include "app/writers/view_command.h"

#include "app/writers/check_command.h"
#include "app/writers/definition_reload.h"
#include "app/program/program.h"
#include "app/writers/sheet_command.h"
#include "base/exit.h"
#include "deflang/compiler.h"
#include "deflang/definition_problems.h"
#include "deflang/reader.h"
#include "deflang/interpreter.h"
#include "platform/file_watch.h"
#include "platform/keycodes.h"
#include "platform/platform.h"
#include "render/glow.h"
#include "render/view.h"
#include "world/backdrop.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double kFirstDistance = 600;
constexpr double kNearest = 5;
constexpr double kFarthest = 100000;
constexpr double kZoomFactor = 1.25;
constexpr int kTurnStep = 5; // degrees a keystroke
constexpr int kHighestElevation = 85;
constexpr uint8_t kReadoutColour = 40;
constexpr uint8_t kErrorColour = 40;
constexpr int kTextChars = 38;

struct Viewer {
    std::string path;
    int slot = 0;
    double distance = kFirstDistance;
    int yaw = 0;                    // around the definition, degrees
    int elevation = 20;             // above it, degrees
    int entry = -1;                 // the cache entry of the last good compile, -1: none
    std::vector<std::string> error; // lines of the message shown, empty when none
};

// Compiles the definition from the file into the entry not in use. On
// success that entry is drawn from now on; otherwise the old one stays and
// the message is check's.
void reload(Viewer& v) {
    // The tables as the last good compile left them (large: not on the stack).
    static DefinitionTables good;
    good = defs;
    set_definition_handler(recording_definition_handler());
    reader.path = v.path;
    const bool is_type = v.slot <= 249;
    const int sections =
        count_definition_sections(is_type ? "TYPE" : "MODEL", is_type ? kMaxTypes : kSlots - 250);
    const int number = is_type ? v.slot : v.slot - 250;
    const int target = v.entry == 0 ? 1 : 0;
    if (number < sections && recompile_definition(static_cast<int16_t>(v.slot), target, good)) {
        v.entry = target;
        v.error.clear();
    } else {
        const DefinitionProblemText p =
            definition_problem(check_definition_file_aside(v.path), v.slot);
        v.error = text_lines(p.line > 0 ? std::to_string(p.line) + ":" + std::to_string(p.column) +
                                              ": " + p.message
                                        : p.message,
                             kTextChars);
        defs = good;
    }
    defs.cache_count = 2;
}

void place_camera(const Viewer& v) {
    const double yaw = v.yaw * 3.14159265358979 / 180.0;
    const double up = v.elevation * 3.14159265358979 / 180.0;
    // The camera looks along (-sin yaw cos pitch, sin pitch, cos yaw cos
    // pitch), y down: it stands opposite that from the origin.
    view.camera =
        camera_basis(v.distance * std::sin(yaw) * std::cos(up), -v.distance * std::sin(up),
                     -v.distance * std::cos(yaw) * std::cos(up), static_cast<int16_t>(v.elevation),
                     static_cast<int16_t>((360 - v.yaw % 360) % 360), 0);
    view.near_distance = 1;
    view.blast_countdown = 0;
    view.draw_origin[0] = view.draw_origin[1] = view.draw_origin[2] = 0;
}

void draw(Viewer& v) {
    fill_frame(0);
    place_camera(v);
    int elements = 0;
    if (v.entry >= 0) {
        interp.current_pixel = 0;
        GlowBatch batch;
        draw_cached_definition(static_cast<int16_t>(v.slot), v.entry, v.distance);
        elements = defs.cache_length[v.entry];
    }
    const std::string readout =
        definition_section_name(v.slot) + " D=" + std::to_string(static_cast<long>(v.distance)) +
        " L=" + std::to_string(interp.detail_level) + " E=" + std::to_string(elements);
    draw_stroke_text(frame.draw_target, kScreenWidth, kScreenHeight, 8, kScreenHeight - 10, readout,
                     kTextChars, kReadoutColour);
    for (size_t i = 0; i < v.error.size(); ++i) {
        draw_stroke_text(frame.draw_target, kScreenWidth, kScreenHeight, 8,
                         10 + static_cast<int>(i) * 12, v.error[i], kTextChars, kErrorColour);
    }
}

// One keystroke; false for Esc.
bool key(Viewer& v) {
    const uint8_t c = read_key();
    if (c == kKeyEscape) {
        return false;
    }
    if (c != 0) {
        return true;
    }
    switch (read_key()) {
    case kScanLeft:
        v.yaw = (v.yaw + 360 - kTurnStep) % 360;
        break;
    case kScanRight:
        v.yaw = (v.yaw + kTurnStep) % 360;
        break;
    case kScanUp:
        v.elevation = std::min(v.elevation + kTurnStep, kHighestElevation);
        break;
    case kScanDown:
        v.elevation = std::max(v.elevation - kTurnStep, -kHighestElevation);
        break;
    case kScanPageUp:
        v.distance = std::max(v.distance / kZoomFactor, kNearest);
        break;
    case kScanPageDown:
        v.distance = std::min(v.distance * kZoomFactor, kFarthest);
        break;
    default:
        break;
    }
    return true;
}

} // namespace

int view_slot(const std::string& kind, const std::string& number) {
    char* end = nullptr;
    const long n = std::strtol(number.c_str(), &end, 10);
    if (number.empty() || *end != 0 || n < 0) {
        return -1;
    }
    if (kind == "TYPE" && n < kMaxTypes) {
        return static_cast<int>(n);
    }
    if (kind == "MODEL" && n < kSlots - 250) {
        return 250 + static_cast<int>(n);
    }
    return -1;
}

int run_view(const std::string& path, int slot, double distance) {
    reset_program_state();
    try {
        build_row_offsets();
        build_trig_tables();
        Viewer v;
        v.path = path;
        v.slot = slot;
        if (distance > 0) {
            v.distance = distance;
        }
        // Watched from before the first read, so that no save is missed.
        const int watch = watch_file(path);
        reload(v);
        set_graphics_mode();
        build_palette(0);
        for (;;) {
            while (key_ready()) {
                if (!key(v)) {
                    leave_graphics(false);
                    return 0;
                }
            }
            read_mouse();
            v.yaw = (v.yaw + 360 + mouse.mouse_dx / 4 % 360) % 360;
            // A save shows at the next frame.
            if (file_changed(watch)) {
                reload(v);
            }
            draw(v);
            present_frame();
            wait_tick_change(clock_ticks());
        }
    } catch (const ProgramExit& exit) {
        return exit.code;
    }
}

int view_command(const std::vector<std::string>& args) {
    std::vector<std::string> words;
    double distance = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--distance" && i + 1 < args.size()) {
            distance = std::strtod(args[++i].c_str(), nullptr);
        } else {
            words.push_back(args[i]);
        }
    }
    const int slot = words.size() == 3 ? view_slot(words[1], words[2]) : -1;
    if (slot < 0 || distance < 0) {
        std::fputs("Usage: quorvelt view FILE (TYPE n | MODEL n) [--distance D]\n", stderr);
        return 2;
    }
    return run_view(words[0], slot, distance);
}
