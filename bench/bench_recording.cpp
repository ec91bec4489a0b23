// Flight recordings: the busiest frame with a recording under way and
// without, replaying the checked-in recordings headless as fast as they go,
// and the bytes a typical flight costs.
#include "bench_support.h"

#include "../tests/recording_flights.h"
#include "app/recordings/flight_recording.h"
#include "app/program/options.h"
#include "app/recordings/recording_format.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

const std::filesystem::path kRecordings =
    std::filesystem::path(QUORVELT_SOURCE_DIR) / "tests" / "data" / "recordings";

// The recording's own work at the end of a frame of the busiest scene, alone
// (flight_frame_done with a recording under way: the image check, the
// frame's segment, and every 35th frame the checkpoint and a flush): what
// BM_BusiestFrameRecording/1 adds to /0, without the noise of the frame.
void BM_RecordingWorkPerFrame(benchmark::State& state) {
    bench::ScratchDir dir;
    bench::set_up_busiest_scene();
    for (int i = 0; i < bench::kWarmUpFrames; ++i) {
        bench::frame_or_throw();
    }
    const std::string error = begin_recording("bench.qrf", {"120", "pixels", "300", "objects"});
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        flight_frame_done();
    }
    end_recording(0);
}
BENCHMARK(BM_RecordingWorkPerFrame)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// The flights BM_Replay replays: the checked-in recordings, by the order of
// their names, then the origin flight of tests/data/recordings flown in the
// sample universe's busy layout (120 pixels, 300 objects: more objects
// close, and the origin burst), recorded when the benchmark starts.
struct ReplayedFlight {
    std::string name;
    std::filesystem::path dir; // flight.qrf and the start files
};

std::filesystem::path busy_dir;

std::vector<ReplayedFlight> replayed_flights() {
    std::vector<ReplayedFlight> flights;
    for (const auto& entry : std::filesystem::directory_iterator(kRecordings)) {
        flights.push_back({entry.path().filename().string(), entry.path()});
    }
    std::sort(flights.begin(), flights.end(),
              [](const ReplayedFlight& a, const ReplayedFlight& b) { return a.name < b.name; });
    flights.push_back({"origin-120-300", busy_dir});
    return flights;
}

// Records the busy flight into busy_dir.
void record_busy_flight() {
    bench::ScratchDir dir;
    bench::copy_sample_universe();
    scripted::reset();
    flights::origin_inputs();
    scripted::start_run();
    Options options;
    options.action = Options::Action::kRecord;
    options.recording = "flight.qrf";
    options.words = {"120", "pixels", "300", "objects"};
    if (run_flight(options) != 0) {
        throw std::runtime_error("the busy flight did not record:\n" + scripted::output());
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvelt-busy-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("can't make a directory for the busy flight");
    }
    busy_dir = pattern;
    std::filesystem::copy_file("flight.qrf", busy_dir / "flight.qrf");
}

