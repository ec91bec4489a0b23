// quorvelt export of the sample universe's attract flight (ATTRACT.QRF,
// 1651 frames, 45.3 s): into an animated GIF and into the two videos at
// 960 x 720, against the plain --fast replay of the same flight. The
// counter x_real_time is the flight's seconds over the export's; run_all.sh
// runs this on one core.
#include "bench_support.h"

#include "app/program/main_loop.h"
#include "app/program/options.h"
#include "app/recordings/export_command.h"
#include "app/recordings/flight_recording.h"
#include "platform/session.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <stdexcept>

namespace {

constexpr uint32_t kAttractFrames = 1651;

double flight_seconds() {
    return kAttractFrames * (kFrameSpacingNs / 1e9);
}

void start_scripted_run() {
    scripted::reset();
    reset_session();
    scripted::set_frame_limit(0);
    scripted::start_run();
}

// The replay alone: what every export costs before it writes anything.
void BM_ReplayAttract(benchmark::State& state) {
    bench::ScratchDir dir;
    bench::copy_sample_universe();
    for (auto _ : state) {
        start_scripted_run();
        Options options;
        options.action = Options::Action::kPlay;
        options.recording = "ATTRACT.QRF";
        options.fast = true;
        if (run_flight(options) != 0) {
            state.SkipWithError(scripted::output().c_str());
            return;
        }
    }
    state.counters["x_real_time"] =
        benchmark::Counter(flight_seconds(), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReplayAttract)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// `quorvelt export ATTRACT.QRF out.EXT` with the default settings.
void export_attract(benchmark::State& state, const char* out) {
    bench::ScratchDir dir;
    bench::copy_sample_universe();
    uint64_t bytes = 0;
    for (auto _ : state) {
        start_scripted_run();
        if (export_command({"ATTRACT.QRF", out, "--overwrite"}) != 0) {
            state.SkipWithError(scripted::output().c_str());
            return;
        }
        bytes = std::filesystem::file_size(out);
    }
    state.counters["x_real_time"] =
        benchmark::Counter(flight_seconds(), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["fps"] =
        benchmark::Counter(kAttractFrames, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["megabytes"] = static_cast<double>(bytes) / (1024 * 1024);
}

void BM_ExportGif(benchmark::State& state) {
    export_attract(state, "out.gif");
}
BENCHMARK(BM_ExportGif)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ExportWebm(benchmark::State& state) {
    export_attract(state, "out.webm");
}
BENCHMARK(BM_ExportWebm)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_ExportMp4(benchmark::State& state) {
    export_attract(state, "out.mp4");
}
BENCHMARK(BM_ExportMp4)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
