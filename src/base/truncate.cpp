#include "base/truncate.h"

#include <cmath>

uint16_t truncate_to_16_bits(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    // fmod is exact, so even values far beyond 32 bits keep the right low bits.
    double low = std::fmod(std::trunc(value), 65536.0);
    if (low < 0) {
        low += 65536.0;
    }
    return static_cast<uint16_t>(low);
}
