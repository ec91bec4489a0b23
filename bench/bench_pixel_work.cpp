// The pixel work of the busiest frame: every kernel application of the
// frames of set_up_busiest_scene, recorded by a build with
// QUORVELT_RECORD_KERNELS, replayed alone into a frame buffer at the same
// places and in the same order.
//
// Before timing, the replay is checked against the frames the program
// showed: the backdrop plus the replayed kernels must give every frame byte
// for byte, so the list holds all the pixel work and nothing else.
#include "bench_support.h"

#include "render/glow.h"
#include "render/kernel_record.h"
#include "world/backdrop.h"

#include <benchmark/benchmark.h>

#include <iostream>

namespace {

constexpr int kRecordedFrames = 100;

// The kernels as the program applies them: only where the centre byte is
// below 32; byte additions wrap, the glow's left and middle bytes of a row
// take one 16-bit addition.
inline void add(uint8_t* p, int v) {
    *p = static_cast<uint8_t>(*p + v);
}

inline void replay_one(uint8_t* image, const KernelApplication& k) {
    constexpr int w = kScreenWidth;
    uint8_t* c = image + k.row * w + k.column;
    if (*c >= 32) {
        return;
    }
    switch (k.kind) {
    case kKernelGlow:
        add_word(c - 1, 0x0402);
        add(c + 1, 2);
        add_word(c + w - 1, 0x0201);
        add(c + w + 1, 1);
        add_word(c - w - 1, 0x0201);
        add(c - w + 1, 1);
        break;
    case kKernelDot:
        add(c - w - 1, 2);
        add(c - w, 4);
        add(c - w + 1, 2);
        add(c - 1, 4);
        add(c, 8);
        add(c + 1, 4);
        add(c + w - 1, 2);
        add(c + w, 4);
        add(c + w + 1, 2);
        break;
    case kKernelPlus:
        add(c, 8);
        add(c - 1, 4);
        add(c + 1, 4);
        add(c - w, 4);
        add(c + w, 4);
        break;
    case kKernelHalo:
        add(c - w - 1, 3);
        add(c - w, 5);
        add(c - w + 1, 3);
        add(c - 1, 5);
        add(c, 7);
        add(c + 1, 5);
        add(c + w - 1, 3);
        add(c + w, 5);
        add(c + w + 1, 3);
        break;
    case kKernelFar: {
        const int b = k.brightness, h = b / 2, q = b / 4;
        add(c - 2 * w, q);
        add(c - w - 1, q);
        add(c - w, h);
        add(c - w + 1, q);
        add(c - 2, q);
        add(c - 1, h);
        add(c, b);
        add(c + 1, h);
        add(c + 2, q);
        add(c + w - 1, q);
        add(c + w, h);
        add(c + w + 1, q);
        add(c + 2 * w, q);
        break;
    }
    }
}

struct Recording {
    std::vector<KernelApplication> kernels;
    std::vector<size_t> frame_start; // kRecordedFrames + 1 bounds
    std::vector<uint8_t> backdrop;   // the same for every frame of the scene
    uint64_t scene_hash = 0;         // the frame before the first recorded one
    uint64_t last_frame_hash = 0;
};

Recording recording;

#ifdef QUORVELT_RECORD_KERNELS

void record_scene() {
    bench::ScratchDir dir;
    bench::set_up_busiest_scene();
    for (int i = 0; i < bench::kWarmUpFrames; ++i) {
        bench::frame_or_throw();
    }
    recording.scene_hash = bench::fnv1a(scripted::last_image(), kImageBytes);
    const int first = scripted::frames_presented() + 1;
    for (int i = 0; i < kRecordedFrames; ++i) {
        scripted::capture_frame(first + i);
    }
    kernel_record.items.clear();
    kernel_record.recording = true;
    for (int i = 0; i < kRecordedFrames; ++i) {
        recording.frame_start.push_back(kernel_record.items.size());
        bench::frame_or_throw();
    }
    recording.frame_start.push_back(kernel_record.items.size());
    kernel_record.recording = false;
    recording.kernels = kernel_record.items;
    recording.last_frame_hash = bench::fnv1a(scripted::last_image(), kImageBytes);

    // The viewer stands still: every frame has the same backdrop.
    draw_backdrop();
    recording.backdrop.assign(frame.draw_target, frame.draw_target + kImageBytes);

    std::vector<uint8_t> image(kImageBytes);
    for (int i = 0; i < kRecordedFrames; ++i) {
        image = recording.backdrop;
        for (size_t k = recording.frame_start[i]; k < recording.frame_start[i + 1]; ++k) {
            replay_one(image.data(), recording.kernels[k]);
        }
        if (image != scripted::captured_image(first + i)) {
            throw std::runtime_error("the replay of frame " + std::to_string(first + i) +
                                     " differs from the frame shown");
        }
    }
}

#endif

void BM_PixelWork(benchmark::State& state) {
    std::vector<uint8_t> image(kImageBytes);
    for (auto _ : state) {
        for (int i = 0; i < kRecordedFrames; ++i) {
            std::memcpy(image.data(), recording.backdrop.data(), kImageBytes);
            const KernelApplication* k = recording.kernels.data() + recording.frame_start[i];
            const KernelApplication* end = recording.kernels.data() + recording.frame_start[i + 1];
            for (; k != end; ++k) {
                replay_one(image.data(), *k);
            }
            benchmark::DoNotOptimize(image.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecordedFrames);
    state.counters["kernels_per_frame"] =
        static_cast<double>(recording.kernels.size()) / kRecordedFrames;
}
BENCHMARK(BM_PixelWork)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The buffer reset the replay makes before every frame, to be taken off.
void BM_BackdropReset(benchmark::State& state) {
    std::vector<uint8_t> image(kImageBytes);
    for (auto _ : state) {
        for (int i = 0; i < kRecordedFrames; ++i) {
            std::memcpy(image.data(), recording.backdrop.data(), kImageBytes);
            benchmark::DoNotOptimize(image.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecordedFrames);
}
BENCHMARK(BM_BackdropReset)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
#ifdef QUORVELT_RECORD_KERNELS
    try {
        record_scene();
    } catch (const std::exception& e) {
        std::cerr << "bench_pixel_work: " << e.what() << "\n";
        return 1;
    }
#else
    std::cerr << "bench_pixel_work needs a build with -DQUORVELT_RECORD_KERNELS\n";
    return 2;
#endif
    int kinds[5] = {};
    for (const KernelApplication& k : recording.kernels) {
        ++kinds[k.kind];
    }
    std::cerr << "recorded " << recording.kernels.size() << " kernels in " << kRecordedFrames
              << " frames (glow " << kinds[kKernelGlow] << ", dot " << kinds[kKernelDot]
              << ", plus " << kinds[kKernelPlus] << ", halo " << kinds[kKernelHalo] << ", far "
              << kinds[kKernelFar] << "), scene " << bench::hex64(recording.scene_hash)
              << ", last frame " << bench::hex64(recording.last_frame_hash) << ", replay checked\n";
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
