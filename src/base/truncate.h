// Integer truncation of real numbers, as 16-bit stores of the design's
// quantities keep them.
#pragma once

#include <cstdint>

// A real number truncated toward zero and cut to its low 16 bits, as a
// 16-bit store of the truncated value keeps them (70000 gives 4464, -1 gives
// 65535). Infinities and NaN give 0.
uint16_t truncate_to_16_bits(double value);
