// The screen saved as SNAP.BMP.
#pragma once

#include <cstdint>

constexpr uint32_t kSnapshotBytes = 65078;

// Writes draw_target with the current palette to SNAP.BMP (replacing it only
// when the whole new file is written).
void save_snapshot();
