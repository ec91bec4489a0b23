// Live definitions (--live) in a copy of the sample universe, on the
// scripted platform with real files and the real file watch: the viewer
// rests before the HARBOUR deck of pixel 0 while a writer saves PIXELS.DEF
// (in place, or by renaming a new file over it). A save is drawn at the
// next frame; a save that breaks the definition keeps the last good one and
// shows check's message over the picture until a save mends it; the world
// is never touched.
#include "app/check_command.h"
#include "app/live_definitions.h"
#include "app/main_loop.h"
#include "app/program.h"
#include "deflang/compiler.h"
#include "deflang/interpreter.h"
#include "harness/scratch_dir.h"
#include "harness/universe.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"
#include "render/view.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum class Save { kInPlace, kRename };

const char* save_name(Save how) {
    return how == Save::kInPlace ? "in place" : "by a rename";
}

void save(Save how, const std::string& text) {
    if (how == Save::kInPlace) {
        ASSERT_TRUE(harness::write_file("PIXELS.DEF", text));
    } else {
        ASSERT_TRUE(harness::write_file("PIXELS.NEW", text));
        ASSERT_EQ(std::rename("PIXELS.NEW", "PIXELS.DEF"), 0);
    }
}

// HARBOUR's deck, where the viewer rests in front of, kept in every edit:
// the docking point stays where it is.
const std::string kDeck = "DOCK, 0, 0, 0, 190, 190;\r\nRECTANGLE, 0, 0, 0, 200, 200, 1;\r\n";

// A line across the deck, below the eye (away from the message rows) and
// off the deck's grid: its half length tells one edit from another in the
// element trace.
std::string marker(int half_length) {
    const std::string h = std::to_string(half_length);
    return "LINE, -" + h + ", 0, 37, " + h + ", 0, 37;\r\n";
}

// The file with the elements of `section` ("TYPE 0;") replaced by `body`.
std::string with_section(const std::string& file, const std::string& section,
                         const std::string& body) {
    const size_t start = file.find(section + "\r\n");
    const size_t end = file.find("ENDPIXEL;", start);
    if (start == std::string::npos || end == std::string::npos) {
        ADD_FAILURE() << section << " is not in the file";
        return file;
    }
    const size_t from = start + section.size() + 2;
    return file.substr(0, from) + body + file.substr(end);
}

struct Frame {
    std::vector<uint8_t> image;
    std::vector<TraceItem> at_pixel; // what was drawn at pixel 0
};

// The half lengths of the marker lines drawn at pixel 0, in order.
std::vector<int> markers(const Frame& f) {
    std::vector<int> found;
    for (const TraceItem& t : f.at_pixel) {
        if (t.kind == kTraceLine && t.v[1] == 0 && t.v[4] == 0 && t.v[2] == 37 && t.v[5] == 37 &&
            t.v[0] == -t.v[3]) {
            found.push_back(static_cast<int>(t.v[3]));
        }
    }
    return found;
}

bool rows_equal(const Frame& a, const Frame& b, int first, int last) {
    return std::equal(a.image.begin() + first * kScreenWidth,
                      a.image.begin() + (last + 1) * kScreenWidth,
                      b.image.begin() + first * kScreenWidth);
}

// Rows the message may cover (five lines of text); the rows below it.
constexpr int kMessageLastRow = kLiveMessageRow + (kLiveMessageLines - 1) * kLiveMessageSpacing + 8;

