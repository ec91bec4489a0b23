// The definition viewer on the scripted platform: it draws the definition,
// follows the file as it is saved (a broken save shows check's message and
// keeps the last good drawing), turns and zooms with the keys, and ends
// with Esc.
#include "app/writers/view_command.h"

#include "app/writers/check_command.h"
#include "harness/scratch_dir.h"
#include "platform/keycodes.h"
#include "platform/overlay.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"
#include "render/font.h"
#include "render/view.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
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
    std::map<int, size_t> message; // segments over the picture
    scripted::observe_frames([&](int frame, const uint8_t* image, const uint8_t*) {
        frames[frame] = std::vector<uint8_t>(image, image + kImageBytes);
        message[frame] = window_overlay.parts[kWriterOverlay].size();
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

    // The error text lies over rows 0..40, in the window only; the drawing
    // stays in the middle rows and the readout's two lines are below row
    // 170.
    const int text_last = 40, middle_first = 60, middle_last = 165;
    EXPECT_GT(lit(frames[5], middle_first, middle_last), 0) << "the sphere";
    EXPECT_EQ(lit(frames[5], 0, text_last), 0);
    EXPECT_EQ(message[5], 0u) << "no message";
    EXPECT_GT(lit(frames[5], 172, 199), 0) << "the readout";
    // The save after frame 10 shows at the next frame.
    EXPECT_EQ(frames[10], frames[5]);
    EXPECT_NE(rows(frames[11], middle_first, middle_last),
              rows(frames[10], middle_first, middle_last));
    // A broken save: the message over the picture, not in it, and the last
    // good drawing.
    EXPECT_GT(message[21], 0u);
    EXPECT_EQ(lit(frames[21], 0, text_last), 0);
    EXPECT_EQ(rows(frames[21], middle_first, middle_last),
              rows(frames[19], middle_first, middle_last));
    // Mended: no message, the same drawing.
    EXPECT_EQ(message[31], 0u);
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
    std::map<int, std::vector<OverlaySegment>> message; // over the picture
    scripted::observe_frames([&](int frame, const uint8_t* image, const uint8_t*) {
        frames[frame] = std::vector<uint8_t>(image, image + kImageBytes);
        message[frame] = window_overlay.parts[kWriterOverlay];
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
    const int middle_first = 60, middle_last = 165;
    EXPECT_TRUE(message[9].empty()) << "no message";
    for (int frame : {11, 21, 31, 41}) {
        SCOPED_TRACE(frame);
        EXPECT_FALSE(message[frame].empty()) << "the message";
        EXPECT_EQ(rows(frames[frame], middle_first, middle_last),
                  rows(frames[9], middle_first, middle_last))
            << "the sphere as it was";
    }
    EXPECT_FALSE(message[11] == message[21]) << "each kind named";
    EXPECT_TRUE(message[51].empty()) << "no message";
    EXPECT_NE(rows(frames[51], middle_first, middle_last),
              rows(frames[9], middle_first, middle_last))
        << "the box";
}

// Where the viewer's camera is, read back from its position: around the
// definition by `yaw`, above it by `elevation` (degrees), at `distance`.
struct Orbit {
    double yaw, elevation, distance;
    int column, row; // where the definition's origin is seen; -1: not seen
};

Orbit orbit_now() {
    const CameraBasis& c = view.camera;
    Orbit o;
    o.distance = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
    o.elevation = std::asin(-c.y / o.distance) * 180 / 3.14159265358979;
    o.yaw = std::atan2(c.x, -c.z) * 180 / 3.14159265358979;
    const auto seen = project_point(0, 0, 0);
    o.column = seen ? seen->column : -1;
    o.row = seen ? seen->row : -1;
    return o;
}

// Every control of the viewer, one at a time from the first view (around
// by 0 degrees, 20 above, at 600): the camera turns around the definition,
// which stays in the middle of the picture, up and down as far as 85
// degrees, and nearer or farther by a quarter a step; B shows the boxes.
TEST(ViewCommand, EveryControlTurnsAroundOrZooms) {
    harness::ScratchDir dir("view-controls");
    // Lopsided, so that every turn changes the picture; a DOCK area and a
    // COLLISION box for B to show.
    ASSERT_TRUE(harness::write_file(
        "PIXELS.DEF", definitions("DOCK, 0, 0, 0, 60, 40;\r\nBOX, 0, 0, 0, 30, 20, 10;\r\n"
                                  "LINE, 0, 0, 0, 120, 0, 0;\r\n"
                                  "COLLISION, 0, -30, 0, 80, 10, 50;\r\n")));
    const auto keys = [](uint8_t scan, int n) {
        return [scan, n] {
            for (int i = 0; i < n; ++i) {
                scripted::key_at_frame(5, 0, scan);
            }
        };
    };
    struct Row {
        const char* name;
        std::function<void()> act;
        double yaw, elevation, distance;
    };
    const double d = 600;
    const Row controls[] = {
        {"nothing", [] {}, 0, 20, d},
        {"Right x6", keys(kScanRight, 6), 30, 20, d},
        {"Left x6", keys(kScanLeft, 6), -30, 20, d},
        {"Right x40: on round", keys(kScanRight, 40), -160, 20, d},
        {"Up x3", keys(kScanUp, 3), 0, 35, d},
        {"Up x20: stops at 85", keys(kScanUp, 20), 0, 85, d},
        {"Down x40: stops at -85", keys(kScanDown, 40), 0, -85, d},
        {"PgUp x2", keys(kScanPageUp, 2), 0, 20, d / 1.25 / 1.25},
        {"PgDn x2", keys(kScanPageDown, 2), 0, 20, d * 1.25 * 1.25},
        {"wheel away x2", [] { scripted::wheel_at_frame(5, 2); }, 0, 20, d / 1.25 / 1.25},
        {"wheel back x1", [] { scripted::wheel_at_frame(5, -1); }, 0, 20, d * 1.25},
        {"mouse right 40", [] { scripted::mouse_at_frame(5, 40, 0); }, 10, 20, d},
        {"mouse left 40", [] { scripted::mouse_at_frame(5, -40, 0); }, -10, 20, d},
        {"mouse up 40", [] { scripted::mouse_at_frame(5, 0, -40); }, 0, 30, d},
        {"mouse down 1000", [] { scripted::mouse_at_frame(5, 0, 1000); }, 0, -85, d},
        {"mouse right 3, four times: slow motion adds up",
         [] {
             for (int frame : {4, 5, 6, 7}) {
                 scripted::mouse_at_frame(frame, 3, 0);
             }
         },
         3, 20, d},
    };
    std::vector<uint8_t> first;
    for (const Row& row : controls) {
        SCOPED_TRACE(row.name);
        scripted::reset();
        Orbit seen{};
        std::vector<uint8_t> image;
        scripted::observe_frames([&](int frame, const uint8_t* shown, const uint8_t*) {
            if (frame == 10) {
                seen = orbit_now();
                image.assign(shown, shown + kImageBytes);
            }
        });
        row.act();
        scripted::key_at_frame(12, kKeyEscape);
        ASSERT_EQ(run_view("PIXELS.DEF", 0, 0), 0);
        EXPECT_NEAR(seen.yaw, row.yaw, 0.01);
        EXPECT_NEAR(seen.elevation, row.elevation, 0.01);
        EXPECT_NEAR(seen.distance, row.distance, 0.01);
        // Whichever way it turns, the camera looks at the definition.
        EXPECT_NEAR(seen.column, 160, 2);
        EXPECT_NEAR(seen.row, 100, 2);
        if (first.empty()) {
            first = image;
        } else {
            EXPECT_NE(rows(image, 0, 165), rows(first, 0, 165)) << "the picture is the same";
        }
    }
    // B shows the boxes and the floor, and B again hides them.
    std::map<int, std::vector<uint8_t>> frames;
    scripted::reset();
    scripted::observe_frames([&](int frame, const uint8_t* shown, const uint8_t*) {
        frames[frame] = std::vector<uint8_t>(shown, shown + kImageBytes);
    });
    scripted::key_at_frame(5, 'b');
    scripted::key_at_frame(8, 'B');
    scripted::key_at_frame(10, kKeyEscape);
    ASSERT_EQ(run_view("PIXELS.DEF", 0, 0), 0);
    EXPECT_GT(lit(frames[6], 0, 165), lit(frames[4], 0, 165) + 100);
    EXPECT_EQ(rows(frames[9], 0, 165), rows(frames[4], 0, 165));

    // A model: the box its DOCK gives its objects.
    ASSERT_TRUE(harness::write_file(
        "PIXELS.DEF", "SEED = 3;\r\nAUTHOR = View_Test;\r\nTYPE 0;\r\nDOT, 0, 0, 0;\r\n"
                      "ENDPIXEL;\r\nMODEL 0;\r\nDOCK, 60, 30, 60, -30, 0;\r\n"
                      "LINE, 0, 0, 0, 10, 0, 0;\r\nENDPIXEL;\r\n"));
    frames.clear();
    scripted::reset();
    scripted::observe_frames([&](int frame, const uint8_t* shown, const uint8_t*) {
        frames[frame] = std::vector<uint8_t>(shown, shown + kImageBytes);
    });
    scripted::key_at_frame(5, 'b');
    scripted::key_at_frame(8, kKeyEscape);
    ASSERT_EQ(run_view("PIXELS.DEF", 250, 0), 0);
    EXPECT_GT(lit(frames[6], 0, 165), lit(frames[4], 0, 165) + 100) << "the model's box";
}

// A save that compiles but that check warns of: the warning is shown over
// the picture, and goes when the file is mended.
TEST(ViewCommand, ShowsChecksWarningsOfTheDefinition) {
    harness::ScratchDir dir("view-warnings");
    const std::string good = definitions("COLLISION, 0, 0, 0, 10, 10, 10;\r\nBOX, 0, 0, 0, 40, 20, 40;\r\n");
    const std::string missing =
        definitions("COLLISION, 0, 0, 0, 10, 10, 10\r\nBOX, 0, 0, 0, 40, 20, 40;\r\n");
    ASSERT_TRUE(harness::write_file("PIXELS.DEF", good));
    scripted::reset();
    std::map<int, std::vector<OverlaySegment>> message;
    std::map<int, std::vector<uint8_t>> frames;
    scripted::observe_frames([&](int frame, const uint8_t* shown, const uint8_t*) {
        message[frame] = window_overlay.parts[kWriterOverlay];
        frames[frame] = std::vector<uint8_t>(shown, shown + kImageBytes);
        if (frame == 5) {
            harness::write_file("PIXELS.DEF", missing);
        } else if (frame == 10) {
            harness::write_file("PIXELS.DEF", good);
        }
    });
    scripted::key_at_frame(15, kKeyEscape);
    ASSERT_EQ(run_view("PIXELS.DEF", 0, 0), 0);
    EXPECT_TRUE(message[4].empty());
    EXPECT_FALSE(message[7].empty()) << "the warning";
    // "warning: LINE:COLUMN: " and check's message, in lines of 38
    // characters, lower case drawn with the capitals' glyphs.
    harness::write_file("PIXELS.DEF", missing);
    const CheckReport report = check_definition_file_aside("PIXELS.DEF");
    ASSERT_EQ(report.warnings, 1);
    const CheckDiagnostic& d = report.diagnostics.back();
    const std::string text = "warning: " + std::to_string(d.line) + ":" +
                             std::to_string(d.column) + ": " + d.message;
    size_t strokes = 0;
    for (size_t i = 0; i < text.size() && i < 5 * 38; ++i) {
        const int c = std::toupper(static_cast<unsigned char>(text[i]));
        strokes += c >= 32 && c <= 96 ? static_cast<size_t>(font_glyphs[c - 32].stroke_count) : 0;
    }
    EXPECT_EQ(message[7].size(), strokes);
    EXPECT_EQ(lit(frames[7], 0, 40), 0) << "not in the image";
    EXPECT_TRUE(message[12].empty()) << "mended";
}

// However the file is caught, the viewer goes on: the last good drawing
// stays, the problem is shown, and a mended save brings the drawing back.
TEST(ViewCommand, NoBadSaveEndsIt) {
    harness::ScratchDir dir("view-bad-saves");
    const std::string good = definitions("BOX, 0, 0, 0, 60, 20, 60;\r\n");
    const std::string other = definitions("SPHERE, 0, 0, 0, 40, 40, 30;\r\n");
    std::string renumbered = good;
    renumbered.replace(renumbered.find("TYPE 0;"), 7, "TYPE 1;");
    const struct {
        const char* name;
        std::string file; // empty with `remove`: no file at all
        bool remove;
    } saves[] = {
        {"half written: nothing yet", "", false},
        {"half written: the header only", good.substr(0, good.find("TYPE 0;")), false},
        {"half written: cut in the body", good.substr(0, good.find("BOX") + 10), false},
        {"half written: no ENDPIXEL", good.substr(0, good.find("ENDPIXEL")), false},
        {"the section taken away", renumbered, false},
        {"a section added before it", "SEED = 3;\r\nAUTHOR = V;\r\nTYPE 0;\r\nTYPE 0;\r\n" +
                                          good.substr(good.find("TYPE 0;") + 9), false},
        {"the file gone (between the remove and the rename)", "", true},
    };
    for (const auto& row : saves) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(harness::write_file("PIXELS.DEF", good));
        scripted::reset();
        std::map<int, std::vector<uint8_t>> frames;
        std::map<int, size_t> message;
        scripted::observe_frames([&](int frame, const uint8_t* shown, const uint8_t*) {
            frames[frame] = std::vector<uint8_t>(shown, shown + kImageBytes);
            message[frame] = window_overlay.parts[kWriterOverlay].size();
            if (frame == 5) {
                if (row.remove) {
                    std::remove("PIXELS.DEF");
                } else {
                    harness::write_file("PIXELS.DEF", row.file);
                }
            } else if (frame == 10) {
                harness::write_file("PIXELS.DEF", other);
            }
        });
        scripted::key_at_frame(15, kKeyEscape);
        ASSERT_EQ(run_view("PIXELS.DEF", 0, 0), 0) << "ended";
        ASSERT_GE(frames.size(), 14u);
        EXPECT_EQ(message[4], 0u);
        EXPECT_GT(message[7], 0u) << "the problem is shown";
        EXPECT_EQ(rows(frames[7], 0, 165), rows(frames[4], 0, 165)) << "the last good drawing";
        EXPECT_EQ(message[12], 0u) << "mended";
        EXPECT_NE(rows(frames[12], 0, 165), rows(frames[4], 0, 165)) << "the new drawing";
    }
}

// The readout's upper line is the drawing's cost a frame: two ASTERISKs,
// of step 30 and of step 5, seen from as far, share the lower line (name,
// distance, level, elements) but not the cost.
TEST(ViewCommand, TheReadoutGivesTheDrawingsCost) {
    harness::ScratchDir dir("view-cost");
    std::map<std::string, std::vector<uint8_t>> shown;
    for (const char* element : {"ASTERISK, 0, 0, 0, 20, 30;\r\n", "ASTERISK, 0, 0, 0, 20, 5;\r\n"}) {
        ASSERT_TRUE(harness::write_file("PIXELS.DEF", definitions(element)));
        scripted::reset();
        scripted::observe_frames([&](int frame, const uint8_t* image, const uint8_t*) {
            if (frame == 3) {
                shown[element] = std::vector<uint8_t>(image, image + kImageBytes);
            }
        });
        scripted::key_at_frame(5, kKeyEscape);
        ASSERT_EQ(run_view("PIXELS.DEF", 0, 0), 0);
    }
    ASSERT_EQ(shown.size(), 2u);
    const std::vector<uint8_t>& coarse = shown.begin()->second;
    const std::vector<uint8_t>& fine = shown.rbegin()->second;
    EXPECT_EQ(rows(coarse, 186, 199), rows(fine, 186, 199)) << "the lower line";
    EXPECT_NE(rows(coarse, 170, 182), rows(fine, 170, 182)) << "the cost";
    EXPECT_GT(lit(coarse, 170, 182), 0);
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
