// The definition viewer. The definition is compiled by the program's
// compiler, with the recording definition handler, into one of two cache entries, the other
// holding the last good one, so that a file that stops compiling leaves the
// drawing as it was; the file is read again whenever its watch
// (platform/file_watch.h) says it changed. Check's message for a save that
// fails, or its warnings of the definition for one that compiles, lie over
// the picture in the window's overlay (platform/overlay.h), never in the
// image. The camera orbits the definition's origin; B adds the boxes the
// drawing hides and the walking floor.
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
#include "platform/overlay.h"
#include "platform/platform.h"
#include "render/draw_tally.h"
#include "render/font.h"
#include "render/glow.h"
#include "render/view.h"
#include "world/backdrop.h"
#include "world/boxes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double kFirstDistance = 600;
constexpr double kNearest = 5;
constexpr double kFarthest = 100000;
constexpr double kZoomFactor = 1.25;
constexpr int kTurnStep = 5;   // degrees a keystroke
constexpr int kMouseCounts = 4; // mouse counts a degree
constexpr int kHighestElevation = 85;
constexpr uint8_t kReadoutColour = 40;
constexpr int kTextChars = 38;

struct Viewer {
    std::string path;
    int slot = 0;
    double distance = kFirstDistance;
    int yaw = 0;                    // around the definition, degrees
    int elevation = 20;             // above it, degrees
    int entry = -1;                 // the cache entry of the last good compile, -1: none
    bool boxes = false;             // B: the invisible boxes and the walking floor shown
    int mouse_x = 0, mouse_y = 0;   // mouse counts not yet a whole degree
    std::vector<std::string> error; // lines of the message shown, empty when none
};

// "LINE:COLUMN: " before a message with a place.
std::string placed(int line, int column, const std::string& message) {
    return line > 0 ? std::to_string(line) + ":" + std::to_string(column) + ": " + message
                    : message;
}

// Compiles the definition from the file into the entry not in use. On
// success that entry is drawn from now on; otherwise the old one stays and
// the message is check's.
void reload(Viewer& v) {
    // A file that became a named pipe, a device or something huge is not
    // read: the last good drawing stays, with why.
    const std::string refused = watched_file_problem(v.path);
    if (!refused.empty()) {
        v.error =
            message_lines(v.entry >= 0 ? refused + "; the drawing is as it was" : refused, 0);
        set_writer_overlay(message_segments(v.error));
        return;
    }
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
    const bool compiled =
        number < sections && recompile_definition(static_cast<int16_t>(v.slot), target, good);
    const CheckReport report = check_definition_file_aside(v.path);
    if (compiled) {
        v.entry = target;
        // Check's warnings of this definition, the first one shown.
        std::string first;
        size_t warnings = 0;
        for (const CheckDiagnostic& d : report.diagnostics) {
            if (!d.error && names_definition(d.message, v.slot) && warnings++ == 0) {
                first = "warning: " + placed(d.line, d.column, d.message);
            }
        }
        v.error = warnings > 0 ? message_lines(first, warnings - 1) : std::vector<std::string>{};
    } else {
        const DefinitionProblemText p = definition_problem(report, v.slot);
        v.error = message_lines(placed(p.line, p.column, p.message), 0);
        defs = good;
    }
    defs.cache_count = 2;
    set_writer_overlay(message_segments(v.error));
}

void place_camera(const Viewer& v) {
    const double yaw = v.yaw * 3.14159265358979 / 180.0;
    const double up = v.elevation * 3.14159265358979 / 180.0;
    // The camera looks along (-sin yaw cos pitch, sin pitch, cos yaw cos
    // pitch), y down: it stands opposite that from the origin.
    view.camera =
        camera_basis(v.distance * std::sin(yaw) * std::cos(up), -v.distance * std::sin(up),
                     -v.distance * std::cos(yaw) * std::cos(up), static_cast<int16_t>(v.elevation),
                     static_cast<int16_t>(v.yaw), 0);
    view.near_distance = 1;
    view.blast_countdown = 0;
    view.draw_origin[0] = view.draw_origin[1] = view.draw_origin[2] = 0;
}

// A box's twelve edges, centre c and half-extents h.
void draw_box(const double c[3], const double h[3]) {
    for (int axis = 0; axis < 3; ++axis) {
        const int a = (axis + 1) % 3;
        const int b = (axis + 2) % 3;
        for (int corner = 0; corner < 4; ++corner) {
            double p[3];
            double q[3];
            p[axis] = c[axis] - h[axis];
            q[axis] = c[axis] + h[axis];
            p[a] = q[a] = c[a] + ((corner & 1) != 0 ? h[a] : -h[a]);
            p[b] = q[b] = c[b] + ((corner & 2) != 0 ? h[b] : -h[b]);
            draw_line_3d(p[0], p[1], p[2], q[0], q[1], q[2]);
        }
    }
}