class LiveFlight : public ::testing::Test {
  protected:
    // A new universe of 120 pixels and 300 objects, at rest before pixel 0,
    // with live definitions when `live`.
    void start(bool live) {
        reset_program_state();
        frame_hooks = live ? live_frame_hooks() : FrameHooks{};
        ASSERT_EQ(harness::start_new_universe(120, 300), -1) << scripted::output();
        ASSERT_EQ(world.pixel_type[0], 0) << "pixel 0 is a HARBOUR";
        harness::rest_before_docking_point(0);
        ASSERT_FALSE(harness::run_frames(2).ended());
    }
    void SetUp() override {
        harness::copy_universe();
        sample_ = harness::read_file("PIXELS.DEF");
    }
    void TearDown() override {
        frame_hooks = FrameHooks{};
        reset_program_state();
    }
    // One frame, with what it drew at pixel 0.
    Frame frame() {
        element_trace.recording = true;
        element_trace.items.clear();
        const harness::FrameEnd end = harness::run_frames(1);
        EXPECT_FALSE(end.ended()) << end.what();
        element_trace.recording = false;
        Frame f;
        f.image.assign(scripted::last_image(), scripted::last_image() + kImageBytes);
        for (const TraceItem& t : element_trace.items) {
            if (t.origin[0] == world.pixel_x[0] && t.origin[1] == world.pixel_y[0] &&
                t.origin[2] == world.pixel_z[0]) {
                f.at_pixel.push_back(t);
            }
        }
        element_trace.items.clear();
        return f;
    }
    std::string type0(const std::string& body) const {
        return with_section(sample_, "TYPE 0;", body);
    }
    std::vector<uint8_t> world_bytes() const {
        const uint8_t* w = reinterpret_cast<const uint8_t*>(&world);
        return std::vector<uint8_t>(w, w + sizeof world);
    }

    harness::ScratchDir dir_{"live"};
    std::string sample_;
};

// The writer's round: a change, a break, the mend; each saved both ways.
TEST_F(LiveFlight, EachSaveIsDrawnABreakKeepsTheLastGoodOneAndSaysWhy) {
    const Save ways[][3] = {{Save::kInPlace, Save::kRename, Save::kInPlace},
                            {Save::kRename, Save::kInPlace, Save::kRename}};
    for (const auto& way : ways) {
        SCOPED_TRACE(std::string("changed ") + save_name(way[0]) + ", broken " +
                     save_name(way[1]) + ", mended " + save_name(way[2]));
        start(true);
        const Frame before = frame();
        EXPECT_TRUE(markers(before).empty()) << "the sample's HARBOUR";
        EXPECT_TRUE(live.message.empty());

        // A change, with another SEED and a section more: only the
        // definition is taken, the world stays as it was made.
        const std::string changed = type0(kDeck + marker(100));
        std::string seeded = changed;
        seeded.replace(0, seeded.find(";"), "SEED = 7");
        seeded += "TYPE 26;\r\nDOT, 0, 0, 0;\r\nENDPIXEL;\r\n";
        save(way[0], seeded);
        const Frame drawn = frame();
        EXPECT_EQ(markers(drawn), std::vector<int>{100}) << "drawn at the next frame";
        EXPECT_FALSE(rows_equal(drawn, before, kMessageLastRow + 1, kScreenHeight - 1));
        EXPECT_TRUE(live.message.empty());
        EXPECT_EQ(world.type_count, 26);
        EXPECT_EQ(frame().image, drawn.image) << "and on";

        // Broken: an unknown keyword behind another marker.
        const std::string broken = type0(kDeck + marker(200) + "CUBE, 0, 0, 0, 5;\r\n");
        save(way[1], broken);
        scripted::start_run(); // only to clear the output captured so far
        const Frame kept = frame();
        EXPECT_EQ(markers(kept), std::vector<int>{100}) << "the last good one";
        EXPECT_TRUE(rows_equal(kept, drawn, kMessageLastRow + 1, kScreenHeight - 1));
        EXPECT_FALSE(rows_equal(kept, drawn, 0, kMessageLastRow)) << "the message is drawn";
        // The message is check's own line for the file.
        const CheckReport report = check_definition_file_aside("PIXELS.DEF");
        ASSERT_GE(report.errors, 1);
        const CheckDiagnostic& d = report.diagnostics[0];
        const std::string where = "PIXELS.DEF:" + std::to_string(d.line) + ":" +
                                  std::to_string(d.column) + ": ";
        EXPECT_NE(d.message.find("unknown keyword \"CUBE\""), std::string::npos) << d.message;
        std::string shown;
        for (const std::string& line : live.message) {
            shown += line;
        }
        EXPECT_EQ(shown, where + d.message);
        EXPECT_NE(scripted::output().find(where + "error: " + d.message + "\n"),
                  std::string::npos)
            << scripted::output();
        EXPECT_EQ(frame().image, kept.image) << "it stays until mended";

        // Mended: the same picture as before the break, no message.
        save(way[2], changed);
        const Frame mended = frame();
        EXPECT_EQ(markers(mended), std::vector<int>{100});
        EXPECT_TRUE(live.message.empty());
        EXPECT_EQ(mended.image, drawn.image);
        EXPECT_NE(scripted::output().find("PIXELS.DEF reloaded.\n"), std::string::npos);
        const std::vector<uint8_t> edited_world = world_bytes();
        const double at[3] = {view.x, view.y, view.z};

        // The world is the one a flight without any edit has after as many
        // frames: the same pixels, objects and viewer.
        harness::write_file("PIXELS.DEF", sample_);
        start(false);
        for (int k = 0; k < 6; ++k) {
            frame();
        }
        EXPECT_EQ(view.x, at[0]);
        EXPECT_EQ(view.y, at[1]);
        EXPECT_EQ(view.z, at[2]);
        EXPECT_TRUE(world_bytes() == edited_world) << "the world differs";
    }
}

