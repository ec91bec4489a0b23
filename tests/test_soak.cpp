// A short soak of the sample universe with the random pilot, and the faults
// that fuzzing and soaking found, each replayed in its smallest form.
#include "app/program/main_loop.h"
#include "app/program/program.h"
#include "deflang/compiler.h"
#include "deflang/interpreter.h"
#include "harness/soak_pilot.h"
#include "harness/universe.h"
#include "harness/world_checks.h"
#include "platform/keycodes.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"
#include "platform/session.h"
#include "render/glow.h"
#include "render/view.h"
#include "support/test_support.h"
#include "world/close_definitions.h"
#include "world/flight.h"
#include "world/situation.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using testing_support::TempDir;

// Writes the situation file of `letter` with the present state as a save
// lays it out. A save refuses a state that its restore would refuse; so this
// checks that it does, and writes the file anyway for the restore to judge.
void write_refused_situation(char letter) {
    EXPECT_FALSE(save_situation(letter));
    const std::vector<uint8_t> bytes = situation_bytes();
    testing_support::write_file(situation_file_name(letter),
                                std::string(bytes.begin(), bytes.end()));
}

void start_sample_universe(int pixels, int objects) {
    harness::copy_universe();
    const int code = harness::start_new_universe(pixels, objects);
    ASSERT_EQ(code, -1) << "start-up ended the program:\n" << scripted::output();
}

// A few thousand frames of flying, docking, walking, carrying, dropping,
// typing notes, saving, restoring and bombing; every frame keeps the world's
// invariants, and a mission of every kind reached its goal.
TEST(Soak, PilotKeepsTheWorldSound) {
    reset_session();
    reset_program_state();
    scripted::reset();
    TempDir dir;
    start_sample_universe(120, 300);
    ASSERT_FALSE(HasFatalFailure());
    const uint32_t seed = 2026;
    harness::SoakPilot pilot(seed);
    for (int n = 0; n < 10000; ++n) {
        if (!pilot.step()) {
            break;
        }
    }
    SCOPED_TRACE("pilot seed " + std::to_string(seed));
    ASSERT_EQ(pilot.failure(), "");
    const harness::Counts& c = pilot.counts();
    EXPECT_EQ(c.frames, 10000);
    EXPECT_GT(c.docks, 0);
    EXPECT_GT(c.walks, 0);
    EXPECT_GT(c.boardings, 0);
    EXPECT_GT(c.pick_ups, 0);
    EXPECT_GT(c.drops, 0);
    EXPECT_GT(c.notes, 0);
    EXPECT_GT(c.saves, 0);
    EXPECT_GT(c.restores, 0);
    EXPECT_GT(c.bombs, 0);
    EXPECT_EQ(c.kinds_never_completed(), "") << c.mission_summary();
    // Nothing but the program's own whole files is left in the directory:
    // no temporary file of a save.
    EXPECT_EQ(harness::check_saved_files(), "");
}

// A mission that runs past its frame limit fails the run, naming the
// mission, the phase it was in and the state of the flight; nothing else
// goes wrong first. Each kind is given a limit below what it needs.
TEST(Soak, MissionPastItsLimitFailsTheRun) {
    struct Row {
        const char* name;
        harness::Mission mission;
        int limit;
    };
    const Row rows[] = {
        {"cruise", harness::Mission::kCruise, 20},      // cruises last 50 frames or more
        {"visit", harness::Mission::kVisit, 20},        // docking alone takes 23
        {"catalogue", harness::Mission::kCatalogue, 8}, // browsing takes 12
        {"bomb", harness::Mission::kBomb, 30},          // the drift lasts 350
        {"note", harness::Mission::kNote, 15},          // typing lasts 20 or more
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reset_session();
        reset_program_state();
        scripted::reset();
        TempDir dir;
        start_sample_universe(120, 300);
        ASSERT_FALSE(HasFatalFailure());
        harness::PilotOptions options;
        options.only = row.mission;
        options.limits[static_cast<int>(row.mission)] = row.limit;
        harness::SoakPilot pilot(7, options);
        int steps = 0;
        while (steps < 1000 && pilot.step()) {
            ++steps;
        }
        // Started within the first pause (at most 20 frames), stuck right at
        // its limit.
        EXPECT_LE(steps, 20 + row.limit + 1);
        EXPECT_GE(steps, row.limit);
        EXPECT_EQ(pilot.exit_code(), -1);
        EXPECT_TRUE(testing_support::matches(
            std::string("frame *: the ") + row.name + " mission is stuck in its * phase after " +
                std::to_string(row.limit) + " frames\nstate: *dock_progress *walking *",
            pilot.failure()))
            << pilot.failure();
        EXPECT_EQ(pilot.counts().missions[static_cast<int>(row.mission)].completed, 0);
    }
}