// What the drawing hides: the COLLISION, COLLISIONHIGH, FORBIDDEN (and
// SOLIDBOX) boxes; for a model the box its DOCK gives its objects (half
// sizes, centre above the model's origin); for a type the walking floor
// (the DOCK area at the docking point's height: a rectangle of the two
// spans, or a circle of the first when the second is below 0) with a cross
// at the docking point.
void draw_invisible(const Viewer& v) {
    for_each_definition_box(v.entry, 0, 0, 0,
                            [](const CollisionBox& box) { draw_box(box.c, box.h); });
    if (v.slot >= kMaxTypes) {
        const double c[3] = {0, defs.model_box_y[v.slot - kFirstModelSlot], 0};
        const double h[3] = {defs.dock_x[v.slot], defs.dock_y[v.slot], defs.dock_z[v.slot]};
        draw_box(c, h);
        return;
    }
    const double x = defs.dock_x[v.slot];
    const double y = defs.dock_y[v.slot];
    const double z = defs.dock_z[v.slot];
    const double sx = defs.dock_span_x[v.slot];
    const double sz = defs.dock_span_z[v.slot];
    constexpr double kCross = 8;
    draw_line_3d(x - kCross, y, z, x + kCross, y, z);
    draw_line_3d(x, y, z - kCross, x, y, z + kCross);
    draw_line_3d(x, y - kCross, z, x, y + kCross, z);
    if (sz < 0) {
        constexpr int kSides = 36;
        for (int i = 0; i < kSides; ++i) {
            const double a = 2 * 3.14159265358979 * i / kSides;
            const double b = 2 * 3.14159265358979 * (i + 1) / kSides;
            draw_line_3d(sx * std::cos(a), y, sx * std::sin(a), sx * std::cos(b), y,
                         sx * std::sin(b));
        }
    } else {
        const double c[3] = {0, y, 0};
        const double h[3] = {sx, 0, sz};
        draw_box(c, h);
    }
}

// What the definition's drawing costs a frame, as check counts it: the
// segments handed to the line drawing and the glow points they and the
// dots plot.
DrawTally drawing_cost(const Viewer& v) {
    const DrawTally kept = draw_tally;
    draw_tally = DrawTally{};
    draw_tally.counting = true;
    interp.current_pixel = 0;
    draw_cached_definition(static_cast<int16_t>(v.slot), v.entry, v.distance);
    const DrawTally cost = draw_tally;
    draw_tally = kept;
    return cost;
}

void draw(Viewer& v) {
    fill_frame(0);
    place_camera(v);
    int elements = 0;
    DrawTally cost{};
    if (v.entry >= 0) {
        cost = drawing_cost(v);
        interp.current_pixel = 0;
        GlowBatch batch;
        draw_cached_definition(static_cast<int16_t>(v.slot), v.entry, v.distance);
        elements = defs.cache_length[v.entry];
        if (v.boxes) {
            place_camera(v);
            draw_invisible(v);
        }
    }
    const std::string readout =
        definition_section_name(v.slot) + " D=" + std::to_string(static_cast<long>(v.distance)) +
        " L=" + std::to_string(interp.detail_level) + " E=" + std::to_string(elements);
    char work[64];
    std::snprintf(work, sizeof work, "S=%lld P=%lld %.1f MS", static_cast<long long>(cost.segments),
                  static_cast<long long>(cost.points), estimated_drawing_seconds(cost) * 1000);
    draw_stroke_text(frame.draw_target, kScreenWidth, kScreenHeight, 8, kScreenHeight - 22, work,
                     kTextChars, kReadoutColour);
    draw_stroke_text(frame.draw_target, kScreenWidth, kScreenHeight, 8, kScreenHeight - 10, readout,
                     kTextChars, kReadoutColour);
}

// Around the definition by `yaw` degrees, and up by `up` as far as the
// highest elevation either way.
void turn(Viewer& v, int yaw, int up) {
    v.yaw = ((v.yaw + yaw) % 360 + 360) % 360;
    v.elevation = std::max(-kHighestElevation, std::min(v.elevation + up, kHighestElevation));
}

// The distance times `factor`, within the nearest and the farthest.
void zoom(Viewer& v, double factor) {
    v.distance = std::max(kNearest, std::min(v.distance * factor, kFarthest));
}

// One keystroke; false for Esc.
bool key(Viewer& v) {
    const uint8_t c = read_key();
    if (c == kKeyEscape) {
        return false;
    }
    if (c == 'b' || c == 'B') {
        v.boxes = !v.boxes;
    }
    if (c != 0) {
        return true;
    }
    switch (read_key()) {
    case kScanLeft:
        turn(v, -kTurnStep, 0);
        break;
    case kScanRight:
        turn(v, kTurnStep, 0);
        break;
    case kScanUp:
        turn(v, 0, kTurnStep);
        break;
    case kScanDown:
        turn(v, 0, -kTurnStep);
        break;
    case kScanPageUp:
        zoom(v, 1 / kZoomFactor);
        break;
    case kScanPageDown:
        zoom(v, kZoomFactor);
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
            // Slow motion adds up until it makes a degree.
            v.mouse_x += mouse.mouse_dx;
            v.mouse_y += mouse.mouse_dy;
            turn(v, v.mouse_x / kMouseCounts, -(v.mouse_y / kMouseCounts));
            v.mouse_x %= kMouseCounts;
            v.mouse_y %= kMouseCounts;
            // The wheel away from the user comes nearer, as PgUp does.
            for (int32_t steps = read_wheel(); steps != 0; steps += steps > 0 ? -1 : 1) {
                zoom(v, steps > 0 ? 1 / kZoomFactor : kZoomFactor);
            }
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
