// The picture of the draw target saved as an 8-bit BMP with the palette now
// loaded.
#include "render/snapshot.h"

#include "platform/files.h"
#include "platform/platform.h"
#include "render/glow.h"
#include "render/glow_settle.h"

#include <cstring>
#include <vector>

static constexpr uint32_t kHeaderBytes = 54;
static constexpr uint32_t kColourTableBytes = 1024;
static constexpr uint32_t kPixelOffset = kHeaderBytes + kColourTableBytes; // 1078

static void put_u16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value & 0xFF);
    at[1] = static_cast<uint8_t>(value >> 8);
}

static void put_u32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<uint8_t>((value >> (8 * i)) & 0xFF);
    }
}

// Fills `file` (kSnapshotBytes) with the BMP of draw_target and current_palette.
static void build_snapshot(uint8_t* file) {
    settle_glow();
    std::memset(file, 0, kPixelOffset);
    file[0] = 'B';
    file[1] = 'M';
    put_u32(file + 2, kSnapshotBytes);
    put_u32(file + 10, kPixelOffset);
    put_u32(file + 14, 40);
    put_u32(file + 18, kScreenWidth);
    put_u32(file + 22, kScreenHeight); // positive: rows stored bottom-up
    put_u16(file + 26, 1);
    put_u16(file + 28, 8);
    put_u32(file + 30, 0);
    put_u32(file + 34, kImageBytes);
    // Resolution and colour counts stay 0: unspecified, all 256 colours used.

    uint8_t* table = file + kHeaderBytes;
    for (int i = 0; i < 256; ++i) {
        // 6-bit components widened to 8 bits, in the order blue, green, red.
        table[4 * i + 0] = static_cast<uint8_t>(current_palette[3 * i + 2] * 4);
        table[4 * i + 1] = static_cast<uint8_t>(current_palette[3 * i + 1] * 4);
        table[4 * i + 2] = static_cast<uint8_t>(current_palette[3 * i + 0] * 4);
        table[4 * i + 3] = 0;
    }

    uint8_t* pixels = file + kPixelOffset;
    for (int row = kScreenHeight - 1; row >= 0; --row) {
        std::memcpy(pixels, frame.draw_target + row * kScreenWidth, kScreenWidth);
        pixels += kScreenWidth;
    }
}

SnapshotState snapshot_state;

void reset_snapshot_state() {
    snapshot_state = SnapshotState{};
}

void save_snapshot() {
    std::vector<uint8_t> file(kSnapshotBytes);
    build_snapshot(file.data());
    // A snapshot that cannot be written leaves the earlier one as it was.
    if (write_file_atomic("SNAP.BMP", file.data(), file.size())) {
        ++snapshot_state.saved;
    } else {
        ++snapshot_state.failed;
    }
}
