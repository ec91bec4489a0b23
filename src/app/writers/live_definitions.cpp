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
constexpr int kMessageColumn = 8;

// "FILE:LINE:COLUMN: " as check begins its lines ("FILE: " without a
// place), then `tag` and the message.
std::string located(const std::string& file, const DefinitionProblemText& p,
                    const std::string& tag) {
    const std::string place =
        p.line == 0 ? "" : ":" + std::to_string(p.line) + ":" + std::to_string(p.column);
    return file + place + ": " + tag + p.message;
}

// Check's message for every definition kept: printed as check prints it
// (once for definitions that share it), and the first one drawn, with how
// many more there are.
void tell_kept(const std::string& file) {
    const CheckReport report = check_definition_file_aside(file);
    std::vector<std::string> printed;
    for (int16_t slot : live.kept) {
        const DefinitionProblemText p = definition_problem(report, slot);
        const std::string line = located(file, p, "error: ");
        if (std::find(printed.begin(), printed.end(), line) == printed.end()) {
            out_printf("%s\n", line.c_str());
            printed.push_back(line);
        }
        if (live.message.empty()) {
            live.message = text_lines(located(file, p, ""), kLiveMessageChars);
        }
    }
    const size_t n = live.kept.size();
    const std::string kept = n == 1 ? definition_section_name(live.kept[0]) + " is drawn as it was"
                                    : std::to_string(n) + " definitions are drawn as they were";
    out_printf("%s: %s.\n", file.c_str(), kept.c_str());
    if (n > 1) {
        live.message.resize(std::min<size_t>(live.message.size(), kLiveMessageLines - 1));
        live.message.push_back("(" + std::to_string(n - 1) + " more kept)");
    }
    live.message.resize(std::min<size_t>(live.message.size(), kLiveMessageLines));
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
    out_printf("%s is watched: each save is drawn at once.\n",
               resolve_dos_name("PIXELS.DEF").c_str());
}

void frame_begins() {
    if (live.active && file_changed(live.watch)) {
        reload_live_definitions();
        if (live.kept.empty()) {
            out_printf("%s reloaded.\n", resolve_dos_name("PIXELS.DEF").c_str());
        }
    }
}

void before_present() {
    for (size_t i = 0; i < live.message.size(); ++i) {
        draw_glow_text(kMessageColumn, kLiveMessageRow + static_cast<int>(i) * kLiveMessageSpacing,
                       live.message[i], kLiveMessageChars);
    }
}

} // namespace

FrameHooks live_frame_hooks() {
    return FrameHooks{loop_entered, frame_begins, before_present, nullptr, nullptr};
}

void reload_live_definitions() {
    // The tables in use: what a definition that fails keeps (large: not on
    // the stack).
    static DefinitionTables before;
    before = defs;
    std::vector<int16_t> slots;
    for (int t = 0; t < world.type_count; ++t) {
        slots.push_back(static_cast<int16_t>(t));
    }
    for (int m = kBuiltInModels; m < world.model_count; ++m) {
        slots.push_back(static_cast<int16_t>(kFirstModelSlot + m));
    }
    set_definition_handler(live_definition_handler());
    reader.path.clear(); // PIXELS.DEF, as the program opens it
    live.kept.clear();
    for (int16_t slot : slots) {
        if (recompile_definition(slot, 0, before)) {
            hold_definition(slot, 0);
        } else {
            live.kept.push_back(slot);
        }
    }
    definition_problems.record.problems.clear();
    // Entry 0 was the compiler's scratch. The cache is emptied: the frame's
    // first drawing rebuilds it, with the distances of that frame, from the
    // definitions held.
    defs.cache_count = 0;
    live.message.clear();
    if (!live.kept.empty()) {
        tell_kept(resolve_dos_name("PIXELS.DEF"));
    }
}

void reset_live_state() {
    live = LiveState{};
    live.watch = -1;
}
