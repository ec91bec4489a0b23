// Start-up and the close-cache rebuild with a generated PIXELS.DEF of 250
// pixel types and 400 object models (about 150 KB).
#include "bench_support.h"

#include "world/close_definitions.h"
#include "world/flight.h"

#include <benchmark/benchmark.h>

namespace {

std::string tail_of_output() {
    const std::string& out = scripted::output();
    return out.size() > 300 ? out.substr(out.size() - 300) : out;
}

// From the program's start to its first frame: a new universe of 500 pixels
// and 500 objects. The title screen ends at once and the fade after one dark
// pass, so that neither counts.
void BM_StartUp(benchmark::State& state) {
    bench::ScratchDir dir;
    bench::write_text_file("PIXELS.DEF", bench::generated_definitions());
    for (auto _ : state) {
        try {
            bench::start_new_universe(bench::kGeneratedPixels, bench::kGeneratedObjects);
        } catch (const ProgramExit& e) {
            state.SkipWithError(
                ("the program ended with code " + std::to_string(e.code) + ": " + tail_of_output())
                    .c_str());
            return;
        }
        bench::frame_or_throw();
    }
    state.counters["types"] = world.type_count;
    state.counters["models"] = world.model_count - 3;
    state.counters["objects"] = world.object_count;
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size("PIXELS.DEF"));
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Thirteen definitions close at once, spread through the file: seven pixel
// types (pixels around the viewer) and six object models (free objects next
// to it). Everything else is far away.
void set_up_thirteen_close() {
    for (int p = 0; p < world.pixel_count; ++p) {
        world.pixel_x[p] = 2.0e6 + 50000.0 * p;
    }
    // Pixel 1 stays far away: every other object rests on it.
    for (int i = 0; i < world.object_count; ++i) {
        world.object_host[i] = 1;
    }
    set_viewer_position(0, 0, 0);
    static const int kTypes[] = {0, 41, 83, 124, 166, 207, 249};
    for (int k = 0; k < 7; ++k) {
        const int p = kTypes[k]; // pixel p has type p % 250
        world.pixel_x[p] = 500.0 * (k + 1);
        world.pixel_y[p] = 0;
        world.pixel_z[p] = 0;
    }
    static const int kModels[] = {3, 83, 163, 243, 323, 402};
    for (int k = 0; k < 6; ++k) {
        world.object_host[k] = -1;
        world.object_model[k] = static_cast<int16_t>(kModels[k]);
        world.object_x[k] = 100.0 * (k + 1);
        world.object_y[k] = 0;
        world.object_z[k] = 0;
    }
    world.flight.selected_model = -1;
    update_pixel_distances();
}

void BM_CloseCacheRebuild(benchmark::State& state) {
    bench::ScratchDir dir;
    bench::write_text_file("PIXELS.DEF", bench::generated_definitions());
    try {
        bench::start_new_universe(bench::kGeneratedPixels, bench::kGeneratedObjects);
        set_up_thirteen_close();
        rebuild_close_cache();
    } catch (const ProgramExit& e) {
        state.SkipWithError(
            ("the program ended with code " + std::to_string(e.code) + ": " + tail_of_output())
                .c_str());
        return;
    }
    if (defs.cache_count != 13) {
        state.SkipWithError("the scene does not bring 13 definitions close");
        return;
    }
    for (auto _ : state) {
        rebuild_close_cache();
    }
    state.counters["entries"] = defs.cache_count;
}
BENCHMARK(BM_CloseCacheRebuild)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
