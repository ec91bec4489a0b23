// The sample universe: every keyword is used, the panoramas are there, and a
// visit to every pixel of the default universe (approach, dock, walk, board,
// undock) never brings more definitions close than the cache holds.
#include "app/program/main_loop.h"
#include "app/program/program.h"
#include "app/program/startup.h"
#include "base/exit.h"
#include "deflang/close_cache.h"
#include "deflang/compiler.h"
#include "deflang/reader.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"
#include "platform/session.h"
#include "render/view.h"
#include "support/test_support.h"
#include "world/docking.h"
#include "world/flight.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

namespace {

using testing_support::TempDir;

const std::string kUniverse = std::string(QUORVELT_BINARY_DIR) + "/universe";

// Copies the built sample universe (definitions and panoramas) into the
// current directory.
void copy_universe() {
    ASSERT_TRUE(std::filesystem::exists(kUniverse + "/PIXELS.DEF"))
        << "the sample universe is missing: build the 'universe' target";
    for (const auto& entry : std::filesystem::directory_iterator(kUniverse)) {
        std::filesystem::copy_file(entry.path(), entry.path().filename());
    }
}

// Starts the default universe (120 pixels, 300 objects) on the scripted
// platform, through the title and the fade, and stops before the first frame.
void start_default_universe() {
    scripted::reset();
    reset_session();
    reset_program_state();
    scripted::key_at_frame(1, ' '); // ends the title screen
    run_startup({"120", "pixels", "300", "objects"});
    enter_main_loop();
}

// Runs one frame; a fatal error fails the test with its exit code.
void frame(const char* what, int pixel) {
    try {
        run_frame();
    } catch (const ProgramExit& e) {
        FAIL() << what << " at pixel " << pixel << " ended the program with code " << e.code << "\n"
               << scripted::output();
    }
}

TEST(Universe, UsesEveryKeywordAndTheSpecialRoles) {
    TempDir dir;
    copy_universe();
    reset_session();
    reset_program_state();
    scripted::reset();
    ASSERT_NO_THROW(read_definition_header());
    EXPECT_GE(world.type_count, 24);
    EXPECT_GE(world.model_count - 3, 16);
    ASSERT_NO_THROW(compile_all_definitions(world.type_count, world.model_count));

    std::set<int> codes;
    std::set<std::string> names;
    bool disc = false, rectangle = false, far = false, near = false, label = false;
    bool four_levels = false, model_box = false;
    auto scan = [&](int16_t slot) {
        defs.cache_count = 0;
        compile_definition(slot);
        int details = 0;
        for (int k = 0; k < defs.cache_length[0]; ++k) {
            codes.insert(defs.element_code[k]);
            details += defs.element_code[k] == kDetail;
            if (defs.element_code[k] == kText && std::strstr(defs.element_text[k], "%d")) {
                label = true;
            }
        }
        if (slot < kMaxTypes) {
            disc |= defs.dock_span_z[slot] < 0;
            rectangle |= defs.dock_span_z[slot] > 0;
            far |= defs.total_mass[slot] > 24000 && details >= 4;
            near |= defs.total_mass[slot] < 10000;
            four_levels |= defs.total_mass[slot] >= 24000 && details >= 4;
        } else {
            model_box |= defs.dock_x[slot] > 0 && defs.model_lift[slot - kFirstModelSlot] > 0.001;
        }
        if (defs.associated_name[slot][0] != 0) {
            names.insert(defs.associated_name[slot]);
        }
    };
    for (int16_t t = 0; t < world.type_count; ++t) {
        ASSERT_NO_THROW(scan(t)) << scripted::output();
    }
    for (int16_t m = 3; m < world.model_count; ++m) {
        ASSERT_NO_THROW(scan(static_cast<int16_t>(kFirstModelSlot + m))) << scripted::output();
    }
    // Every stored keyword (property keywords leave no element; they are
    // checked through the properties below).
    for (int c = kDetail; c <= kSolidBox; ++c) {
        if (c == kDock || c == kAssociatedFile || c == kTotalMass) {
            continue;
        }
        SCOPED_TRACE(keyword_table[c].name);
        EXPECT_TRUE(codes.count(c)) << "unused keyword";
    }
    EXPECT_TRUE(disc && rectangle) << "docking areas of both shapes";
    EXPECT_TRUE(far && near) << "total masses above and below the default";
    EXPECT_TRUE(four_levels) << "a pixel with all four detail levels";
    EXPECT_TRUE(label) << "a TEXT label with %d";
    EXPECT_TRUE(model_box) << "a model with its own collision box and lift";
    for (const char* role : {"MAGNIFY", "TEXT-V", "TEXT-H", "BOMB", "NEBULA", "HORIZON", "STARS"}) {
        SCOPED_TRACE(role);
        EXPECT_TRUE(names.count(role));
    }
}

TEST(Universe, PanoramasCoverEveryViewMostlyInTheGlowRamp) {
    for (const char* name : {"NEBULA.atm", "HORIZON.atm", "STARS.atm"}) {
        SCOPED_TRACE(name);
        std::string bytes = testing_support::read_file(kUniverse + "/" + name);
        ASSERT_GE(bytes.size(), 408956u);
        size_t ramp = 0;
        for (unsigned char b : bytes) {
            ramp += b < 32;
        }
        EXPECT_GT(ramp, bytes.size() * 95 / 100);
    }
}

// Flies to every pixel of the default universe, docks where it can, climbs
// out, walks, boards again and undocks. The cache never overflows.
TEST(Universe, VisitingEveryPixelNeverOverflowsTheCloseCache) {
    TempDir dir;
    copy_universe();
    start_default_universe();
    ASSERT_FALSE(HasFatalFailure());
    FlightState& f = world.flight;
    int docked = 0, walked = 0;
    int max_cache = 0;
    for (int p = 0; p < world.pixel_count; ++p) {
        SCOPED_TRACE("pixel " + std::to_string(p));
        const int t = world.pixel_type[p];
        // Approach: 80 units out and 60 above the docking eye, at rest,
        // nose level, looking toward it.
        f.velocity_x = f.velocity_y = f.velocity_z = 0;
        f.thrust = 0;
        f.pitch_rate = f.yaw_rate = 0;
        world.viewer.pitch = 0;
        world.viewer.yaw = 0;
        world.viewer.x = world.pixel_x[p] + defs.dock_x[t];
        world.viewer.y = world.pixel_y[p] + defs.dock_y[t] - 76;
        world.viewer.z = world.pixel_z[p] + defs.dock_z[t] - 80;
        for (int i = 0; i < 4; ++i) {
            frame("approach", p);
            ASSERT_FALSE(HasFatalFailure());
            max_cache = std::max<int>(max_cache, defs.cache_count);
        }
        if (f.nearest_pixel != p) {
            continue; // another pixel lies nearer to this one's docking point
        }
        dock_command();
        for (int i = 0; i < 60 && f.dock_progress != 23; ++i) {
            frame("docking", p);
            ASSERT_FALSE(HasFatalFailure());
        }
        if (f.dock_progress != 23) {
            continue;
        }
        ++docked;
        world.viewer.pitch = 0;
        exit_command();
        if (f.walking) {
            ++walked;
            for (int i = 0; i < 30; ++i) {
                forward_command();
                frame("walking", p);
                ASSERT_FALSE(HasFatalFailure());
                if (i % 10 == 9) {
                    world.viewer.yaw = static_cast<int16_t>((world.viewer.yaw + 90) % 360);
                }
            }
            // Back to the hatch and aboard.
            f.walker_x = 0;
            f.walker_z = 0;
            exit_command();
            for (int i = 0; i < 120 && f.walking; ++i) {
                frame("boarding", p);
                ASSERT_FALSE(HasFatalFailure());
            }
        }
        max_cache = std::max<int>(max_cache, defs.cache_count);
        if (f.walking) {
            f.walking = 0;
            f.boarding = 0;
        }
        dock_command(); // undock
        for (int i = 0; i < 30 && f.dock_progress != 0; ++i) {
            frame("undocking", p);
            ASSERT_FALSE(HasFatalFailure());
        }
        f.undocking = 0;
        f.dock_progress = 0;
        f.dock_step = 0;
    }
    std::printf("pixels %d, docked on %d, walked on %d, most cache entries %d\n", world.pixel_count,
                docked, walked, max_cache);
    EXPECT_EQ(world.pixel_count, 120);
    EXPECT_EQ(docked, world.pixel_count);
    EXPECT_EQ(walked, world.pixel_count);
    EXPECT_LE(max_cache, 13);
}

} // namespace
