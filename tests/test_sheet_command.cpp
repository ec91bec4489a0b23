// The catalogue sheet: one tile a definition, in order, drawn where the
// definition draws something, labelled, in the program's palette.
#include "app/writers/sheet_command.h"

#include "harness/scratch_dir.h"
#include "harness/universe.h"
#include "platform/platform.h"
#include "world/backdrop.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// A decoded picture: one byte per pixel, row after row without padding, so pixel (x, y) is
// pixels[y * width + x]. Width and height stay 0 when decoding fails, which the size checks of the
// callers then catch.
struct Png {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // palette indices
    std::vector<png_color> palette;
};

// The read position of libpng in a file held in memory. It only borrows the string, which has to
// outlive the decoding.
struct Reading {
    const std::string* bytes;
    size_t at;
};

// libpng calls this for each piece of the file it wants and expects exactly count bytes; the
// position moves on by as much.
void read_bytes(png_structp png, png_bytep into, png_size_t count) {
    Reading* r = static_cast<Reading*>(png_get_io_ptr(png));
    // Tested before the copy. png_error doesn't return but jumps to the setjmp in read_png, so a
    // truncated file never reaches the memcpy.
    if (r->at + count > r->bytes->size()) {
        png_error(png, "the file ends early");
    }
    std::memcpy(into, r->bytes->data() + r->at, count);
    r->at += count;
}

