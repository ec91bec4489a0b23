// Live definitions (--live) in a copy of the sample universe, on the
// scripted platform with real files and the real file watch: the viewer
// rests before the HARBOUR deck of pixel 0 while a writer saves PIXELS.DEF
// (in place, or by renaming a new file over it). A save is drawn at the
// next frame; a save that breaks the definition keeps the last good one and
// shows check's message over the picture until a save mends it; the world
// is never touched.
#include "app/writers/check_command.h"
#include "app/writers/live_definitions.h"
#include "app/program/main_loop.h"
#include "app/program/program.h"
#include "deflang/compiler.h"
#include "deflang/interpreter.h"
#include "harness/scratch_dir.h"
#include "harness/universe.h"
#include "platform/keycodes.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"
#include "platform/session.h"
#include "render/view.h"
#include "support/test_support.h"
#include "world/ghost.h"
#include "world/situation.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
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
        reset_session();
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
        reset_session();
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
        SCOPED_TRACE(std::string("changed ") + save_name(way[0]) + ", broken " + save_name(way[1]) +
                     ", mended " + save_name(way[2]));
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
        const std::string where =
            "PIXELS.DEF:" + std::to_string(d.line) + ":" + std::to_string(d.column) + ": ";
        EXPECT_NE(d.message.find("unknown keyword \"CUBE\""), std::string::npos) << d.message;
        std::string shown;
        for (const std::string& line : live.message) {
            shown += line;
        }
        EXPECT_EQ(shown, where + d.message);
        EXPECT_NE(scripted::output().find(where + "error: " + d.message + "\n"), std::string::npos)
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
        const double at[3] = {world.viewer.x, world.viewer.y, world.viewer.z};

        // The world is the one a flight without any edit has after as many
        // frames: the same pixels, objects and viewer.
        harness::write_file("PIXELS.DEF", sample_);
        start(false);
        for (int k = 0; k < 6; ++k) {
            frame();
        }
        EXPECT_EQ(world.viewer.x, at[0]);
        EXPECT_EQ(world.viewer.y, at[1]);
        EXPECT_EQ(world.viewer.z, at[2]);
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
         300,
         {1},
         "missing parameter: DONUT takes 7 numbers"},
        {"a SPIRAL with a step of 0",
         type0(kDeck + marker(300) + "SPIRAL, 0, -50, 0, 2, 1, 0;\r\n"),
         100,
         {0},
         "zero step"},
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
            EXPECT_EQ(live.kept.size(),
                      static_cast<size_t>(world.type_count + world.model_count - 3));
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

