// The definition viewer on the scripted platform: it draws the definition,
// follows the file as it is saved (a broken save shows check's message and
// keeps the last good drawing), turns and zooms with the keys, and ends
// with Esc.
#include "app/writers/view_command.h"

#include "harness/scratch_dir.h"
#include "platform/keycodes.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <map>
#include <string>
#include <vector>

namespace {

std::string definitions(const std::string& type0) {
    std::string text = "SEED = 3;\r\nAUTHOR = View_Test;\r\nTYPE 0;\r\n" + type0 +
                       "ENDPIXEL;\r\nMODEL 0;\r\nBOX, 0, 0, 0, 10, 10, 10;\r\nENDPIXEL;\r\n";
    return text;
}

int lit(const std::vector<uint8_t>& image, int first_row, int last_row) {
    int n = 0;
    for (int y = first_row; y <= last_row; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            n += image[static_cast<size_t>(y) * kScreenWidth + x] != 0;
        }
    }
    return n;
}

std::vector<uint8_t> rows(const std::vector<uint8_t>& image, int first_row, int last_row) {
    return std::vector<uint8_t>(image.begin() + first_row * kScreenWidth,
                                image.begin() + (last_row + 1) * kScreenWidth);
}

TEST(ViewCommand, FollowsTheFileAndTheKeys) {
    harness::ScratchDir dir("view");
    const std::string sphere = "SPHERE, 0, 0, 0, 40, 40, 30;\r\n";
    const std::string box = "BOX, 0, 0, 0, 60, 20, 60;\r\n";
    ASSERT_TRUE(harness::write_file("PIXELS.DEF", definitions(sphere)));
    scripted::reset();
    // The saves, after the frame of the number.
    const std::map<int, std::string> saves = {
        {10, definitions(box)},                           // another drawing
        {20, definitions(box + "CUBE, 0, 0, 0, 5;\r\n")}, // broken
        {30, definitions(box)},                           // mended, by a rename
    };
    std::map<int, std::vector<uint8_t>> frames;
    scripted::observe_frames([&](int frame, const uint8_t* image, const uint8_t*) {
        frames[frame] = std::vector<uint8_t>(image, image + kImageBytes);
        const auto save = saves.find(frame);
        if (save != saves.end() && frame == 30) {
            // As many editors save: a new file renamed over the old one.
            harness::write_file("PIXELS.NEW", save->second);
            std::rename("PIXELS.NEW", "PIXELS.DEF");
        } else if (save != saves.end()) {
            harness::write_file("PIXELS.DEF", save->second);
        }
    });
    scripted::key_at_frame(40, 0, kScanPageUp);
    scripted::key_at_frame(40, 0, kScanPageUp);
    scripted::key_at_frame(45, kKeyEscape);
    EXPECT_EQ(run_view("PIXELS.DEF", 0, 0), 0);
    EXPECT_FALSE(scripted::window_open());
    ASSERT_GE(frames.size(), 45u);

    // Rows 0..40 hold the error text; the drawing stays in the middle rows
    // and the readout is below row 180.
    const int text_last = 40, middle_first = 60, middle_last = 175;
    EXPECT_GT(lit(frames[5], middle_first, middle_last), 0) << "the sphere";
    EXPECT_EQ(lit(frames[5], 0, text_last), 0) << "no message";
    EXPECT_GT(lit(frames[5], 180, 199), 0) << "the readout";
    // The save after frame 10 shows at the next frame.
    EXPECT_EQ(frames[10], frames[5]);
    EXPECT_NE(rows(frames[11], middle_first, middle_last),
              rows(frames[10], middle_first, middle_last));
    // A broken save: the message, and the last good drawing.
    EXPECT_GT(lit(frames[21], 0, text_last), 0);
    EXPECT_EQ(rows(frames[21], middle_first, middle_last),
              rows(frames[19], middle_first, middle_last));
    // Mended: no message, the same drawing.
    EXPECT_EQ(lit(frames[31], 0, text_last), 0);
    EXPECT_EQ(frames[31], frames[19]);
    // PgUp twice: nearer, larger.
    EXPECT_GT(lit(frames[42], middle_first, middle_last),
              lit(frames[39], middle_first, middle_last));
}

// The file turned into what no reload may read (a named pipe, a link to
// /dev/zero, a directory, a huge file), one after the other: each is
// refused without being opened, the last good drawing stays with the
// message, and a regular file again is drawn with no message.
TEST(ViewCommand, AFileThatIsNoLongerAFileKeepsTheDrawing) {
    harness::ScratchDir dir("view");
    const std::string sphere = "SPHERE, 0, 0, 0, 40, 40, 30;\r\n";
    const std::string box = "BOX, 0, 0, 0, 60, 20, 60;\r\n";
    ASSERT_TRUE(harness::write_file("PIXELS.DEF", definitions(sphere)));
    scripted::reset();
    std::map<int, std::vector<uint8_t>> frames;
    scripted::observe_frames([&](int frame, const uint8_t* image, const uint8_t*) {
        frames[frame] = std::vector<uint8_t>(image, image + kImageBytes);
        if (frame % 10 != 0) {
            return;
        }
        std::remove("PIXELS.DEF");
        rmdir("PIXELS.DEF");
        if (frame == 10) {
            mkfifo("PIXELS.DEF", 0644);
        } else if (frame == 20) {
            symlink("/dev/zero", "PIXELS.DEF");
        } else if (frame == 30) {
            mkdir("PIXELS.DEF", 0755);
        } else if (frame == 40) {
            harness::write_file("PIXELS.DEF", "");
            truncate("PIXELS.DEF", off_t{1} << 30);
        } else if (frame == 50) {
            harness::write_file("PIXELS.DEF", definitions(box));
        }
    });
    scripted::key_at_frame(55, kKeyEscape);
    EXPECT_EQ(run_view("PIXELS.DEF", 0, 0), 0);
    ASSERT_GE(frames.size(), 55u);
    const int text_last = 40, middle_first = 60, middle_last = 175;
    EXPECT_EQ(lit(frames[9], 0, text_last), 0) << "no message";
    for (int frame : {11, 21, 31, 41}) {
        SCOPED_TRACE(frame);
        EXPECT_GT(lit(frames[frame], 0, text_last), 0) << "the message";
        EXPECT_EQ(rows(frames[frame], middle_first, middle_last),
                  rows(frames[9], middle_first, middle_last))
            << "the sphere as it was";
    }
    EXPECT_NE(rows(frames[11], 0, text_last), rows(frames[21], 0, text_last))
        << "each kind named";
    EXPECT_EQ(lit(frames[51], 0, text_last), 0) << "no message";
    EXPECT_NE(rows(frames[51], middle_first, middle_last),
              rows(frames[9], middle_first, middle_last))
        << "the box";
}

TEST(ViewCommand, NamesTheDefinition) {
    struct Row {
        const char* kind;
        const char* number;
        int slot;
    };
    const Row rows[] = {{"TYPE", "0", 0},    {"TYPE", "249", 249},  {"TYPE", "250", -1},
                        {"MODEL", "0", 250}, {"MODEL", "399", 649}, {"MODEL", "400", -1},
                        {"MODEL", "-1", -1}, {"TYPE", "3x", -1},    {"type", "3", -1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.kind) + " " + row.number);
        EXPECT_EQ(view_slot(row.kind, row.number), row.slot);
    }
}

} // namespace
