// `quorvelt check` of the generated PIXELS.DEF of 250 pixel types and 400
// object models, with the close-definition scan of the default command line
// (120 pixels, 300 objects): every section compiled with the recording
// definition handler, the universe generated as start-up makes it, and its
// first frame, then docking and walking on every pixel and resting at its
// centre, flown with the world's frame steps and the close cache's policy.
#include "bench_support.h"

#include "app/writers/check_command.h"

#include <benchmark/benchmark.h>

namespace {

void BM_CheckGeneratedFile(benchmark::State& state) {
    bench::ScratchDir dir;
    bench::write_text_file("PIXELS.DEF", bench::generated_definitions());
    CheckReport report;
    for (auto _ : state) {
        report = check_definition_file("PIXELS.DEF", "120 pixels 300 objects");
        benchmark::DoNotOptimize(report);
    }
    state.counters["errors"] = report.errors;
    state.counters["warnings"] = report.warnings;
    state.counters["types"] = world.type_count;
    state.counters["models"] = world.model_count - 3;
}
BENCHMARK(BM_CheckGeneratedFile)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