// Walking on the deck whose definition is then saved broken: every save
// empties the close cache, and the walker's collision test, which comes
// before the frame's drawing, asks for the pixel's type first. It gets the
// last good definition, as the drawing does: the pilot walks on, up the
// same step (a COLLISION box of the deck's type), and no compile of the
// flight ends the program.
TEST_F(LiveFlight, WalkingOnAPixelWhoseDefinitionBreaksGoesOn) {
    // An extended key at the next frame's first poll.
    const auto press = [](uint8_t scan) {
        scripted::key_at_frame(scripted::frames_presented(), 0, scan);
    };
    constexpr int kSaveAt = 3;
    const std::string deck = kDeck + "COLLISION, 0, -1, 14, 100, 1, 4;\r\n";
    const std::string good = type0(deck + marker(100));
    // Docked at pixel 0 and out of the cockpit, then eight steps north,
    // `file` saved before the fourth, as the pilot reaches the step: where
    // the pilot is after each.
    const auto walk = [&](const std::string& file) {
        std::vector<double> at;
        harness::write_file("PIXELS.DEF", good);
        start(true);
        FlightState& f = world.flight;
        EXPECT_EQ(markers(frame()), std::vector<int>{100});
        press(kScanF4);
        for (int i = 0; i < 80 && f.dock_progress != 23.0; ++i) {
            EXPECT_FALSE(harness::run_frames(1).ended());
        }
        EXPECT_EQ(f.dock_progress, 23.0);
        press(kScanF3);
        EXPECT_FALSE(harness::run_frames(1).ended());
        EXPECT_EQ(f.walking, 1) << "out of the cockpit";
        for (int i = 0; i < 8; ++i) {
            if (i == kSaveAt) {
                save(Save::kInPlace, file);
            }
            press(kScanCtrlUp);
            const harness::FrameEnd end = harness::run_frames(1);
            EXPECT_FALSE(end.ended()) << end.what();
            if (end.ended()) {
                break;
            }
            at.push_back(f.walker_z);
            at.push_back(f.walker_y);
        }
        EXPECT_EQ(f.walking, 1);
        return at;
    };
    const std::vector<double> on_good = walk(good);
    ASSERT_EQ(on_good.size(), 16u);
    EXPECT_GT(on_good[14], on_good[0]) << "the pilot walks north";
    EXPECT_NE(on_good[15], on_good[1]) << "and up the step";

    struct Row {
        const char* name;
        std::string broken;
    };
    const Row rows[] = {
        {"an unknown keyword", type0(deck + marker(200) + "CUBE, 0, 0, 0, 5;\r\n")},
        {"a missing parameter", type0(deck + marker(200) + "COLLISION, 0, 0;\r\n")},
        {"a grid too fine", type0(deck + marker(200) + "GRID, 0, 0, 0, 1, 1, 5000, 1;\r\n")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(walk(row.broken), on_good);
        EXPECT_EQ(live.kept, std::vector<int16_t>{0});
        EXPECT_EQ(markers(frame()), std::vector<int>{100}) << "the last good one is drawn";
    }
}

// More definitions close at once than the close cache holds is not a
// problem of one definition: it ends a live flight as it ends any other.
TEST_F(LiveFlight, TooManyCloseStillEndsTheFlight) {
    start(true);
    std::string everywhere = sample_;
    for (size_t at = everywhere.find("ENDPIXEL;"); at != std::string::npos;
         at = everywhere.find("ENDPIXEL;", at + 40)) {
        everywhere.insert(at, "TOTALMASS, 1E9;\r\n");
    }
    save(Save::kInPlace, everywhere);
    const harness::FrameEnd end = harness::run_frames(2);
    EXPECT_EQ(end.exit_code, 255) << end.what();
    EXPECT_NE(scripted::output().find("Too many close zandovir!!!\nBuffers couldn't take it."),
              std::string::npos);
}

// Live definitions with a ghost (--live --ghost): the ghost's plus stays
// where its track has it through a change, a break and the mend, and the
// edits are drawn as without it. Each frame is taken twice, with the ghost
// and with its track taken away (the viewer rests, so nothing else moves):
// the two differ, and only around the ghost.
TEST_F(LiveFlight, TheGhostStaysThroughEverySave) {
    start(true);
    // Halfway to the deck, below the message rows.
    const GhostPoint at{(world.viewer.x + world.pixel_x[0]) / 2,
                        (world.viewer.y + world.pixel_y[0]) / 2 + 10,
                        (world.viewer.z + world.pixel_z[0]) / 2};
    aim_camera(0);
    const auto seen = project_point(at.x, at.y, at.z);
    ASSERT_TRUE(seen.has_value());
    const int gx = seen->column;
    const int gy = seen->row;
    ASSERT_GT(gy, kMessageLastRow + 4);
    const auto with_and_without_ghost = [&](const char* stage, int expected_marker) {
        SCOPED_TRACE(stage);
        set_ghost_track(std::vector<GhostPoint>(100, at));
        const Frame ghosted = frame();
        set_ghost_track({});
        const Frame plain = frame();
        EXPECT_EQ(markers(ghosted), std::vector<int>{expected_marker});
        EXPECT_EQ(markers(plain), std::vector<int>{expected_marker});
        int changed = 0;
        for (int y = 0; y < kScreenHeight; ++y) {
            for (int x = 0; x < kScreenWidth; ++x) {
                const size_t i = static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(x);
                if (ghosted.image[i] != plain.image[i]) {
                    ++changed;
                    EXPECT_LE(std::abs(x - gx) + std::abs(y - gy), 4)
                        << "a change at " << x << "," << y << " far from the ghost";
                }
            }
        }
        EXPECT_GT(changed, 0) << "no ghost drawn";
    };
    const std::string changed = type0(kDeck + marker(100));
    save(Save::kRename, changed);
    with_and_without_ghost("changed", 100);
    save(Save::kInPlace, type0(kDeck + marker(200) + "CUBE, 0, 0, 0, 5;\r\n"));
    with_and_without_ghost("broken", 100);
    EXPECT_FALSE(live.message.empty());
    save(Save::kRename, type0(kDeck + marker(300)));
    with_and_without_ghost("mended", 300);
    EXPECT_TRUE(live.message.empty());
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

#ifdef QUORVELT_PROGRAM_PATH

// The built program as a writer runs it: `quorvelt --live s` in a copy of
// the sample universe, restoring a situation at rest before pixel 0, while
// the test saves PIXELS.DEF as an editor does. Without a window (SDL's
// dummy driver) what it prints is watched; in a window under Xvfb its
// snapshots (F6) too, and a situation it saves (Shift+T).
namespace {

using testing_support::Environment;
using testing_support::LaunchedProgram;

// A window to send keys to, and to take snapshots of.
struct Window {
    std::string display;
    std::string xdotool;
    std::string id;

    bool key(const std::string& name) const {
        const std::string command = "DISPLAY=" + display + " " + xdotool + " windowfocus --sync " +
                                    id + " key " + name + " >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }
};

// The picture of a snapshot the program writes for F6, rows top down.
std::vector<uint8_t> snapshot(const Window& window, LaunchedProgram& program) {
    std::remove("SNAP.BMP");
    EXPECT_TRUE(window.key("F6"));
    std::string bmp;
    program.wait_until(20, [&] {
        bmp = harness::read_file("SNAP.BMP");
        return bmp.size() >= 1078 + kImageBytes;
    });
    if (bmp.size() < 1078 + kImageBytes) {
        ADD_FAILURE() << "no snapshot";
        return {};
    }
    const size_t offset = static_cast<uint8_t>(bmp[10]) | static_cast<uint8_t>(bmp[11]) << 8;
    std::vector<uint8_t> image(kImageBytes);
    for (int row = 0; row < kScreenHeight; ++row) {
        std::memcpy(&image[row * kScreenWidth],
                    bmp.data() + offset + (kScreenHeight - 1 - row) * kScreenWidth, kScreenWidth);
    }
    return image;
}

bool image_rows_equal(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int first,
                      int last) {
    return a.size() == kImageBytes && b.size() == kImageBytes &&
           std::equal(a.begin() + first * kScreenWidth, a.begin() + (last + 1) * kScreenWidth,
                      b.begin() + first * kScreenWidth);
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// The situation at rest before pixel 0 of a new universe of 120 pixels and
// 300 objects, saved as QUORVELT.SIT.
void save_resting_situation() {
    ASSERT_EQ(harness::start_new_universe(120, 300), -1) << scripted::output();
    harness::rest_before_docking_point(0);
    ASSERT_FALSE(harness::run_frames(2).ended());
    ASSERT_TRUE(save_situation('S'));
    reset_session();
    reset_program_state();
}

void fly_and_edit(const Environment& environment, const Window* window_to_find) {
    harness::ScratchDir dir("live-program");
    harness::copy_universe();
    const std::string sample = harness::read_file("PIXELS.DEF");
    save_resting_situation();
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    LaunchedProgram program(QUORVELT_PROGRAM_PATH, {"--live", "s"}, environment);
    ASSERT_TRUE(program.wait_until(
        60, [&] { return program.output().find("PIXELS.DEF is watched") != std::string::npos; }))
        << program.output() << program.errors();
    Window window;
    if (window_to_find != nullptr) {
        window = *window_to_find;
        std::string id;
        const std::string find = "DISPLAY=" + window.display + " timeout 30 " + window.xdotool +
                                 " search --sync --onlyvisible --name '^QUORVELT$' 2>/dev/null";
        if (FILE* pipe = ::popen(find.c_str(), "r")) {
            char line[64] = {};
            if (std::fgets(line, sizeof line, pipe) != nullptr) {
                id = std::string(line, std::strcspn(line, "\n"));
            }
            ::pclose(pipe);
        }
        ASSERT_FALSE(id.empty()) << "no window came up";
        window.id = id;
    }
    const bool snapshots = window_to_find != nullptr;
    const std::vector<uint8_t> before =
        snapshots ? snapshot(window, program) : std::vector<uint8_t>{};

    // A change, saved by a rename, with another SEED.
    const std::string changed = with_section(sample, "TYPE 0;", kDeck + marker(100));
    std::string seeded = changed;
    seeded.replace(0, seeded.find(';'), "SEED = 7");
    save(Save::kRename, seeded);
    ASSERT_TRUE(program.wait_until(30, [&] {
        return count_of(program.output(), "PIXELS.DEF reloaded.\n") == 1;
    })) << program.output();
    const std::vector<uint8_t> drawn =
        snapshots ? snapshot(window, program) : std::vector<uint8_t>{};
    if (snapshots) {
        EXPECT_FALSE(image_rows_equal(drawn, before, kMessageLastRow + 1, kScreenHeight - 1))
            << "the change is not drawn";
    }

    // Broken, in place: check's own line for the file is printed.
    const std::string broken =
        with_section(sample, "TYPE 0;", kDeck + marker(200) + "CUBE, 0, 0, 0, 5;\r\n");
    save(Save::kInPlace, broken);
    const std::string report = format_check_report(check_definition_file("PIXELS.DEF", ""));
    const size_t at = report.find("error: unknown keyword \"CUBE\"");
    ASSERT_NE(at, std::string::npos) << report;
    const size_t line_start =
        report.rfind('\n', at) == std::string::npos ? 0 : report.rfind('\n', at) + 1;
    const std::string error_line =
        report.substr(line_start, report.find('\n', at) + 1 - line_start);
    ASSERT_TRUE(program.wait_until(
        30, [&] { return program.output().find(error_line) != std::string::npos; }))
        << program.output() << "\nwanted: " << error_line;
    EXPECT_NE(program.output().find("PIXELS.DEF: TYPE 0 is drawn as it was.\n"), std::string::npos);
    if (snapshots) {
        const std::vector<uint8_t> kept = snapshot(window, program);
        EXPECT_TRUE(image_rows_equal(kept, drawn, kMessageLastRow + 1, kScreenHeight - 1))
            << "the last good definition is not drawn";
        EXPECT_FALSE(image_rows_equal(kept, drawn, 0, kMessageLastRow)) << "no message";
    }

    // Mended, by a rename: the picture of the change again.
    save(Save::kRename, changed);
    ASSERT_TRUE(program.wait_until(30, [&] {
        return count_of(program.output(), "PIXELS.DEF reloaded.\n") == 2;
    })) << program.output();
    if (snapshots) {
        EXPECT_TRUE(snapshot(window, program) == drawn) << "not the picture of the change";
        // The world is the one restored: a situation saved now has the
        // viewer and the pixels of the one the flight began with.
        ASSERT_TRUE(window.key("shift+t"));
        ASSERT_TRUE(program.wait_until(20, [&] { return harness::file_exists("QUORVELT.TIT"); }));
        const std::string first = harness::read_file("QUORVELT.SIT");
        std::string now;
        program.wait_until(5, [&] {
            now = harness::read_file("QUORVELT.TIT");
            return now.size() == first.size();
        });
        ASSERT_EQ(now.size(), first.size());
        const int objects = static_cast<int>((first.size() - situation_file_length(120, 0)) / 52);
        const SituationLayout l = situation_layout(120, objects);
        ASSERT_EQ(l.end, first.size());
        // Pixels carried round by a rotor move on; every other stays.
        int moved = 0;
        int resting = 0;
        for (int p = 0; p < 120; ++p) {
            if (first[l.orbit_drives + p] != 0) {
                continue;
            }
            ++resting;
            for (size_t column : {l.pixel_x, l.pixel_y, l.pixel_z}) {
                moved += now.compare(column + 8 * p, 8, first, column + 8 * p, 8) != 0;
            }
        }
        EXPECT_GT(resting, 60);
        EXPECT_EQ(moved, 0) << "pixels were placed anew";
        EXPECT_EQ(now.substr(l.pixel_types, 240), first.substr(l.pixel_types, 240));
        EXPECT_TRUE(
            now.compare(l.viewer, l.flight - l.viewer, first, l.viewer, l.flight - l.viewer) == 0)
            << "the viewer moved";
    }
    ::kill(program.pid(), SIGTERM);
    ASSERT_TRUE(program.ended_within(10));
    EXPECT_EQ(program.exit_code(), 0) << program.output() << program.errors();
}

} // namespace

TEST(LiveProgram, WithoutAWindowItPrintsWhatItKeeps) {
    fly_and_edit({{"SDL_VIDEODRIVER", "dummy"}}, nullptr);
}

// Needs Xvfb and xdotool; only where they are missing is this skipped.
TEST(LiveProgram, InAWindowTheSnapshotsShowEachSave) {
    const std::string xvfb = testing_support::find_in_path("Xvfb");
    const std::string xdotool = testing_support::find_in_path("xdotool");
    if (xvfb.empty() || xdotool.empty()) {
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    }
    testing_support::XvfbServer server(xvfb);
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    const Window window{server.display(), xdotool, ""};
    fly_and_edit({{"DISPLAY", server.display()}, {"SDL_VIDEODRIVER", ""}, {"WAYLAND_DISPLAY", ""}},
                 &window);
}

#endif
