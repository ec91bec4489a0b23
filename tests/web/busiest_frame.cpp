// The busiest frame (the scene of bench::set_up_busiest_scene) timed with
// the program's own clock, the same source built natively and to
// WebAssembly, so that tests/web/bench_web.py compares the two in one run.
//
//     busiest_frame [frames]      prints "scene <hash>" and "frame_us <mean>"
#include "bench_support.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 400;
    bench::ScratchDir dir;
    bench::set_up_busiest_scene();
    for (int i = 0; i < bench::kWarmUpFrames; ++i) {
        bench::frame_or_throw();
    }
    const uint64_t scene = bench::fnv1a(scripted::last_image(), kImageBytes);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        bench::frame_or_throw();
    }
    const std::chrono::duration<double, std::micro> spent =
        std::chrono::steady_clock::now() - start;
    std::printf("scene %s\nframe_us %.1f\n", bench::hex64(scene).c_str(), spent.count() / frames);
    return 0;
}