// What is kept is each definition that fails, not the whole file, and what
// the program would stop at when it draws it fails too.
TEST_F(LiveFlight, OnlyTheDefinitionsThatFailAreKept) {
    std::string lf_only;
    const std::string changed = type0(kDeck + marker(100));
    for (char c : changed) {
        if (c != '\r') {
            lf_only += c;
        }
    }
    std::string headless = type0(kDeck + marker(400));
    headless.replace(headless.find("TYPE 3;\r\n"), 9, "TYPE 3:\r\n");
    struct Row {
        const char* name;
        std::string file;
        int drawn; // the marker at pixel 0 after the save
        std::vector<int16_t> kept;
        const char* shown; // in the message over the picture
    };
    const Row rows[] = {
        {"TYPE 1 broken, TYPE 0 changed",
         with_section(type0(kDeck + marker(300)), "TYPE 1;", "TOTALMASS, 500;\r\nDONUT, 0, 0;\r\n"),
         300, {1}, "missing parameter: DONUT takes 7 numbers"},
        {"a SPIRAL with a step of 0", type0(kDeck + marker(300) + "SPIRAL, 0, -50, 0, 2, 1, 0;\r\n"),
         100, {0}, "zero step"},
        {"the header of TYPE 3 mistyped", headless, 400, {3}, "TYPE 3"},
        {"LF line ends", lf_only, 100, {}, "LF line ends"},
    };
    start(true);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // From the same good file each time.
        save(Save::kRename, changed);
        ASSERT_EQ(markers(frame()), std::vector<int>{100});
        ASSERT_TRUE(live.message.empty());
        save(Save::kRename, row.file);
        const Frame f = frame();
        EXPECT_EQ(markers(f), std::vector<int>{row.drawn});
        if (!row.kept.empty()) {
            EXPECT_EQ(live.kept, row.kept);
        } else {
            // Every type and model.
            EXPECT_EQ(live.kept.size(), static_cast<size_t>(world.type_count + world.model_count - 3));
        }
        std::string shown;
        for (const std::string& line : live.message) {
            shown += line;
        }
        EXPECT_NE(shown.find(row.shown), std::string::npos) << shown;
        // A definition kept keeps its properties too: HALO's mass.
        EXPECT_EQ(defs.total_mass[1], 30000.0f);
        // The flight goes on, also where it would have stopped.
        EXPECT_FALSE(harness::run_frames(3).ended());
    }
}

// Without --live the file is not looked at again: the flight draws what
// start-up compiled, whatever is saved.
TEST_F(LiveFlight, WithoutLiveASaveIsNotRead) {
    start(false);
    const Frame before = frame();
    save(Save::kRename, type0(kDeck + marker(100)));
    const Frame after = frame();
    EXPECT_TRUE(markers(after).empty());
    EXPECT_EQ(after.image, before.image);
}

} // namespace
