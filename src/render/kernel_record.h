// A list of every additive kernel a frame applies, kept only by benchmark
// builds compiled with QUORVELT_RECORD_KERNELS, so that the pixel work of a
// frame can be replayed on its own. In every other build RECORD_KERNEL
// expands to nothing: no code, no branch, no data.
#pragma once

#include <cstdint>

enum KernelKind : uint8_t {
    kKernelGlow, // 3 x 3 glow of glow_line and glow_kernel
    kKernelDot,  // 3 x 3 dot of draw_local_dot
    kKernelPlus, // plus of dotted ellipses and spheres
    kKernelHalo, // 3 x 3 halo of the associated-file globe
    kKernelFar,  // 5 x 5 far point; `brightness` holds its B
};

// One application, noted before the test of its centre byte.
struct KernelApplication {
    KernelKind kind;
    uint8_t brightness;
    int16_t column;
    int16_t row;
};

#ifdef QUORVELT_RECORD_KERNELS

#include <vector>

struct KernelRecord {
    bool recording;
    std::vector<KernelApplication> items;
};
extern KernelRecord kernel_record;

inline void record_kernel(KernelKind kind, int column, int row, uint8_t brightness) {
    if (kernel_record.recording) {
        kernel_record.items.push_back(KernelApplication{kind, brightness,
                                                        static_cast<int16_t>(column),
                                                        static_cast<int16_t>(row)});
    }
}

#define RECORD_KERNEL(kind, column, row, brightness) \
    record_kernel((kind), (column), (row), (brightness))

#else

#define RECORD_KERNEL(kind, column, row, brightness) ((void)0)

#endif
