// Small helpers shared by the renderer's tests: the draw target as a vector,
// a frame comparison that names the first differing pixel, and a plain view.
#pragma once

#include "render/layer_state.h"
#include "platform/platform.h"
#include "render/view.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace render_frames {

inline std::vector<uint8_t> current_frame() {
    return std::vector<uint8_t>(frame.draw_target, frame.draw_target + kImageBytes);
}

inline std::vector<uint8_t> blank_frame() {
    return std::vector<uint8_t>(kImageBytes, 0);
}

inline void clear_frame() {
    std::memset(frame.draw_target, 0, kImageBytes);
}

inline uint8_t at(int column, int row) {
    return frame.draw_target[row * kScreenWidth + column];
}

inline void set(int column, int row, uint8_t value) {
    frame.draw_target[row * kScreenWidth + column] = value;
}

// Equal frames, or the first pixel where they differ.
inline ::testing::AssertionResult same_frame(const std::vector<uint8_t>& actual,
                                             const std::vector<uint8_t>& expected) {
    for (size_t i = 0; i < actual.size() && i < expected.size(); ++i) {
        if (actual[i] != expected[i]) {
            return ::testing::AssertionFailure()
                   << "first difference at column " << i % kScreenWidth << ", row "
                   << i / kScreenWidth << ": " << int(actual[i]) << " instead of "
                   << int(expected[i]);
        }
    }
    return ::testing::AssertionSuccess();
}

// Fresh program state with the trig tables built and the viewer at the
// origin looking along +z, focal bank 0, near distance 1.
inline void start_view() {
    reset_render_layer();
    build_trig_tables();
    view.camera = camera_basis(0.0, 0.0, 0.0, 0, 0, 0);
    view.near_distance = 1.0;
}

} // namespace render_frames
