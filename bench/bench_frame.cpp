// The busiest frame: time per frame of run_frame in the scene of
// set_up_busiest_scene, on the scripted platform.
#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iostream>

namespace {

void BM_BusiestFrame(benchmark::State& state) {
    bench::ScratchDir dir;
    bench::set_up_busiest_scene();
    for (int i = 0; i < bench::kWarmUpFrames; ++i) {
        bench::frame_or_throw();
    }
    // The last warm-up frame identifies the scene (bench_pixel_work prints
    // the same hash for the frames it records).
    const std::string scene = bench::hex64(bench::fnv1a(scripted::last_image(), kImageBytes));
    for (auto _ : state) {
        bench::frame_or_throw();
    }
    state.counters["cache_entries"] = defs.cache_count;
    state.SetLabel("scene " + scene);
}
BENCHMARK(BM_BusiestFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    // QUORVELT_BENCH_DUMP=<file.pgm>: writes the scene's frame after the
    // warm-up as a grey image (levels times 8) to look at, and stops.
    if (const char* dump = std::getenv("QUORVELT_BENCH_DUMP")) {
        bench::ScratchDir dir;
        bench::set_up_busiest_scene();
        for (int i = 0; i < bench::kWarmUpFrames; ++i) {
            bench::frame_or_throw();
        }
        std::ofstream out(dump, std::ios::binary);
        out << "P5\n320 200\n255\n";
        for (int i = 0; i < kImageBytes; ++i) {
            const int v = scripted::last_image()[i] * 8;
            out.put(static_cast<char>(v > 255 ? 255 : v));
        }
        std::cout << "cache entries " << int(defs.cache_count) << ", pixels " << world.pixel_count
                  << ", nearest " << world.flight.nearest_pixel << "\n";
        return 0;
    }
    // QUORVELT_PROFILE_FRAMES=<n>: sets the scene up, runs n frames and
    // stops; for profilers (callgrind, perf).
    if (const char* frames = std::getenv("QUORVELT_PROFILE_FRAMES")) {
        bench::ScratchDir dir;
        bench::set_up_busiest_scene();
        for (int i = 0; i < bench::kWarmUpFrames + std::atoi(frames); ++i) {
            bench::frame_or_throw();
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
