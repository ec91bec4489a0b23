// The desktop window's share of a show when no graphics processor scales
// for it: finding the changed runs of each row and colouring and scaling
// them into a 960 x 720 window, for a second of frames of the busiest scene
// (its burst changes most rows at every frame). No display server: the
// window is a plain buffer, so the figure is steady where a flight under
// Xvfb is not.
#include "bench_support.h"
#include "platform/window_image.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kWindowWidth = 960;
constexpr int kWindowHeight = 720;
constexpr int kShows = 36;
// Stored between two shows when the caches are to be cold: the program
// sleeps between frames, and on a shared machine its caches do not survive.
constexpr size_t kEvictionBytes = 16u << 20;

struct Frames {
    std::vector<std::vector<uint8_t>> images;
    uint32_t colours[256];
};

// The frames of the busiest scene after its warm-up, and its palette in a
// 32-bit pixel format.
const Frames& scene_frames() {
    static const Frames frames = [] {
        Frames f;
        bench::ScratchDir dir;
        bench::set_up_busiest_scene();
        for (int i = 0; i < bench::kWarmUpFrames + kShows; ++i) {
            bench::frame_or_throw();
            if (i >= bench::kWarmUpFrames) {
                f.images.emplace_back(scripted::last_image(), scripted::last_image() + kImageBytes);
            }
        }
        const uint8_t* palette = scripted::last_palette();
        for (int i = 0; i < 256; ++i) {
            f.colours[i] = 0xFF000000u | uint32_t{widen_component(palette[3 * i])} << 16 |
                           uint32_t{widen_component(palette[3 * i + 1])} << 8 |
                           widen_component(palette[3 * i + 2]);
        }
        return f;
    }();
    return frames;
}

// state.range(0): 1 to make the caches cold before each show.
void BM_WindowShow(benchmark::State& state) {
    const Frames& frames = scene_frames();
    const bool cold = state.range(0) != 0;
    std::vector<uint32_t> surface(static_cast<size_t>(kWindowWidth) * kWindowHeight);
    std::vector<uint8_t> other(cold ? kEvictionBytes : 0);
    const WindowPixels window{surface.data(), kWindowWidth * 4, kWindowWidth, kWindowHeight};
    const PixelRect place = image_place(kWindowWidth, kWindowHeight, false);
    WindowScaler scaler;
    static ChangedRows changed;
    std::vector<uint8_t> shown = frames.images.back();
    scaler.draw(shown.data(), frames.colours, nullptr, window, place);
    size_t next = 0;
    int64_t shows = 0;
    int64_t rect_pixels = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            std::memset(other.data(), static_cast<int>(shows), other.size());
            benchmark::DoNotOptimize(other.data());
            state.ResumeTiming();
        }
        const std::vector<uint8_t>& image = frames.images[next];
        next = (next + 1) % frames.images.size();
        if (find_changed_rows(shown.data(), image.data(), changed)) {
            for (const PixelRect& r :
                 scaler.draw(image.data(), frames.colours, &changed, window, place)) {
                rect_pixels += static_cast<int64_t>(r.w) * r.h;
            }
        }
        std::memcpy(shown.data(), image.data(), kImageBytes);
        ++shows;
        benchmark::DoNotOptimize(surface.data());
    }
    state.counters["window_px_sent"] =
        benchmark::Counter(static_cast<double>(rect_pixels) / static_cast<double>(shows));
}
BENCHMARK(BM_WindowShow)->Arg(0)->Arg(1)->ArgName("cold")->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
