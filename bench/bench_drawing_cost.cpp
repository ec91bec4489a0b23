// What the drawing-work estimate of `quorvelt check` rests on. Each case is
// a pixel type of one heavy element (or a section full of it), drawn at
// level 0 by the interpreter and the glow rasteriser into the frame, seen
// whole from the sheet's view, as check counts it. The time is the
// drawing's; the counters are the segments, glow points and dots the draw
// tally counts for the same drawing and check's estimate of the time from
// them (estimate_ms). The constants of estimated_drawing_seconds are fitted
// to these times taken as multiples of the busiest frame (bench_frame, run
// in turn with this one) and scaled to its figure of bench/README.md, so
// estimate_ms is what the time would be on a machine running the busiest
// frame in 0.42 ms.
#include "bench_support.h"

#include "app/writers/check_command.h"
#include "app/writers/sheet_command.h"
#include "deflang/interpreter.h"
#include "platform/session.h"
#include "render/draw_tally.h"
#include "render/glow.h"

#include <benchmark/benchmark.h>

namespace {

struct Case {
    const char* name;
    const char* element;
    int copies; // of the element in the section
};

const Case kCases[] = {
    {"asterisk_step_1", "ASTERISK, 0, 0, 0, 100, 1;", 1},
    {"asterisk_step_3", "ASTERISK, 0, 0, 0, 100, 3;", 1},
    {"gridsphere_step_1", "GRIDSPHERE, 0, 0, 0, 100, 1, 1;", 1},
    {"donut_step_1", "DONUT, 0, 0, 0, 100, 30, 1, 1;", 1},
    {"sphere_step_1", "SPHERE, 0, 0, 0, 100, 1, 1;", 1},
    {"grid_1000", "GRID, 0, 0, 0, 1, 1, 1000, 1;", 1},
    {"spiral_step_1", "SPIRAL, 0, 0, 0, 0.1, 1, 1;", 1},
    {"column_step_1", "COLUMN, 0, 0, 0, 100, 100, 100, 1;", 1},
    // Sections of the 119 elements a section holds: the heaviest that can
    // be written, and the heaviest of GRIDs.
    {"asterisk_step_1_x119", "ASTERISK, 0, 0, 0, 100, 1;", 119},
    {"grid_1000_x119", "GRID, 0, 0, 0, 1, 1, 1000, 1;", 119},
};

void BM_DrawHeavyElement(benchmark::State& state) {
    const Case& c = kCases[state.range(0)];
    bench::ScratchDir dir;
    std::string text = "SEED = 1;\r\nAUTHOR = Bench;\r\n\r\nTYPE 0;\r\n";
    for (int i = 0; i < c.copies; ++i) {
        text += std::string(c.element) + "\r\n";
    }
    bench::write_text_file("PIXELS.DEF", text + "ENDPIXEL;\r\n");
    reset_session();
    reset_program_state();
    build_row_offsets();
    build_trig_tables();
    world.type_count = 1;
    defs.cache_count = 0;
    compile_definition(0);

    // Fitted as the sheet and check fit it, then counted.
    element_trace.recording = true;
    draw_tally.counting = true;
    place_sheet_view(1.0);
    draw_entry_at_level(0, 0, 0);
    element_trace.recording = false;
    place_sheet_view(sheet_fitted_distance(traced_reach(element_trace.items)));
    element_trace.items.clear();
    draw_tally = DrawTally{};
    draw_tally.counting = true;
    draw_entry_at_level(0, 0, 0);
    const DrawTally counted = draw_tally;
    draw_tally = DrawTally{};

    for (auto _ : state) {
        std::memset(frame.draw_target, 0, kImageBytes);
        GlowBatch batch;
        draw_entry_at_level(0, 0, 0);
        benchmark::ClobberMemory();
    }
    state.counters["segments"] = static_cast<double>(counted.segments);
    state.counters["points"] = static_cast<double>(counted.points);
    state.counters["dots"] = static_cast<double>(counted.dots);
    state.counters["estimate_ms"] = 1e3 * estimated_drawing_seconds(counted);
    state.SetLabel(c.name);
}
BENCHMARK(BM_DrawHeavyElement)
    ->DenseRange(0, static_cast<int>(sizeof kCases / sizeof kCases[0]) - 1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

} // namespace

BENCHMARK_MAIN();
