// Live definitions: PIXELS.DEF compiled again while the flight goes on.
#include "app/writers/live_definitions.h"

#include "app/writers/check_command.h"
#include "app/writers/definition_reload.h"
#include "deflang/close_cache.h"
#include "deflang/compiler.h"
#include "deflang/definition_problems.h"
#include "deflang/reader.h"
#include "platform/file_watch.h"
#include "platform/files.h"
#include "platform/system.h"
#include "render/font.h"
#include "world/world.h"

#include <algorithm>

LiveState live;

namespace {

constexpr int kBuiltInModels = 3;

// The recording handler, except that more definitions close at once than
// the close cache holds still ends the flight, as it always has.
DefinitionHandler live_definition_handler() {
    DefinitionHandler handler = recording_definition_handler();
    handler.cache_full = fatal_definition_handler().cache_full;
    return handler;
}

// "FILE:LINE:COLUMN: " as check begins its lines ("FILE: " without a
// place), then `tag` and the message.
std::string located(const std::string& file, const DefinitionProblemText& p,
                    const std::string& tag) {
    const std::string place =
        p.line == 0 ? "" : ":" + std::to_string(p.line) + ":" + std::to_string(p.column);
    return file + place + ": " + tag + p.message;
}

// Check's message for every definition kept: printed as check prints it
// (once for definitions that share it), and the first one shown, with how
// many more definitions are kept.
void tell_kept(const std::string& file, const CheckReport& report) {
    std::vector<std::string> printed;
    std::string first;
    for (int16_t slot : live.kept) {
        const DefinitionProblemText p = definition_problem(report, slot);
        const std::string line = located(file, p, "error: ");
        if (std::find(printed.begin(), printed.end(), line) == printed.end()) {
            out_printf("%s\n", line.c_str());
            printed.push_back(line);
        }
        if (first.empty()) {
            first = located(file, p, "");
        }
    }
    const size_t n = live.kept.size();
    const std::string kept = n == 1 ? definition_section_name(live.kept[0]) + " is drawn as it was"
                                    : std::to_string(n) + " definitions are drawn as they were";
    out_printf("%s: %s.\n", file.c_str(), kept.c_str());
    live.message = message_lines(first, n - 1);
    if (n > 1) {
        live.message.back() = "(" + std::to_string(n - 1) + " more kept)";
    }
}

// Check's warnings for a file whose every definition compiled, leaving out
// those the file had when the flight began (those check tells of): each
// printed as check prints it, after the line that says the file was read,
// and the first one shown.
void tell_warnings(const std::string& file, const CheckReport& report) {
    std::vector<std::string> fresh;
    for (const CheckDiagnostic& d : report.diagnostics) {
        if (d.error) {
            continue;
        }
        if (std::find(live.standing.begin(), live.standing.end(), d.message) !=
            live.standing.end()) {
            continue;
        }
        const std::string place =
            file + ":" + std::to_string(d.line) + ":" + std::to_string(d.column) + ": ";
        out_printf("%swarning: %s\n", place.c_str(), d.message.c_str());
        fresh.push_back(place + "warning: " + d.message);
    }
    if (!fresh.empty()) {
        live.message = message_lines(fresh[0], fresh.size() - 1);
    }
}

void loop_entered() {
    reset_live_state();
    live.active = true;
    // Watched before the file is read, so that no save is missed; the
    // file may have changed since start-up read it (during the title).
    live.watch = watch_dos_file("PIXELS.DEF");
    // From now on no definition problem ends the flight: each one is kept,
    // and what it would have compiled is drawn as it was.
    set_definition_handler(live_definition_handler());
    hold_definitions(true);
    reload_live_definitions();
    tell_reload();
    out_printf("%s is watched: each save is drawn at once.\n",
               resolve_dos_name("PIXELS.DEF").c_str());
}

void frame_begins() {
    if (live.active && file_changed(live.watch)) {
        reload_live_definitions();
    }
}

// Check's reading of the file, once the frame that draws the save has been
// shown: what it takes does not hold back the new picture.
void frame_done() {
    if (live.active && !live.told) {
        tell_reload();
    }
}

// The slots of every type and every model of the file the world reads.
std::vector<int16_t> world_slots() {
    std::vector<int16_t> slots;
    for (int t = 0; t < world.type_count; ++t) {
        slots.push_back(static_cast<int16_t>(t));
    }
    for (int m = kBuiltInModels; m < world.model_count; ++m) {
        slots.push_back(static_cast<int16_t>(kFirstModelSlot + m));
    }
    return slots;
}

} // namespace