// Arg 0: the busiest frame as bench_frame times it; arg 1: the same with a
// recording under way (every frame's input and image check, a checkpoint
// and a flush to the file every 35 frames).
void BM_BusiestFrameRecording(benchmark::State& state) {
    const bool recording = state.range(0) != 0;
    bench::ScratchDir dir;
    bench::set_up_busiest_scene();
    for (int i = 0; i < bench::kWarmUpFrames; ++i) {
        bench::frame_or_throw();
    }
    if (recording) {
        const std::string error = begin_recording("bench.qrf", {"120", "pixels", "300", "objects"});
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    int frames = 0;
    for (auto _ : state) {
        bench::frame_or_throw();
        ++frames;
    }
    // Every row has the same counters (the CSV output wants them).
    state.counters["bytes_per_frame"] = 0;
    if (recording) {
        end_recording(0);
        const double bytes = static_cast<double>(std::filesystem::file_size("bench.qrf"));
        state.counters["bytes_per_frame"] = bytes / frames;
    }
}
BENCHMARK(BM_BusiestFrameRecording)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Replays one flight of replayed_flights() headless with --fast, each time
// in a fresh copy of its directory. flight_fps counts the frames of the flight
// over the time from its first frame to its last; fps counts them over the
// whole replay, start-up (definitions, title, fade) included.
void BM_Replay(benchmark::State& state) {
    const ReplayedFlight flight = replayed_flights().at(static_cast<size_t>(state.range(0)));
    const std::string& name = flight.name;
    const std::filesystem::path& source = flight.dir;
    const std::string path = (source / "flight.qrf").string();
    bench::ScratchDir dir;
    using Clock = std::chrono::steady_clock;
    Clock::time_point first, last;
    set_frame_observer([&](uint32_t frame, const uint8_t*, const uint8_t*) {
        last = Clock::now();
        if (frame == 1) {
            first = last;
        }
    });
    double flight_seconds = 0;
    double whole_seconds = 0;
    double frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& entry : std::filesystem::directory_iterator(".")) {
            std::filesystem::remove(entry.path());
        }
        bench::copy_sample_universe();
        for (const auto& entry : std::filesystem::directory_iterator(source)) {
            if (entry.path().extension() != ".qrf") {
                std::filesystem::copy_file(entry.path(), entry.path().filename());
            }
        }
        scripted::reset();
        scripted::set_frame_limit(0);
        scripted::start_run();
        Options options;
        options.action = Options::Action::kPlay;
        options.recording = path;
        options.fast = true;
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        const int code = run_flight(options);
        const Clock::time_point end = Clock::now();
        if (code != 0) {
            set_frame_observer(nullptr);
            state.SkipWithError(("the replay ended with code " + std::to_string(code)).c_str());
            return;
        }
        recording::Recording r;
        recording::read_recording_file(path, &r);
        frames += static_cast<double>(r.frames.size());
        flight_seconds += std::chrono::duration<double>(last - first).count() *
                          static_cast<double>(r.frames.size()) /
                          static_cast<double>(r.frames.size() - 1);
        whole_seconds += std::chrono::duration<double>(end - start).count();
    }
    set_frame_observer(nullptr);
    state.counters["flight_fps"] = frames / flight_seconds;
    state.counters["fps"] = frames / whole_seconds;
    state.SetLabel(name);
}
BENCHMARK(BM_Replay)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A typical flight of the sample universe (120 pixels, 300 objects): the
// title, thrust, turns, a model from the catalogue, a snapshot, 1200
// frames, recorded on the scripted platform with frames half a tick apart.
void BM_TypicalFlightBytes(benchmark::State& state) {
    bench::ScratchDir dir;
    bench::copy_sample_universe();
    double bytes = 0;
    double frames = 0;
    for (auto _ : state) {
        for (const char* name : {"flight.qrf", "SNAP.BMP"}) {
            std::filesystem::remove(name);
        }
        scripted::reset();
        scripted::key_at_frame(2, ' ');
        for (int f = 20; f <= 24; f += 2) {
            scripted::key_at_frame(f, 0, 141); // Ctrl+Up
        }
        scripted::key_at_frame(200, 0, 75); // Left
        scripted::mouse_at_frame(300, 5, -3);
        scripted::key_at_frame(400, 0, 77);  // Right
        scripted::key_at_frame(600, 0, 63);  // F5
        scripted::key_at_frame(900, 0, 73);  // PgUp
        scripted::key_at_frame(1000, 0, 64); // F6
        scripted::key_at_frame(1200, 27);
        scripted::start_run();
        Options options;
        options.action = Options::Action::kRecord;
        options.recording = "flight.qrf";
        options.words = {"120", "pixels", "300", "objects"};
        run_flight(options);
        recording::Recording r;
        recording::read_recording_file("flight.qrf", &r);
        bytes = static_cast<double>(std::filesystem::file_size("flight.qrf"));
        frames = static_cast<double>(r.frames.size());
    }
    // Two frames a clock tick: 1193182 / 65536 * 2 frames a second.
    const double frames_per_minute = 60.0 * 2.0 * 1193182.0 / 65536.0;
    state.counters["frames"] = frames;
    state.counters["bytes_per_frame"] = bytes / frames;
    state.counters["kb_per_minute"] = bytes / frames * frames_per_minute / 1024.0;
}
BENCHMARK(BM_TypicalFlightBytes)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    record_busy_flight();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(busy_dir, ignored);
    return 0;
}
