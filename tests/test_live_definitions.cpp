// Live definitions (--live) in a copy of the sample universe, on the
// scripted platform with real files and the real file watch: the viewer
// rests before the HARBOUR deck of pixel 0 while a writer saves PIXELS.DEF
// (in place, or by renaming a new file over it). A save is drawn at the
// next frame; a save that breaks the definition keeps the last good one and
// shows check's message over the picture until a save mends it; the world
// is never touched.
#include "app/program/main_loop.h"
#include "app/program/program.h"
#include "app/writers/check_command.h"
#include "app/writers/live_definitions.h"
#include "deflang/compiler.h"
#include "deflang/interpreter.h"
#include "harness/scratch_dir.h"
#include "harness/universe.h"
#include "platform/keycodes.h"
#include "platform/platform.h"
#include "platform/overlay.h"
#include "platform/platform_scripted.h"
#include "platform/session.h"
#include "render/font.h"
#include "render/view.h"
#include "support/test_support.h"
#include "world/ghost.h"
#include "world/situation.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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

// The lines of live.message as they should lie over the picture.
std::vector<OverlaySegment> message_segments() {
    std::vector<OverlaySegment> segments;
    for (size_t i = 0; i < live.message.size(); ++i) {
        append_flat_text_segments(8, kLiveMessageRow + static_cast<int>(i) * kLiveMessageSpacing,
                                  live.message[i], kLiveMessageChars, segments);
    }
    return segments;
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

        // A change, with another SEED and a section more: the definitions
        // are taken (the new TYPE 26 too, for the preview), the world stays
        // as it was made.
        const std::string added = "TYPE 26;\r\nDOT, 0, 0, 0;\r\nENDPIXEL;\r\n";
        const std::string changed = type0(kDeck + marker(100)) + added;
        std::string seeded = changed;
        seeded.replace(0, seeded.find(";"), "SEED = 7");
        save(way[0], seeded);
        const Frame drawn = frame();
        EXPECT_EQ(markers(drawn), std::vector<int>{100}) << "drawn at the next frame";
        EXPECT_FALSE(rows_equal(drawn, before, kMessageLastRow + 1, kScreenHeight - 1));
        EXPECT_TRUE(live.message.empty());
        EXPECT_EQ(world.type_count, 27) << "the section added is read";
        EXPECT_EQ(frame().image, drawn.image) << "and on";

        // Broken: an unknown keyword behind another marker.
        const std::string broken = type0(kDeck + marker(200) + "CUBE, 0, 0, 0, 5;\r\n") + added;
        save(way[1], broken);
        scripted::start_run(); // only to clear the output captured so far
        const Frame kept = frame();
        EXPECT_EQ(markers(kept), std::vector<int>{100}) << "the last good one";
        EXPECT_EQ(kept.image, drawn.image) << "the message is over the picture, not in it";
        EXPECT_EQ(window_overlay.parts[kWriterOverlay], message_segments());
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
        EXPECT_TRUE(window_overlay.parts[kWriterOverlay].empty());
        EXPECT_EQ(mended.image, drawn.image);
        EXPECT_NE(scripted::output().find("PIXELS.DEF reloaded.\n"), std::string::npos);
        // Only the count of types differs from a world made without the
        // section added.
        world.type_count = 26;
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

// A PIXELS.DEF that turns into something no reload may read (a named pipe
// would wait for a writer, /dev/zero never ends, a huge file takes the
// memory) is refused at the next frame without being opened: the last good
// drawing stays, the message names the kind of file, and a regular file
// saved again is drawn.
TEST_F(LiveFlight, AFileThatIsNoLongerAFileKeepsTheLastGoodDrawing) {
    struct Row {
        const char* name;
        void (*make)();
        const char* said;
    };
    const Row rows[] = {
        {"a named pipe", [] { ASSERT_EQ(mkfifo("PIXELS.DEF", 0644), 0); },
         "PIXELS.DEF is a named pipe, not a file"},
        {"a link to /dev/zero", [] { ASSERT_EQ(symlink("/dev/zero", "PIXELS.DEF"), 0); },
         "PIXELS.DEF is a character device, not a file"},
        {"a directory", [] { ASSERT_EQ(mkdir("PIXELS.DEF", 0755), 0); },
         "PIXELS.DEF is a directory, not a file"},
        {"a huge file",
         [] {
             const int fd = open("PIXELS.DEF", O_WRONLY | O_CREAT | O_TRUNC, 0644);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(ftruncate(fd, off_t{1} << 30), 0);
             close(fd);
         },
         "PIXELS.DEF is larger than 64 MiB"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        harness::write_file("PIXELS.DEF", sample_);
        start(true);
        save(Save::kRename, type0(kDeck + marker(100)));
        const Frame drawn = frame();
        ASSERT_EQ(markers(drawn), std::vector<int>{100});
        ASSERT_EQ(std::remove("PIXELS.DEF"), 0);
        row.make();
        scripted::start_run(); // only to clear the output captured so far
        const Frame kept = frame();
        EXPECT_EQ(markers(kept), std::vector<int>{100}) << "the last good one";
        EXPECT_TRUE(rows_equal(kept, drawn, kMessageLastRow + 1, kScreenHeight - 1));
        std::string shown;
        for (const std::string& line : live.message) {
            shown += line;
        }
        EXPECT_EQ(shown, std::string(row.said) + "; the definitions are drawn as they were");
        EXPECT_EQ(scripted::output(),
                  std::string(row.said) + "; the definitions are drawn as they were.\n");
        // A regular file again: read and drawn.
        ASSERT_EQ(std::system("rm -rf PIXELS.DEF"), 0);
        save(Save::kRename, type0(kDeck + marker(300)));
        EXPECT_EQ(markers(frame()), std::vector<int>{300});
        EXPECT_TRUE(live.message.empty());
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

// Every place a save can catch the pilot in, with every kind of bad save:
// the flight goes on, the last good definitions are drawn and used for the
// walk, and the problem is kept and shown until a save mends it.
TEST_F(LiveFlight, NoBadSaveEndsTheFlightWhereverThePilotIs) {
    const auto press = [](uint8_t scan) {
        scripted::key_at_frame(scripted::frames_presented(), 0, scan);
    };
    const std::string deck = kDeck + "COLLISION, 0, -1, 14, 100, 1, 4;\r\n";
    const std::string good = type0(deck + marker(100));
    // MODEL 0 with a box of its own, for the objects put on the deck.
    const std::string model0 = "MODEL 0;";
    const std::string good_models =
        with_section(good, model0, "TOTALMASS, 50;\r\nCOLLISION, 0, 0, 0, 20, 8, 20;\r\n");
    const size_t type0_at = good_models.find("TYPE 0;\r\n");
    const size_t type0_end = good_models.find("ENDPIXEL;\r\n", type0_at) + 11;
    const size_t body_at = type0_at + 9;
    std::string removed = good_models;
    removed.erase(type0_at, type0_end - type0_at);
    std::string renumbered = good_models;
    renumbered.replace(renumbered.find("TYPE 1;\r\n"), 9, "TYPE 0;\r\n");

    enum class Place { kResting, kDocked, kClimbingOut, kWalking, kWalkingAmongObjects, kBoarding };
    struct Row {
        const char* name;
        Place place;
        std::string file;
        std::vector<int16_t> kept; // empty: every definition is good
        bool shown;                // a message over the picture
    };
    const std::string cube = "CUBE, 0, 0, 0, 5;\r\n";
    const std::string broken = with_section(good_models, "TYPE 0;", deck + marker(200) + cube);
    const std::string model_broken =
        with_section(good_models, model0, "COLLISION, 0, 0, 0, 20, 8;\r\n");
    const int16_t model0_slot = kFirstModelSlot + 3;
    const Row rows[] = {
        {"resting, TYPE 0 broken", Place::kResting, broken, {0}, true},
        {"docked, TYPE 0 broken", Place::kDocked, broken, {0}, true},
        {"climbing out, TYPE 0 broken", Place::kClimbingOut, broken, {0}, true},
        {"boarding again, TYPE 0 broken", Place::kBoarding, broken, {0}, true},
        {"walking, TYPE 0 broken", Place::kWalking, broken, {0}, true},
        {"among objects, their MODEL broken", Place::kWalkingAmongObjects, model_broken,
         {model0_slot}, true},
        {"among objects, TYPE 0 broken", Place::kWalkingAmongObjects, broken, {0}, true},
        {"walking, half written: cut in TYPE 0's body", Place::kWalking,
         good_models.substr(0, body_at + 30), {}, true},
        {"walking, half written: cut after TYPE 0's header", Place::kWalking,
         good_models.substr(0, body_at), {}, true},
        {"walking, half written: nothing yet", Place::kWalking, "", {}, true},
        {"docked, half written: half the file", Place::kDocked,
         good_models.substr(0, good_models.size() / 2), {}, true},
        {"walking, TYPE 0 taken away", Place::kWalking, removed, {0}, true},
        {"walking, TYPE 1 renamed TYPE 0", Place::kWalking, renumbered, {}, true},
        {"among objects, a MODEL added", Place::kWalkingAmongObjects,
         good_models + "MODEL 18;\r\nBOX, 0, 0, 0, 5, 5, 5;\r\nENDPIXEL;\r\n", {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        harness::write_file("PIXELS.DEF", good_models);
        start(true);
        FlightState& f = world.flight;
        ASSERT_TRUE(live.kept.empty());
        const int model_count = world.model_count;
        EXPECT_EQ(markers(frame()), std::vector<int>{100});
        if (row.place == Place::kWalkingAmongObjects) {
            // Two objects of MODEL 0 resting on the deck, which block the walker.
            for (int k = 0; k < 2; ++k) {
                world.object_model[k] = 3;
                world.object_host[k] = 0;
                world.object_dx[k] = -40.0 + 80.0 * k;
                world.object_dy[k] = 0;
                world.object_dz[k] = 30;
            }
            f.view_options |= kObjectsObstruct;
        }
        if (row.place != Place::kResting) {
            press(kScanF4);
            for (int i = 0; i < 80 && f.dock_progress != kDocked; ++i) {
                ASSERT_FALSE(harness::run_frames(1).ended());
            }
            ASSERT_EQ(f.dock_progress, kDocked);
        }
        if (row.place == Place::kWalking || row.place == Place::kWalkingAmongObjects) {
            press(kScanF3);
            ASSERT_FALSE(harness::run_frames(1).ended());
            ASSERT_EQ(f.walking, 1);
            press(kScanCtrlUp);
            ASSERT_FALSE(harness::run_frames(1).ended());
        }
        if (row.place == Place::kClimbingOut) {
            press(kScanF3);
        }
        if (row.place == Place::kBoarding) {
            // Out, and at once back in at the hatch.
            press(kScanF3);
            ASSERT_FALSE(harness::run_frames(1).ended());
            ASSERT_EQ(f.walking, 1);
            press(kScanF3);
            ASSERT_FALSE(harness::run_frames(1).ended());
            ASSERT_NE(f.boarding, 0);
        }
        save(Save::kInPlace, row.file);
        for (int i = 0; i < 6; ++i) {
            if (f.walking == 1) {
                press(kScanCtrlUp);
            }
            const harness::FrameEnd end = harness::run_frames(1);
            ASSERT_FALSE(end.ended()) << end.what();
        }
        if (row.place == Place::kClimbingOut || row.place == Place::kWalking ||
            row.place == Place::kWalkingAmongObjects) {
            EXPECT_EQ(f.walking, 1) << "still out of the cockpit";
        } else if (row.place == Place::kDocked) {
            EXPECT_EQ(f.dock_progress, kDocked) << "still docked";
        } else if (row.place == Place::kBoarding) {
            for (int i = 0; i < 60 && f.walking != 0; ++i) {
                ASSERT_FALSE(harness::run_frames(1).ended());
            }
            EXPECT_EQ(f.walking, 0) << "aboard";
        }
        if (!row.kept.empty()) {
            EXPECT_EQ(live.kept, row.kept);
        } else if (row.shown) {
            EXPECT_FALSE(live.kept.empty());
        } else {
            EXPECT_TRUE(live.kept.empty());
        }
        const Frame shown = frame();
        if (row.file.find(marker(100)) != std::string::npos || !row.kept.empty() ||
            row.shown) {
            EXPECT_EQ(markers(shown), std::vector<int>{100}) << "the last good TYPE 0";
        }
        EXPECT_EQ(!live.message.empty(), row.shown);
        EXPECT_EQ(!window_overlay.parts[kWriterOverlay].empty(), row.shown);
        if (!row.shown) {
            EXPECT_EQ(world.model_count, model_count + 1) << "the MODEL added is read";
        }
        // Mended (the section added stays): nothing kept, nothing shown,
        // the flight goes on.
        save(Save::kRename, row.shown ? good_models : row.file);
        EXPECT_FALSE(harness::run_frames(2).ended());
        EXPECT_TRUE(live.kept.empty());
        EXPECT_TRUE(live.message.empty());
        EXPECT_TRUE(window_overlay.parts[kWriterOverlay].empty());
    }
}

// A save that compiles but that check warns of, with a warning the file
// did not have when the flight began: printed as check prints it and shown
// over the picture, never in it; the warnings the file began with (the
// sample's MODEL 16) are not said again at each save.
TEST_F(LiveFlight, ANewWarningIsPrintedAndShown) {
    start(true);
    EXPECT_TRUE(live.message.empty()) << "the sample's own warning is not shown";
    frame();
    // The ';' after the COLLISION box is missing: the LINE is dropped.
    save(Save::kRename,
         type0(kDeck + "COLLISION, 0, -1, 14, 100, 1, 4\r\n" + marker(100)));
    scripted::start_run();
    const Frame warned = frame();
    const CheckReport report = check_definition_file_aside("PIXELS.DEF");
    const CheckDiagnostic* missing = nullptr;
    for (const CheckDiagnostic& d : report.diagnostics) {
        if (d.message.find("';' missing?") != std::string::npos) {
            missing = &d;
        }
    }
    ASSERT_NE(missing, nullptr);
    const std::string line = "PIXELS.DEF:" + std::to_string(missing->line) + ":" +
                             std::to_string(missing->column) + ": warning: " + missing->message;
    const std::string out = scripted::output();
    EXPECT_NE(out.find("PIXELS.DEF reloaded.\n" + line + "\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("GRIDSPHERE"), std::string::npos) << out;
    std::string shown;
    for (const std::string& l : live.message) {
        shown += l;
    }
    EXPECT_EQ(shown.find(line.substr(0, 20)), 0u) << shown;
    EXPECT_EQ(window_overlay.parts[kWriterOverlay], message_segments());
    // Lower case in the message is drawn with the capitals' glyphs.
    size_t strokes = 0;
    for (const std::string& l : live.message) {
        for (size_t i = 0; i < l.size() && i < static_cast<size_t>(kLiveMessageChars); ++i) {
            const int c = std::toupper(static_cast<unsigned char>(l[i]));
            strokes += c >= 32 && c <= 96 ? static_cast<size_t>(font_glyphs[c - 32].stroke_count) : 0;
        }
    }
    EXPECT_NE(shown.find("missing"), std::string::npos);
    EXPECT_EQ(window_overlay.parts[kWriterOverlay].size(), strokes);
    EXPECT_TRUE(markers(warned).empty()) << "the LINE is dropped, as check says";
    EXPECT_TRUE(live.kept.empty());
    // Mended: the warning goes.
    save(Save::kRename, type0(kDeck + "COLLISION, 0, -1, 14, 100, 1, 4;\r\n" + marker(100)));
    EXPECT_EQ(markers(frame()), std::vector<int>{100});
    EXPECT_TRUE(live.message.empty());
    EXPECT_TRUE(window_overlay.parts[kWriterOverlay].empty());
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

// Live definitions with a ghost (--live --ghost): the ghost's diamond stays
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
        EXPECT_EQ(window_overlay.marks.size(), ghost_marker(gx, gy).size());
        set_ghost_track({});
        const Frame plain = frame();
        EXPECT_TRUE(window_overlay.marks.empty());
        EXPECT_EQ(markers(ghosted), std::vector<int>{expected_marker});
        EXPECT_EQ(markers(plain), std::vector<int>{expected_marker});
        int changed = 0;
        for (int y = 0; y < kScreenHeight; ++y) {
            for (int x = 0; x < kScreenWidth; ++x) {
                const size_t i = static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(x);
                if (ghosted.image[i] != plain.image[i]) {
                    ++changed;
                    // The diamond reaches 6 either way, its glow up to 3 more.
                    EXPECT_LE(std::abs(x - gx) + std::abs(y - gy), 9)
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
    // The error line and the line after it are written one at a time:
    // wait for the two, in order.
    const std::string kept_line = "PIXELS.DEF: TYPE 0 is drawn as it was.\n";
    ASSERT_TRUE(program.wait_until(30, [&] {
        const std::string out = program.output();
        const size_t error_at = out.find(error_line);
        return error_at != std::string::npos &&
               out.find(kept_line, error_at + error_line.size()) != std::string::npos;
    })) << program.output()
        << "\nwanted: " << error_line << kept_line;
    if (snapshots) {
        const std::vector<uint8_t> kept = snapshot(window, program);
        EXPECT_TRUE(image_rows_equal(kept, drawn, kMessageLastRow + 1, kScreenHeight - 1))
            << "the last good definition is not drawn";
        EXPECT_TRUE(kept == drawn) << "the message is in the snapshot";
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