Png read_png(const std::string& path) {
    Png out;
    const std::string bytes = harness::read_file(path);
    Reading reading{&bytes, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // setjmp gives 0 on the direct call and a nonzero value when a libpng error jumps back here.
    // The libpng structures are then freed and an empty Png is returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Png{};
    }
    png_set_read_fn(png, &reading, read_bytes);
    png_read_info(png, info);
    out.width = static_cast<int>(png_get_image_width(png, info));
    out.height = static_cast<int>(png_get_image_height(png, info));
    // The buffer size and the row reads below count on one byte per pixel, which an 8-bit palette
    // image has.
    EXPECT_EQ(png_get_color_type(png, info), PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(png_get_bit_depth(png, info), 8);
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    // The colours belong to libpng and go away with its structures, so they are copied out first.
    out.palette.assign(colours, colours + count);
    out.pixels.resize(static_cast<size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y) {
        png_read_row(png, out.pixels.data() + static_cast<size_t>(y) * out.width, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return out;
}

// Lit pixels in the picture part (not the label strip) of tile n.
int lit_in_picture(const Png& png, int n, int columns) {
    // Tiles fill the sheet row by row. With 4 columns, tile 5 is in column 1 and row 1: tx is one
    // screen width, ty one picture height plus one label strip.
    const int tx = (n % columns) * kScreenWidth;
    const int ty = (n / columns) * (kScreenHeight + kSheetLabelRows);
    int lit = 0;
    for (int y = 0; y < kScreenHeight; ++y) {
        // The last pixel column of the tile is left out of the count.
        for (int x = 0; x < kScreenWidth - 1; ++x) {
            lit += png.pixels[static_cast<size_t>(ty + y) * png.width + tx + x] != 0;
        }
    }
    return lit;
}

// The same tile origin moved down by the picture height, so that only the strip below the picture
// is counted. The strip's last row and last column are left out.
int lit_in_label(const Png& png, int n, int columns) {
    const int tx = (n % columns) * kScreenWidth;
    const int ty = (n / columns) * (kScreenHeight + kSheetLabelRows) + kScreenHeight;
    int lit = 0;
    for (int y = 0; y < kSheetLabelRows - 1; ++y) {
        for (int x = 0; x < kScreenWidth - 1; ++x) {
            lit += png.pixels[static_cast<size_t>(ty + y) * png.width + tx + x] != 0;
        }
    }
    return lit;
}

// A label in lower case is drawn with the capitals' glyphs: the same
// pixels as the label in capitals, and something drawn for every letter.
TEST(SheetCommand, LabelsInLowerCaseAreDrawnInCapitals) {
    const struct {
        const char* lower;
        const char* upper;
    } rows[] = {{"harbour", "HARBOUR"}, {"Type 3 ferris", "TYPE 3 FERRIS"}, {"model 0", "MODEL 0"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.lower);
        std::vector<uint8_t> lower(200 * 40, 0);
        std::vector<uint8_t> upper(200 * 40, 0);
        draw_stroke_text(lower.data(), 200, 40, 8, 20, row.lower, 24, 40);
        draw_stroke_text(upper.data(), 200, 40, 8, 20, row.upper, 24, 40);
        EXPECT_EQ(lower, upper);
        // Each letter's 8 columns hold some of it.
        for (size_t i = 0; row.upper[i] != 0; ++i) {
            if (row.upper[i] == ' ') {
                continue;
            }
            int lit = 0;
            for (int y = 0; y < 40; ++y) {
                for (int x = 4 + 8 * static_cast<int>(i); x < 12 + 8 * static_cast<int>(i); ++x) {
                    lit += lower[static_cast<size_t>(y) * 200 + static_cast<size_t>(x)] != 0;
                }
            }
            EXPECT_GT(lit, 0) << "nothing of " << row.upper[i];
        }
    }
}

TEST(SheetCommand, EachDefinitionGetsItsTile) {
    harness::ScratchDir dir("sheet");
    const std::string def = std::string(QUORVELT_SOURCE_DIR) + "/tests/data/sheet/PIXELS.DEF";
    const SheetResult result = make_sheet(def, "sheet.png", 0);
    ASSERT_TRUE(result.written) << result.error;
    struct Row {
        const char* label;
        bool drawn;
        bool picture; // lit pixels in the picture part
    };
    const Row rows[] = {{"TYPE 0 BALL %d", true, true},
                        {"TYPE 1", true, false}, // DOCK and TOTALMASS draw nothing
                        {"TYPE 2 DOES NOT COMPILE", false, false},
                        {"MODEL 0", true, true}};
    ASSERT_EQ(result.tiles.size(), std::size(rows));
    const Png png = read_png("sheet.png");
    ASSERT_EQ(png.width, 4 * kScreenWidth);
    ASSERT_EQ(png.height, kScreenHeight + kSheetLabelRows);
    EXPECT_EQ(result.width, png.width);
    EXPECT_EQ(result.height, png.height);
    for (size_t n = 0; n < std::size(rows); ++n) {
        SCOPED_TRACE(rows[n].label);
        EXPECT_EQ(result.tiles[n].label, rows[n].label);
        EXPECT_EQ(result.tiles[n].drawn, rows[n].drawn);
        EXPECT_EQ(lit_in_picture(png, static_cast<int>(n), 4) > 0, rows[n].picture);
        EXPECT_GT(lit_in_label(png, static_cast<int>(n), 4), 0);
    }
    // The program's palette at the start (no tint), widened from six bits
    // as the display does: 0 stays 0, 63 becomes 255, and between them the
    // ramp's 27, 59 and 15 become 109, 239 and 61.
    struct Entry {
        int index;
        int red, green, blue;
    };
    const Entry entries[] = {
        {0, 0, 0, 0},        {7, 0, 0, 109},      {15, 0, 0, 239},      {20, 61, 61, 255},
        {31, 239, 239, 255}, {40, 255, 255, 255}, {255, 255, 255, 255},
    };
    ASSERT_EQ(png.palette.size(), 256u);
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.index);
        EXPECT_EQ(png.palette[e.index].red, e.red);
        EXPECT_EQ(png.palette[e.index].green, e.green);
        EXPECT_EQ(png.palette[e.index].blue, e.blue);
    }
}

// The sample universe: every type and model is drawn in its tile, whatever
// its size; a fixed distance gives the same grid (a small model far off may
// leave its tile dark, as it would in flight).
TEST(SheetCommand, SampleUniverseHasNoEmptyTile) {
    const std::string def = harness::sample_universe_dir() + "/PIXELS.DEF";
    harness::ScratchDir dir("sheet");
    for (double distance : {0.0, 800.0}) {
        SCOPED_TRACE(distance);
        const SheetResult result = make_sheet(def, "sheet.png", distance);
        ASSERT_TRUE(result.written) << result.error;
        const Png png = read_png("sheet.png");
        const int columns = kSheetColumns;
        const int tiles = static_cast<int>(result.tiles.size());
        EXPECT_EQ(png.width, columns * kScreenWidth);
        // Rounds the number of tile rows up, so a last row that is only partly filled still
        // counts: 9 tiles in 4 columns would make (9 + 3) / 4 = 3 rows.
        EXPECT_EQ(png.height, (tiles + columns - 1) / columns * (kScreenHeight + kSheetLabelRows));
        for (int n = 0; n < tiles; ++n) {
            SCOPED_TRACE(result.tiles[n].label);
            EXPECT_TRUE(result.tiles[n].drawn);
            // Only distance 0 promises a visible picture in each tile; at 800 the tiles must be
            // drawn, lit or not.
            if (distance == 0) {
                EXPECT_GT(lit_in_picture(png, n, columns), 0);
            }
        }
    }
}

// The error names the file as it was given, and no picture file may be left behind by the failure.
TEST(SheetCommand, UnreadableFileWritesNothing) {
    harness::ScratchDir dir("sheet");
    const SheetResult result = make_sheet("NOWHERE.DEF", "sheet.png", 0);
    EXPECT_FALSE(result.written);
    EXPECT_EQ(result.error, "can't read NOWHERE.DEF");
    EXPECT_FALSE(harness::file_exists("sheet.png"));
}

} // namespace

