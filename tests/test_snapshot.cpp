// SNAP.BMP: its layout, its colours and rows, and that a failed save keeps
// the earlier snapshot.
#include "app/program/program.h"
#include "harness/run_program.h"
#include "platform/keycodes.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"
#include "platform/session.h"
#include "render/glow.h"
#include "render/snapshot.h"
#include "support/test_support.h"
#include "world/backdrop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using testing_support::fixture;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

uint32_t u32_at(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
    }
    return value;
}

uint32_t u16_at(const std::string& bytes, size_t at) {
    return static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8);
}

// A picture in which every row and column can be told apart.
void draw_pattern() {
    for (int row = 0; row < kScreenHeight; ++row) {
        for (int column = 0; column < kScreenWidth; ++column) {
            frame.draw_target[row * kScreenWidth + column] =
                static_cast<uint8_t>((row * 3 + column * 5) & 0xFF);
        }
    }
}

TEST(Snapshot, HeaderColourTableAndRows) {
    TempDir dir;
    reset_session();
    reset_program_state();
    build_palette(0);
    draw_pattern();
    save_snapshot();
    const std::string bmp = read_file("SNAP.BMP");
    ASSERT_EQ(bmp.size(), kSnapshotBytes);

    EXPECT_EQ(bmp.substr(0, 2), "BM");
    struct Field {
        const char* name;
        size_t offset;
        int bytes;
        uint32_t value;
    };
    static const Field fields[] = {
        {"file size", 2, 4, 65078},
        {"reserved", 6, 4, 0},
        {"pixel offset", 10, 4, 1078},
        {"info header size", 14, 4, 40},
        {"width", 18, 4, 320},
        {"height", 22, 4, 200},
        {"planes", 26, 2, 1},
        {"bits per pixel", 28, 2, 8},
        {"compression", 30, 4, 0},
        {"pixel data size", 34, 4, 64000},
        {"horizontal resolution", 38, 4, 0},
        {"vertical resolution", 42, 4, 0},
        {"colours used", 46, 4, 0},
        {"important colours", 50, 4, 0},
    };
    for (const Field& field : fields) {
        SCOPED_TRACE(field.name);
        EXPECT_EQ(field.bytes == 4 ? u32_at(bmp, field.offset) : u16_at(bmp, field.offset),
                  field.value);
    }

    struct Colour {
        int entry;
        uint8_t blue, green, red;
    };
    static const Colour colours[] = {
        {0, 0, 0, 0},      {1, 12, 0, 0},       {16, 252, 0, 0},
        {17, 252, 12, 12}, {32, 252, 252, 252}, {255, 252, 252, 252},
    };
    for (const Colour& c : colours) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(static_cast<uint8_t>(bmp[54 + 4 * c.entry + 0]), c.blue);
        EXPECT_EQ(static_cast<uint8_t>(bmp[54 + 4 * c.entry + 1]), c.green);
        EXPECT_EQ(static_cast<uint8_t>(bmp[54 + 4 * c.entry + 2]), c.red);
        EXPECT_EQ(static_cast<uint8_t>(bmp[54 + 4 * c.entry + 3]), 0);
    }

    // Rows bottom-up: screen row 199 first, row 0 last.
    struct Pixel {
        const char* name;
        size_t offset;
        int column, row;
    };
    static const Pixel pixels[] = {
        {"lower left", 1078, 0, 199},
        {"lower right", 1078 + 319, 319, 199},
        {"second row from the bottom", 1078 + 320, 0, 198},
        {"upper left", 1078 + 199 * 320, 0, 0},
        {"last byte, upper right", 65077, 319, 0},
    };
    for (const Pixel& p : pixels) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(static_cast<uint8_t>(bmp[p.offset]),
                  frame.draw_target[p.row * kScreenWidth + p.column]);
    }
}

// A snapshot taken while lines are being drawn (F6 in the note editor, in
// the middle of a frame) holds every line drawn before it, also one that a
// batch is holding back to draw with the next.
TEST(Snapshot, HoldsTheLinesDrawnBeforeIt) {
    TempDir dir;
    reset_session();
    reset_program_state();
    build_palette(0);
    fill_frame(0);
    {
        GlowBatch batch;
        glow_line(10, 50, 300, 50);
        save_snapshot();
    }
    const std::string bmp = read_file("SNAP.BMP");
    ASSERT_EQ(bmp.size(), kSnapshotBytes);
    // Row 50 of the screen is row 149 of the file; its middle bytes got 8.
    EXPECT_EQ(static_cast<uint8_t>(bmp[1078 + 149 * 320 + 160]), 8);
    EXPECT_EQ(static_cast<uint8_t>(bmp[1078 + 149 * 320 + 160]), frame.draw_target[50 * 320 + 160]);
}

