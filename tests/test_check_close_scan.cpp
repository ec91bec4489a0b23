// check's close-definition scan against the program itself: over many
// generated worlds, check warns of a stop with "Too many close zandovir!!!"
// exactly at the pixels where the program, docking there (as dock_at does)
// or walking there, or at rest at the centre, does stop.
#include "app/writers/check_command.h"

#include "app/program/main_loop.h"
#include "base/exit.h"
#include "deflang/compiler.h"
#include "harness/scratch_dir.h"
#include "harness/universe.h"
#include "platform/platform_scripted.h"
#include "render/view.h"
#include "world/docking.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// A world of `types` pixel types and `models` object models, each drawn as a
// dot, every type of total mass `mass` (a few a tenth of it), the models
// light enough to rest on pixels.
std::string world_text(int types, int models, long mass, int seed) {
    std::string s = "SEED = " + std::to_string(seed) + ";\r\nAUTHOR = Scan;\r\n\r\n";
    for (int t = 0; t < types; ++t) {
        const long m = t % 5 == 4 ? mass / 10 : mass;
        s += "TYPE " + std::to_string(t) + ";\r\nTOTALMASS, " + std::to_string(m) +
             ";\r\nDOT, 0, 0, 0;\r\nENDPIXEL;\r\n";
    }
    for (int m = 0; m < models; ++m) {
        s += "MODEL " + std::to_string(m) + ";\r\nTOTALMASS, 50;\r\nDOT, 0, 0, 0;\r\nENDPIXEL;\r\n";
    }
    return s;
}

// Where the program stopped flying to a pixel.
enum Outcome : char { kFlies = '-', kStopsAtStart = 'S', kStopsDocking = 'D', kStopsWalking = 'W' };

std::vector<std::string> count_words(int pixels, int objects) {
    return {std::to_string(pixels), "pixels", std::to_string(objects), "objects"};
}

// The program started anew, then docking on `pixel` as dock_at does it and
// climbing out; what stopped it, if anything.
Outcome dock_and_walk(const std::vector<std::string>& words, int pixel) {
    harness::StartOptions options;
    options.frame_limit = scripted::kDefaultFrameLimit;
    EXPECT_EQ(harness::start_universe(words, options), -1);
    FlightState& f = world.flight;
    Outcome stage = kStopsAtStart;
    try {
        run_frame();
        stage = kStopsDocking;
        const int t = world.pixel_type[pixel];
        set_viewer_angles(0, 0);
        set_viewer_position(world.pixel_x[pixel] + defs.dock_x[t],
                            world.pixel_y[pixel] + defs.dock_y[t] - 76,
                            world.pixel_z[pixel] + defs.dock_z[t] - 80);
        for (int i = 0; i < 4; ++i) {
            run_frame();
        }
        dock_command();
        for (int i = 0; i < 60 && f.dock_progress != kDocked; ++i) {
            run_frame();
        }
        if (f.dock_progress != kDocked) {
            return kFlies;
        }
        stage = kStopsWalking;
        set_viewer_angles(0, world.viewer.yaw);
        exit_command();
        for (int i = 0; i < 3; ++i) {
            run_frame();
            std::printf("eye %g %g %g d1=%g\n", world.viewer.x, world.viewer.y, world.viewer.z,
                        world.pixel_distance[1]);
        }
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.code, 255);
        EXPECT_NE(scripted::output().find("Too many close zandovir!!!"), std::string::npos);
        return stage;
    }
    return kFlies;
}

// The program started anew, one frame, then at rest at the centre of `pixel`
// for one frame: whether it stopped there.
bool stops_at_centre(const std::vector<std::string>& words, int pixel) {
    harness::StartOptions options;
    options.frame_limit = scripted::kDefaultFrameLimit;
    EXPECT_EQ(harness::start_universe(words, options), -1);
    try {
        run_frame();
        world.flight.velocity_x = 0;
        world.flight.velocity_y = 0;
        world.flight.velocity_z = 0;
        set_viewer_position(world.pixel_x[pixel], world.pixel_y[pixel], world.pixel_z[pixel]);
        run_frame();
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.code, 255);
        return true;
    }
    return false;
}

