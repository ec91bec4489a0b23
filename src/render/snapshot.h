// The screen saved as SNAP.BMP.
#pragma once

#include <cstdint>

constexpr uint32_t kSnapshotBytes = 65078;

// Writes draw_target with the current palette to SNAP.BMP (replacing it only
// when the whole new file is written).
void save_snapshot();

// The snapshots taken so far, for whoever confirms them.
struct SnapshotState {
    uint32_t saved;  // SNAP.BMP written
    uint32_t failed; // SNAP.BMP could not be written
};
extern SnapshotState snapshot_state;
void reset_snapshot_state();