FrameHooks live_frame_hooks() {
    return FrameHooks{loop_entered, frame_begins, nullptr, nullptr, frame_done};
}

void reload_live_definitions() {
    // A file that became a named pipe, a device or something huge is not
    // read: every definition stays as it was, and tell_reload says why.
    live.refused = watched_file_problem(resolve_dos_name("PIXELS.DEF"));
    if (!live.refused.empty()) {
        live.kept = world_slots();
        live.told = false;
        return;
    }
    // The tables in use: what a definition that fails keeps (large: not on
    // the stack).
    static DefinitionTables before;
    before = defs;
    set_definition_handler(live_definition_handler());
    reader.path.clear(); // PIXELS.DEF, as the program opens it
    // A section added after the last one the world has is read from now on
    // (a new type for the preview, a new model for the catalogue); one
    // taken away leaves the count as it is, and its definition kept.
    const int16_t types_before = world.type_count;
    const int16_t models_before = world.model_count;
    if (live.reloads > 0) {
        const int types = count_definition_sections("TYPE", kMaxTypes);
        const int models = kBuiltInModels + count_definition_sections("MODEL", kSlots - 250);
        world.type_count = static_cast<int16_t>(std::max<int>(world.type_count, types));
        world.model_count = static_cast<int16_t>(std::max<int>(world.model_count, models));
    }
    const std::vector<int16_t> slots = world_slots();
    live.kept.clear();
    for (int16_t slot : slots) {
        if (recompile_definition(slot, 0, before)) {
            hold_definition(slot, 0);
        } else {
            live.kept.push_back(slot);
        }
    }
    // A new section that does not compile is not read until it does: there
    // is no good one to keep.
    for (int16_t slot : live.kept) {
        if (slot < kMaxTypes && slot >= types_before) {
            world.type_count = std::min<int16_t>(world.type_count, slot);
        } else if (slot >= kFirstModelSlot + models_before) {
            world.model_count =
                std::min<int16_t>(world.model_count, static_cast<int16_t>(slot - kFirstModelSlot));
        }
    }
    definition_problems.record.problems.clear();
    // Entry 0 was the compiler's scratch. The cache is emptied: the frame's
    // first drawing rebuilds it, with the distances of that frame, from the
    // definitions held.
    defs.cache_count = 0;
    live.told = false;
}

void tell_reload() {
    live.told = true;
    live.message.clear();
    if (!live.refused.empty()) {
        out_printf("%s; the definitions are drawn as they were.\n", live.refused.c_str());
        live.message =
            message_lines(live.refused + "; the definitions are drawn as they were", 0);
        ++live.reloads;
        set_writer_overlay(message_segments(live.message));
        return;
    }
    const std::string file = resolve_dos_name("PIXELS.DEF");
    const CheckReport report = check_definition_file_aside(file);
    if (live.reloads == 0) {
        for (const CheckDiagnostic& d : report.diagnostics) {
            if (!d.error) {
                live.standing.push_back(d.message);
            }
        }
    }
    if (!live.kept.empty()) {
        tell_kept(file, report);
    } else {
        if (live.reloads > 0) {
            out_printf("%s reloaded.\n", file.c_str());
        }
        tell_warnings(file, report);
    }
    ++live.reloads;
    set_writer_overlay(message_segments(live.message));
}

void reset_live_state() {
    live = LiveState{};
    live.watch = -1;
}