TEST(Snapshot, ColoursOfTheTintedPaletteAndASecondSnapshotReplacesTheFirst) {
    TempDir dir;
    reset_session();
    reset_program_state();
    update_origin_tint(7500.0); // ambient 31
    fill_frame(7);
    save_snapshot();
    std::string bmp = read_file("SNAP.BMP");
    ASSERT_EQ(bmp.size(), kSnapshotBytes);
    EXPECT_EQ(static_cast<uint8_t>(bmp[54 + 2]), 124); // red 31 x 4
    EXPECT_EQ(static_cast<uint8_t>(bmp[1078]), 7);

    build_palette(0);
    fill_frame(9);
    save_snapshot();
    bmp = read_file("SNAP.BMP");
    ASSERT_EQ(bmp.size(), kSnapshotBytes);
    EXPECT_EQ(static_cast<uint8_t>(bmp[54 + 2]), 0);
    EXPECT_EQ(static_cast<uint8_t>(bmp[1078]), 9);
    EXPECT_EQ(static_cast<uint8_t>(bmp[65077]), 9);
}

TEST(Snapshot, FailedWriteKeepsTheEarlierSnapshot) {
    TempDir dir;
    reset_session();
    reset_program_state();
    build_palette(0);
    fill_frame(5);
    write_file("SNAP.BMP", "earlier snapshot");

    // Writes beyond 4096 bytes fail, for every user alike.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous_action = {};
    sigaction(SIGXFSZ, &ignore, &previous_action);
    struct rlimit previous_limit = {};
    getrlimit(RLIMIT_FSIZE, &previous_limit);
    struct rlimit small = previous_limit;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    save_snapshot();
    setrlimit(RLIMIT_FSIZE, &previous_limit);
    sigaction(SIGXFSZ, &previous_action, nullptr);
    EXPECT_EQ(read_file("SNAP.BMP"), "earlier snapshot");

    if (geteuid() != 0) {
        // A directory the program may not write to.
        chmod(dir.path().c_str(), 0555);
        save_snapshot();
        chmod(dir.path().c_str(), 0755);
        EXPECT_EQ(read_file("SNAP.BMP"), "earlier snapshot");
    }

    save_snapshot();
    EXPECT_EQ(read_file("SNAP.BMP").size(), kSnapshotBytes);
}

TEST(Snapshot, F6InFlightSavesTheFrameShownLast) {
    TempDir dir;
    write_file("PIXELS.DEF", fixture("small/PIXELS.DEF"));
    reset_session();
    reset_program_state();
    scripted::reset();
    scripted::set_frame_limit(100);
    scripted::key_at_frame(0, ' ');   // ends the title at once (and the fade after it)
    scripted::key_at_frame(6, 0, kScanF6); // F6, read in the seventh frame
    scripted::key_at_frame(9, kKeyEscape);    // Esc
    scripted::capture_frame(6);
    scripted::capture_frame(7);
    EXPECT_EQ(harness::run_program({"12", "pixels", "20", "objects"}), 0);

    const std::string bmp = read_file("SNAP.BMP");
    ASSERT_EQ(bmp.size(), kSnapshotBytes);
    const std::vector<uint8_t> image = scripted::captured_image(6);
    const std::vector<uint8_t> palette = scripted::captured_palette(6);
    ASSERT_EQ(image.size(), static_cast<size_t>(kImageBytes));
    ASSERT_EQ(palette.size(), 768u);
    int lit = 0;
    int differing = 0;
    for (int row = 0; row < kScreenHeight; ++row) {
        for (int column = 0; column < kScreenWidth; ++column) {
            const uint8_t saved = static_cast<uint8_t>(bmp[1078 + (199 - row) * 320 + column]);
            differing += saved != image[row * kScreenWidth + column];
            lit += saved != 0;
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(lit, 1000); // the cockpit at least
    // The next frame differs (the origin burst shimmers), so the saved
    // picture is the one shown when F6 was read.
    EXPECT_TRUE(scripted::captured_image(7) != image);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(static_cast<uint8_t>(bmp[54 + 4 * i + 0]), palette[3 * i + 2] * 4) << i;
        EXPECT_EQ(static_cast<uint8_t>(bmp[54 + 4 * i + 2]), palette[3 * i + 0] * 4) << i;
    }
}

} // namespace