namespace {

// A sheet goes where a file may be replaced and nowhere else: never over
// its own definitions nor a file the program reads, never into a named
// pipe, and through a temporary renamed over the name, so that a link
// there is replaced and the file it led to is left alone.
TEST(SheetCommand, TheSheetIsWrittenOnlyWhereItMayGo) {
    const std::string definitions =
        "SEED = 1;\r\nAUTHOR = Sheet;\r\nTYPE 0;\r\nBOX, 0, 0, 0, 10, 10, 10;\r\nENDPIXEL;\r\n";
    struct Row {
        const char* name;
        const char* input;
        const char* output;
        void (*before)();
        const char* error; // "" when written
    };
    const Row rows[] = {
        {"its own input", "X.DEF", "X.DEF", [] {},
         "X.DEF is the sheet's own input; it was left alone"},
        {"its input by a link", "X.DEF", "LINK.PNG",
         [] { ASSERT_EQ(symlink("X.DEF", "LINK.PNG"), 0); },
         "LINK.PNG is the sheet's own input; it was left alone"},
        {"the definitions", "X.DEF", "PIXELS.DEF", [] {},
         "PIXELS.DEF is a file the program reads; a sheet never replaces it"},
        {"a named pipe", "X.DEF", "out.png", [] { ASSERT_EQ(mkfifo("out.png", 0644), 0); },
         "out.png is a named pipe, not a file"},
        {"a named pipe as input", "PIPE.DEF", "out.png",
         [] { ASSERT_EQ(mkfifo("PIPE.DEF", 0644), 0); }, "PIPE.DEF is a named pipe, not a file"},
        {"a link to another file", "X.DEF", "out.png",
         [] { ASSERT_EQ(symlink("victim", "out.png"), 0); }, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        harness::ScratchDir dir("sheet");
        ASSERT_TRUE(harness::write_file("X.DEF", definitions));
        ASSERT_TRUE(harness::write_file("PIXELS.DEF", definitions));
        ASSERT_TRUE(harness::write_file("victim", "victim"));
        row.before();
        const SheetResult result = make_sheet(row.input, row.output, 0);
        EXPECT_EQ(result.error, row.error);
        EXPECT_EQ(result.written, std::string(row.error).empty());
        EXPECT_EQ(harness::read_file("X.DEF"), definitions);
        EXPECT_EQ(harness::read_file("PIXELS.DEF"), definitions);
        EXPECT_EQ(harness::read_file("victim"), "victim");
        if (result.written) {
            EXPECT_EQ(read_png(row.output).width, result.width) << "a whole PNG under the name";
        }
    }
}

} // namespace