// The pixels check names for each flight: "docking on pixel 1 (TYPE 1), 7 (TYPE 7)".
struct Warned {
    bool start = false;
    std::set<int> centre, docking, walking;
};

Warned warned_pixels(const CheckReport& report) {
    Warned w;
    const std::regex part(
        R"((at rest at the centre of|docking on|walking on) pixel ((?:[0-9]+ \(TYPE [0-9]+\)(?:, )?)+))");
    const std::regex pixel(R"(([0-9]+) \(TYPE)");
    for (const CheckDiagnostic& d : report.diagnostics) {
        if (d.message.find("close at once") == std::string::npos) {
            continue;
        }
        EXPECT_FALSE(d.error);
        w.start =
            w.start || d.message.find("where a new universe's flight begins") != std::string::npos;
        for (std::sregex_iterator it(d.message.begin(), d.message.end(), part), end; it != end;
             ++it) {
            const std::string kind = (*it)[1];
            const std::string list = (*it)[2];
            std::set<int>& into = kind == "docking on"   ? w.docking
                                  : kind == "walking on" ? w.walking
                                                         : w.centre;
            for (std::sregex_iterator p(list.begin(), list.end(), pixel); p != end; ++p) {
                into.insert(std::stoi((*p)[1]));
            }
        }
    }
    return w;
}

TEST(CheckCloseScan, WarnsExactlyWhereTheProgramStops) {
    struct World {
        int types, models;
        long mass;
        int seed, pixels, objects;
    };
    // Worlds from clean to crowded; one with models on the pixels, one so
    // crowded that the first frame stops, one with the most pixels.
    const World worlds[] = {
        {20, 0, 100000, 5, 120, 300},    {20, 0, 190000, 77, 120, 300},
        {20, 0, 290000, 77, 120, 300},   {20, 0, 260000, 31337, 120, 300},
        {16, 0, 300000, 1234, 60, 10},   {12, 6, 400000, 9, 40, 300},
        {20, 3, 290000, 77, 90, 200},    {30, 0, 100000000, 5, 20, 1},
        {14, 2, 140000, 4242, 500, 500},
    };
    std::map<char, int> outcomes;
    for (const World& w : worlds) {
        const std::string name = std::to_string(w.types) + " types, " + std::to_string(w.models) +
                                 " models, mass " + std::to_string(w.mass) + ", seed " +
                                 std::to_string(w.seed) + ", " + std::to_string(w.pixels) +
                                 " pixels " + std::to_string(w.objects) + " objects";
        SCOPED_TRACE(name);
        harness::ScratchDir dir("scan");
        ASSERT_TRUE(
            harness::write_file("PIXELS.DEF", world_text(w.types, w.models, w.mass, w.seed)));
        const std::vector<std::string> words = count_words(w.pixels, w.objects);
        const CheckReport report =
            check_definition_file("PIXELS.DEF", words[0] + " pixels " + words[2] + " objects");
        const Warned warned = warned_pixels(report);
        // Every pixel of the smaller worlds; a spread of the largest.
        const int step = w.pixels > 150 ? 7 : 1;
        for (int p = 0; p < w.pixels; p += step) {
            SCOPED_TRACE("pixel " + std::to_string(p));
            const Outcome outcome = dock_and_walk(words, p);
            Outcome expected = kFlies;
            if (warned.start) {
                expected = kStopsAtStart;
            } else if (warned.docking.count(p) != 0) {
                expected = kStopsDocking;
            } else if (warned.walking.count(p) != 0) {
                expected = kStopsWalking;
            }
            EXPECT_EQ(static_cast<char>(outcome), static_cast<char>(expected));
            outcomes[static_cast<char>(outcome)] += 1;
            if (!warned.start) {
                EXPECT_EQ(stops_at_centre(words, p), warned.centre.count(p) != 0);
            }
        }
    }
    // The worlds cover every outcome.
    EXPECT_GT(outcomes[kFlies], 50);
    EXPECT_GT(outcomes[kStopsDocking], 30);
    EXPECT_GT(outcomes[kStopsAtStart], 5);
    // (No walking stop is asked for, though each would be compared: the
    // pixels' distances are measured from the docked eye while the pilot
    // walks, so only a free object near him could add a definition.)
}

} // namespace