// A kind of mission that keeps failing fails the run, once more than half
// of its missions ending within the window gave up; scattered failures and
// old ones that left the window do not.
TEST(Soak, AKindOfMissionThatKeepsFailingIsReported) {
    using harness::Mission;
    using harness::Phase;
    struct End {
        Mission mission;
        long frame;
        bool completed;
    };
    struct Row {
        const char* name;
        std::vector<End> ends; // with a window of 1000 frames and at least 4
        int reported_at;       // index of the end reported, or -1
    };
    const Row rows[] = {
        {"every visit fails",
         {{Mission::kVisit, 10, false},
          {Mission::kVisit, 20, false},
          {Mission::kVisit, 30, false},
          {Mission::kVisit, 40, false}},
         3},
        {"too few in the window yet",
         {{Mission::kVisit, 10, false}, {Mission::kVisit, 20, false}, {Mission::kVisit, 30, false}},
         -1},
        {"half failing is not more than half",
         {{Mission::kNote, 10, true},
          {Mission::kNote, 20, false},
          {Mission::kNote, 30, true},
          {Mission::kNote, 40, false}},
         -1},
        {"other kinds do not count",
         {{Mission::kVisit, 10, false},
          {Mission::kBomb, 20, false},
          {Mission::kNote, 30, false},
          {Mission::kVisit, 40, false},
          {Mission::kBomb, 50, false},
          {Mission::kVisit, 60, false}},
         -1},
        {"failures that left the window",
         {{Mission::kCatalogue, 10, false},
          {Mission::kCatalogue, 20, false},
          {Mission::kCatalogue, 30, false},
          {Mission::kCatalogue, 1025, true},
          {Mission::kCatalogue, 1026, false},
          {Mission::kCatalogue, 1027, true}},
         -1},
        {"a streak after good times",
         {{Mission::kCatalogue, 10, true},
          {Mission::kCatalogue, 20, true},
          {Mission::kCatalogue, 30, true},
          {Mission::kCatalogue, 1100, false},
          {Mission::kCatalogue, 1200, false},
          {Mission::kCatalogue, 1300, false},
          {Mission::kCatalogue, 1400, false}},
         6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        harness::FailureStreaks streaks(1000, 4);
        int reported = -1;
        std::string what;
        for (size_t i = 0; i < row.ends.size(); ++i) {
            const End& e = row.ends[i];
            const std::string r = streaks.ended(e.mission, e.frame, e.completed, Phase::kDocking);
            if (!r.empty() && reported < 0) {
                reported = static_cast<int>(i);
                what = r;
            }
        }
        EXPECT_EQ(reported, row.reported_at) << what;
        if (reported >= 0) {
            EXPECT_TRUE(testing_support::matches(
                std::string("the ") + harness::mission_name(row.ends[0].mission) +
                    " missions keep failing: 4 of the last 4 in 1000 frames gave up, this one "
                    "in its docking phase",
                what))
                << what;
        }
    }
}

// The soak program says how many missions of each kind completed, and fails
// a run in which some kind never did (here: too short for every kind).
TEST(Soak, ProgramFailsWhenAKindOfMissionNeverCompletes) {
    struct Row {
        const char* name;
        const char* frames;
        int code;
        const char* output;
    };
    const Row rows[] = {
        {"too short for every kind", "300", 1,
         "*missions completed/started (longest frames): cruise *FAILED: no mission of these "
         "kinds completed: *300 frames in * s, FAILED\n"},
        {"long enough", "12000", 0,
         "*missions completed/started (longest frames): cruise *12000 frames in * s, passed\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        std::string output;
        const int code = testing_support::run_built_program(QUORVELT_SOAK_PATH,
                                                            {row.frames, "2026"}, 60, &output);
        EXPECT_EQ(code, row.code) << output;
        EXPECT_TRUE(testing_support::matches(row.output, output)) << output;
    }
}

// A run driven frame by frame that adds its inputs as it goes (as the pilot
// does) holds only those still to come, however long it runs; a run started
// with start_run keeps its whole script to run it again.
TEST(LongRuns, FrameByFrameScriptHoldsOnlyInputsToCome) {
    reset_session();
    reset_program_state();
    scripted::reset();
    TempDir dir;
    start_sample_universe(5, 0);
    ASSERT_FALSE(HasFatalFailure());
    int most_held = 0;
    for (int i = 0; i < 5000; ++i) {
        scripted::key_at_frame(scripted::frames_presented(), 0, i % 2 ? kScanLeft : kScanRight);
        ASSERT_FALSE(harness::run_frames(1).ended());
        most_held = std::max(most_held, scripted::inputs_held());
    }
    EXPECT_EQ(scripted::inputs_pending(), 0);
    EXPECT_LE(most_held, 200);
}

// The frames a long run asks for are handed over one by one as they are
// shown (the runner writes its shots so), numbered from 1, each with the
// image and palette shown.
TEST(LongRuns, EveryShownFrameIsObservedAsItIsShown) {
    reset_session();
    reset_program_state();
    scripted::reset();
    TempDir dir;
    start_sample_universe(5, 0);
    ASSERT_FALSE(HasFatalFailure());
    std::vector<int> numbers;
    bool same_as_shown = true;
    scripted::observe_frames([&](int number, const uint8_t* image, const uint8_t* palette) {
        numbers.push_back(number);
        same_as_shown = same_as_shown &&
                        std::memcmp(image, scripted::last_image(), kImageBytes) == 0 &&
                        std::memcmp(palette, scripted::last_palette(), 768) == 0;
    });
    const int first = scripted::frames_presented();
    ASSERT_FALSE(harness::run_frames(3).ended());
    scripted::observe_frames(nullptr);
    ASSERT_FALSE(harness::run_frames(1).ended());
    EXPECT_EQ(numbers, (std::vector<int>{first + 1, first + 2, first + 3}));
    EXPECT_TRUE(same_as_shown);
}

// The cockpit's velocity marker may reach the last row and column of the
// image; the kernels there add only into the image (the row table has no
// row 200, and nothing past the 64000 bytes changes).
TEST(Findings, GlowKernelOnTheBorderStaysInTheImage) {
    reset_session();
    reset_program_state();
    build_row_offsets();
    frame.draw_target = frame.offscreen_image;
    std::memset(frame.offscreen_image, 0, sizeof frame.offscreen_image);

    // The X of the velocity marker at py = 194: its lines end on row 199.
    glow_line(100, 194, 110, 199);
    glow_line(110, 194, 100, 199);
    // Alone on the last row: centre 4, sides 2, the row above 2 and 1.
    glow_line(200, 199, 200, 199);
    const uint8_t* last = frame.offscreen_image + 199 * 320;
    EXPECT_EQ(last[200], 4);
    EXPECT_EQ(last[199], 2);
    EXPECT_EQ(last[201], 2);
    EXPECT_EQ(last[200 - 320], 2);
    EXPECT_EQ(last[199 - 320], 1);
    // On the last column the right neighbour is the first byte of the next
    // row, as the image is one run of bytes.
    glow_line(319, 50, 319, 50);
    EXPECT_EQ(frame.offscreen_image[50 * 320 + 319], 4);
    EXPECT_EQ(frame.offscreen_image[51 * 320 + 0], 2);
    // The corner: nothing beyond the image.
    glow_line(319, 199, 319, 199);
    EXPECT_EQ(frame.offscreen_image[63999], 4);
    for (size_t i = kImageBytes; i < sizeof frame.offscreen_image; ++i) {
        ASSERT_EQ(frame.offscreen_image[i], 0) << "byte " << i << " past the image";
    }
}

// A situation file whose orbit drives disagree with the rotors resting on
// the pixels (edited by hand): the restored drives follow the rotors, so no
// pixel orbits without a rotor and picking one up never wraps the drive.
TEST(Findings, RestoredOrbitDrivesFollowTheRotors) {
    reset_session();
    reset_program_state();
    scripted::reset();
    TempDir dir;
    start_sample_universe(5, 0);
    ASSERT_FALSE(HasFatalFailure());
    world.object_count = 3;
    const int16_t hosts[3] = {0, 0, 2};
    for (int k = 0; k < 3; ++k) {
        world.object_model[k] = 1;
        world.object_host[k] = hosts[k];
    }
    const uint8_t written[5] = {1, 9, 0, 0, 255};
    std::memcpy(world.pixel_orbit_drive, written, sizeof written);
    ASSERT_TRUE(save_situation('D'));
    std::memset(world.pixel_orbit_drive, 0, sizeof world.pixel_orbit_drive);
    EXPECT_EQ(check_situation_file('D'), "");
    ASSERT_TRUE(restore_situation('D'));
    const uint8_t expected[5] = {2, 0, 1, 0, 0};
    for (int p = 0; p < 5; ++p) {
        SCOPED_TRACE("pixel " + std::to_string(p));
        EXPECT_EQ(world.pixel_orbit_drive[p], expected[p]);
    }
    EXPECT_EQ(harness::check_invariants(), "");
}

// A situation file with an infinite, NaN or enormous position or speed is
// refused whole: the world it would leave could not be drawn or flown, and
// within a few frames its own next save would be refused.
TEST(Findings, SituationWithAnUnsoundNumberIsRefused) {
    reset_session();
    reset_program_state();
    scripted::reset();
    TempDir dir;
    start_sample_universe(5, 3);
    ASSERT_FALSE(HasFatalFailure());
    struct Row {
        const char* name;
        double* value;
    };
    const Row rows[] = {
        {"viewer x", &world.viewer.x},        {"velocity z", &world.flight.velocity_z},
        {"pixel y", &world.pixel_y[2]},       {"object offset", &world.object_dx[1]},
        {"walker z", &world.flight.walker_z},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (double bad : {HUGE_VAL, -HUGE_VAL, std::nan(""), 1e31, -5.5e303}) {
            const double good = *row.value;
            *row.value = bad;
            write_refused_situation('N');
            *row.value = good;
            EXPECT_NE(check_situation_file('N'), "");
            const double viewer_x = world.viewer.x;
            EXPECT_FALSE(restore_situation('N'));
            EXPECT_EQ(*row.value, good);
            EXPECT_EQ(world.viewer.x, viewer_x);
        }
    }
}

// A pixel with a panorama seen from very far (a viewer restored far out):
// its globe is the sparsest one, 8 meridians of 3 dots, rather than a step
// from an integer conversion out of range.
TEST(Findings, GlobeSeenFromVeryFarIsTheSparsest) {
    reset_session();
    reset_program_state();
    scripted::reset();
    TempDir dir;
    start_sample_universe(5, 0);
    ASSERT_FALSE(HasFatalFailure());
    int type = -1;
    for (int t = 0; t < world.type_count && type < 0; ++t) {
        if (defs.associated_name[t][0] != 0) {
            type = t;
        }
    }
    ASSERT_GE(type, 0) << "the sample universe has a pixel type with a panorama";
    world.pixel_type[0] = static_cast<uint16_t>(type);
    world.viewer.x = world.pixel_x[0];
    world.viewer.y = world.pixel_y[0];
    world.viewer.z = world.pixel_z[0] - 1e20;
    world.viewer.pitch = 0;
    world.viewer.yaw = 0;
    update_pixel_distances();
    interp.current_pixel = 0;
    element_trace.recording = true;
    element_trace.items.clear();
    draw_definition(static_cast<int16_t>(type));
    element_trace.recording = false;
    int dots = 0;
    for (const TraceItem& item : element_trace.items) {
        dots += item.kind == kTraceGlobeDot;
    }
    EXPECT_EQ(dots, 24);
}

// Docking states that no flight passes through are refused: undocking with
// no progress left counted the progress below 0 for ever (the craft never
// flew free again, and its own next save was refused). The states the
// docking steps do pass through are restored.
TEST(Findings, SituationWithAnImpossibleDockingStateIsRefused) {
    reset_session();
    reset_program_state();
    scripted::reset();
    TempDir dir;
    start_sample_universe(5, 3);
    ASSERT_FALSE(HasFatalFailure());
    struct Row {
        const char* name;
        double progress;
        uint8_t undocking, walking, boarding;
        bool restored;
    };
    const Row rows[] = {
        {"undocking with no progress", 0, 252, 0, 0, false},
        {"undocking below one step", 0.5, 1, 0, 0, false},
        {"undocking while walking", 23, 1, 1, 0, false},
        {"walking in free flight", 0, 0, 1, 0, false},
        {"walking while docking", 12, 0, 1, 0, false},
        {"boarding without walking", 23, 0, 0, 1, false},
        {"docking", 12, 0, 0, 0, true},
        {"undocking", 22, 22, 0, 0, true},
        {"walking", 23, 0, 1, 0, true},
        {"boarding", 23, 0, 1, 3, true},
    };
    FlightState& f = world.flight;
    const FlightState start = f;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        f.dock_progress = row.progress;
        f.dock_step = row.progress > 0 && row.progress < 23 && !row.undocking ? 1 : 0;
        f.undocking = row.undocking;
        f.walking = row.walking;
        f.boarding = row.boarding;
        if (row.restored) {
            ASSERT_TRUE(save_situation('K'));
        } else {
            write_refused_situation('K');
        }
        f = start;
        EXPECT_EQ(check_situation_file('K').empty(), row.restored) << check_situation_file('K');
        EXPECT_EQ(restore_situation('K'), row.restored);
        if (row.restored) {
            // Flown on until docked or free, the world still saves a file it
            // accepts.
            for (int i = 0; i < 60 && f.dock_progress != 23 && f.dock_progress != 0; ++i) {
                ASSERT_NO_THROW(run_frame());
            }
            EXPECT_GE(f.dock_progress, 0.0);
            ASSERT_TRUE(save_situation('L'));
            EXPECT_EQ(check_situation_file('L'), "");
        }
        f = start;
    }
}

// A bomb that takes the preview pixel when it is the only pixel left (the
// nearest pixel then) ends the preview: the origin zone makes a new pixel
// again, where the preview used to stay claimed with no pixel under it.
TEST(Findings, BombedPreviewPixelEndsThePreview) {
    reset_session();
    reset_program_state();
    scripted::reset();
    TempDir dir;
    start_sample_universe(1, 1);
    ASSERT_FALSE(HasFatalFailure());
    FlightState& f = world.flight;
    world.object_count = 0;
    world.pixel_orbit_drive[0] = 0;
    // In flight (a preview at rest outside the origin zone would be let go
    // as an ordinary pixel), the countdown of a bomb by it about to end.
    f.preview_type = static_cast<int16_t>(world.pixel_type[0]);
    f.velocity_z = 5;
    f.nearest_pixel = 0;
    f.bomb_countdown = 1;
    for (int i = 0; i < 20 && world.pixel_count > 0; ++i) {
        ASSERT_NO_THROW(run_frame());
    }
    ASSERT_EQ(world.pixel_count, 0);
    EXPECT_EQ(f.preview_type, -1);
    EXPECT_EQ(harness::check_invariants(), "");
    // At rest near the origin: a new preview pixel.
    f.velocity_x = f.velocity_y = f.velocity_z = 0;
    world.viewer.x = 0;
    world.viewer.y = 0;
    world.viewer.z = -200;
    for (int i = 0; i < 3; ++i) {
        ASSERT_NO_THROW(run_frame());
    }
    EXPECT_EQ(world.pixel_count, 1);
    EXPECT_GE(f.preview_type, 0);
}

} // namespace
