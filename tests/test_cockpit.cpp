// The cockpit frame, the targeting marks, the cockpit with its readouts,
// dials and buttons.
#include "world/layer_state.h"
#include "platform/platform.h"
#include "render/glow.h"
#include "render/view.h"
#include "support/test_support.h"
#include "world/cockpit.h"
#include "world/cockpit_space.h"
#include "world/docking.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// The key of the frame and the blink, as the main loop hands them over.
int16_t frame_key = 0;
bool blink = false;

// In flight at the origin, level, looking north: the cockpit is glued to the
// viewer and nothing else is in the frame.
void set_up_flight() {
    reset_world_layer();
    build_trig_tables();
    fill_frame(0);
    world.pixel_count = 0;
    frame_key = 0;
    blink = false;
}

uint8_t at(int column, int row) {
    return frame.draw_target[row * kScreenWidth + column];
}

std::vector<uint8_t> frame_copy() {
    return std::vector<uint8_t>(frame.draw_target, frame.draw_target + kImageBytes);
}

int lit_count() {
    int lit = 0;
    for (int i = 0; i < kImageBytes; ++i) {
        lit += frame.draw_target[i] != 0;
    }
    return lit;
}

// Lit rows within a block of the frame: first and last, or -1 when dark.
struct RowSpan {
    int first = -1;
    int last = -1;
};
RowSpan lit_rows(int column_from, int column_to, int row_from, int row_to) {
    RowSpan span;
    for (int row = row_from; row <= row_to; ++row) {
        for (int column = column_from; column <= column_to; ++column) {
            if (at(column, row) != 0) {
                if (span.first < 0) {
                    span.first = row;
                }
                span.last = row;
                break;
            }
        }
    }
    return span;
}

std::string readout(int index) {
    char text[kReadoutBytes];
    format_readout(index, text, sizeof text);
    return text;
}

// First and last lit column of a row, or -1 when dark.
std::pair<int, int> lit_columns(int row) {
    int first = -1;
    int last = -1;
    for (int column = 0; column < kScreenWidth; ++column) {
        if (at(column, row) != 0) {
            if (first < 0) {
                first = column;
            }
            last = column;
        }
    }
    return {first, last};
}

TEST(CockpitSpace, GluedToTheViewerWhateverTheHeading) {
    struct Pose {
        const char* name;
        int16_t pitch, yaw;
        double x, y, z;
    };
    static const Pose poses[] = {
        {"north at the origin", 0, 0, 0, 0, 0},
        {"yaw 90", 0, 90, 0, 0, 0},
        {"pitch 30, yaw 200, away from the origin", 30, 200, 1234.5, -400.25, 99.0},
    };
    for (const Pose& pose : poses) {
        SCOPED_TRACE(pose.name);
        set_up_flight();
        world.viewer.pitch = pose.pitch;
        world.viewer.yaw = pose.yaw;
        world.viewer.x = pose.x;
        world.viewer.y = pose.y;
        world.viewer.z = pose.z;
        docking.cockpit_origin[0] = world.viewer.x;
        docking.cockpit_origin[1] = world.viewer.y;
        docking.cockpit_origin[2] = world.viewer.z;
        world.flight.cockpit_dec = static_cast<int16_t>((360 - pose.pitch) % 360);
        world.flight.cockpit_asc = static_cast<int16_t>((360 - pose.yaw) % 360);
        aim_camera(0);
        cockpit_line(-1, 0, 10, 1, 0, 10);
        // A horizontal line through the screen centre, 40 pixels long at
        // focal bank 0 (to a pixel: the tables are single precision), with
        // its glow one row above and below.
        const RowSpan rows = lit_rows(0, 319, 0, 199);
        EXPECT_EQ(rows.first, 99);
        EXPECT_EQ(rows.last, 101);
        const std::pair<int, int> columns = lit_columns(100);
        EXPECT_NEAR(columns.first, 139, 1);
        EXPECT_NEAR(columns.second, 180, 1);
        EXPECT_GE(at(160, 100), 4);
    }
}

TEST(CockpitSpace, CockpitTextStandsInTheCockpitPlane) {
    set_up_flight();
    aim_camera(1);
    cockpit_text("SPIN", -5.8, 3.7, 12.01, 0.05, 0.05);
    // Characters 0.2 units apart: S centred on x = -5.8 (column 7), N on
    // x = -5.2 (column 160 - 318 x 5.2 / 12.01 = 22); glyphs 0.16 units tall
    // around y = 3.7 (row 161).
    const RowSpan rows = lit_rows(0, 319, 0, 199);
    EXPECT_GE(rows.first, 157);
    EXPECT_LE(rows.last, 164);
    int first_column = -1;
    int last_column = -1;
    for (int column = 0; column < kScreenWidth; ++column) {
        if (lit_rows(column, column, 0, 199).first >= 0) {
            if (first_column < 0) {
                first_column = column;
            }
            last_column = column;
        }
    }
    EXPECT_GE(first_column, 3);
    EXPECT_LE(first_column, 5);
    EXPECT_GE(last_column, 25);
    EXPECT_LE(last_column, 27);
}

TEST(CockpitSpace, ButtonOutOfReachWhileWalkingStaysRaised) {
    struct Row {
        const char* name;
        double walker_x, walker_z;
        bool pressed;
    };
    static const Row rows[] = {
        {"at the panel", 0.0, -10.0, true},
        {"just within reach", 0.0, 15.0, true},
        {"beyond 25 units", 20.0, 10.0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        set_up_flight();
        world.flight.walking = 1;
        world.flight.walker_x = row.walker_x;
        world.flight.walker_z = row.walker_z;
        cockpit_button("SPIN", -0.5, 59, 0);
        const std::vector<uint8_t> raised = frame_copy();
        fill_frame(0);
        cockpit_button("SPIN", -0.5, 59, 59);
        EXPECT_EQ(frame_copy() != raised, row.pressed);
    }
}

TEST(Readouts, Formats) {
    struct Row {
        const char* name;
        int index;
        double thrust, speed, dock_progress;
        int16_t asc, dec;
        double x, y, z;
        float distance;
        const char* text;
    };
    static const Row rows[] = {
        {"thrust", 0, 150.0, 0, 0, 0, 0, 0, 0, 0, 0, "F=0150/CEG"},
        {"thrust truncated", 0, 7.9, 0, 0, 0, 0, 0, 0, 0, 0, "F=0007/CEG"},
        // A situation file may hold any thrust: it wraps at 16 bits, however
        // large, and something that is not a number shows as 0.
        {"thrust wraps at 16 bits", 0, 40000.0, 0, 0, 0, 0, 0, 0, 0, 0, "F=-25536/CEG"},
        {"thrust beyond 32 bits", 0, 1.0e12, 0, 0, 0, 0, 0, 0, 0, 0, "F=4096/CEG"},
        {"thrust not a number", 0, NAN, 0, 0, 0, 0, 0, 0, 0, 0, "F=0000/CEG"},
        {"speed in km/h", 1, 0, 10.0, 0, 0, 0, 0, 0, 0, 0, "V=0020:K/H"},
        {"docked", 1, 0, 10.0, 3.0, 0, 0, 0, 0, 0, 0, "--DOCKED--"},
        {"ascension", 2, 0, 0, 0, 5, 0, 0, 0, 0, 0, "ASC=005`"},
        {"declination", 3, 0, 0, 0, 0, 270, 0, 0, 0, 0, "DEC=270`"},
        {"one km up", 4, 0, 0, 0, 0, 0, 0, -33333.33333, 0, 0, "H=1.0:KM"},
        {"near pixel in metres", 5, 0, 0, 0, 0, 0, 0, 0, 0, 29990.0f, "D=899.7:MT"},
        {"far pixel in km", 5, 0, 0, 0, 0, 0, 0, 0, 0, 40000.0f, "D=1.2:KM"},
        {"just below a km", 5, 0, 0, 0, 0, 0, 0, 0, 0, 33333.0f, "D=1000.0:MT"},
        {"x", 6, 0, 0, 0, 0, 0, 50000.0, 0, 0, 0, "X=1.5:KM"},
        {"z behind the origin", 7, 0, 0, 0, 0, 0, 0, 0, -20000.0, 0, "Z=-0.6:KM"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        set_up_flight();
        world.flight.thrust = row.thrust;
        measures.speed = row.speed;
        world.flight.dock_progress = row.dock_progress;
        world.flight.cockpit_asc = row.asc;
        world.flight.cockpit_dec = row.dec;
        world.viewer.x = row.x;
        world.viewer.y = row.y;
        world.viewer.z = row.z;
        world.pixel_count = 1;
        world.pixel_distance[0] = row.distance;
        EXPECT_EQ(readout(row.index), row.text);
    }
}

TEST(TargetingMarks, CrosshairAroundTheCentre) {
    set_up_flight();
    draw_targeting_marks();
    // Four ticks from (149, 92), (171, 92), (149, 108), (171, 108) towards
    // the centre, their glow one pixel around them.
    const RowSpan rows = lit_rows(0, 319, 0, 199);
    EXPECT_EQ(rows.first, 91);
    EXPECT_EQ(rows.last, 109);
    EXPECT_GT(at(149, 92), 0);
    EXPECT_GT(at(149, 108), 0);
    EXPECT_GT(at(170, 92), 0);
    EXPECT_GT(at(170, 108), 0);
    EXPECT_EQ(at(147, 100), 0);
    EXPECT_EQ(at(172, 100), 0);
    // The middle stays open: inner ends 5 columns and 4 rows from the centre.
    for (int column = 157; column <= 163; ++column) {
        for (int row = 98; row <= 102; ++row) {
            EXPECT_EQ(at(column, row), 0) << column << "," << row;
        }
    }
    EXPECT_EQ(view.camera.focal_bank, 0);
}

TEST(TargetingMarks, VelocityMarkerDrawnTwiceOnTheDirectionOfFlight) {
    set_up_flight();
    draw_targeting_marks();
    // What the marks should add: the X twice, over the crosshair.
    glow_line(155, 95, 165, 105);
    glow_line(165, 95, 155, 105);
    glow_line(155, 95, 165, 105);
    glow_line(165, 95, 155, 105);
    const std::vector<uint8_t> expected = frame_copy();

    set_up_flight();
    world.flight.velocity_z = 40.0;
    draw_targeting_marks();
    EXPECT_TRUE(frame_copy() == expected);
}

TEST(TargetingMarks, RetroMarkerAndNearestPixelCross) {
    struct Row {
        const char* name;
        double velocity_z;
        float pixel_distance;
        bool centre_lit, hash, cross;
    };
    static const Row rows[] = {
        {"moving ahead", 40.0, 100.0f, true, false, false},
        {"moving backwards", -40.0, 100.0f, false, true, false},
        {"still", 0.0, 100.0f, false, false, false},
        {"far nearest pixel ahead", 0.0, 9000.0f, true, false, true},
        {"nearest pixel at 8000", 0.0, 8000.0f, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        set_up_flight();
        world.flight.velocity_z = row.velocity_z;
        world.pixel_count = 1;
        world.pixel_z[0] = row.pixel_distance;
        world.pixel_distance[0] = row.pixel_distance;
        draw_targeting_marks();
        EXPECT_EQ(at(160, 100) != 0, row.centre_lit);
        EXPECT_EQ(at(155, 91) != 0, row.hash);  // top of the left bar
        EXPECT_EQ(at(160, 81) != 0, row.cross); // top of the cross
    }
}

TEST(TargetingMarks, NotDrawnWhileDockingOrSwitchedOff) {
    struct Row {
        const char* name;
        double dock_progress;
        uint8_t view_options;
    };
    static const Row rows[] = {{"docking", 1.0, 1}, {"switched off", 0.0, 0x08}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        set_up_flight();
        world.flight.velocity_z = 40.0;
        world.flight.dock_progress = row.dock_progress;
        world.flight.view_options = row.view_options;
        draw_targeting_marks();
        EXPECT_EQ(lit_count(), 0);
    }
}

TEST(Cockpit, PanelReadoutsAndDialsInFlight) {
    set_up_flight();
    draw_cockpit(frame_key, blink);
    EXPECT_EQ(view.camera.focal_bank, 0);
    EXPECT_DOUBLE_EQ(view.draw_origin[0], docking.cockpit_origin[0]);

    // The panel's top edge on row 165 (198 x 4 / 12.01 = 65.9 below the
    // centre), below the top of its back face on row 156.
    EXPECT_GE(at(160, 165), 4);
    EXPECT_GT(at(160, 164), 0);
    EXPECT_GE(at(160, 156), 4);
    for (int row = 158; row <= 163; ++row) {
        EXPECT_EQ(at(160, row), 0) << row;
    }

    // The heading dial: needle up to N and bar crossing at (55, 35).
    EXPECT_GE(at(55, 35), 4);
    EXPECT_GT(at(55, 30), 0);
    EXPECT_GT(at(55, 40), 0);
    EXPECT_GT(at(48, 35), 0);
    EXPECT_GT(at(62, 35), 0);
    // The pitch dial: needle to "-" and bar crossing at (265, 35).
    EXPECT_GE(at(265, 35), 4);
    EXPECT_GT(at(272, 35), 0);
    EXPECT_GT(at(265, 30), 0);
    EXPECT_GT(at(265, 40), 0);
}

TEST(Cockpit, ReadoutRowsCentredOnRows174And189) {
    // Only the thrust and speed readouts change between the two pictures:
    // the rows where they differ are the two rows of lettering.
    set_up_flight();
    draw_cockpit(frame_key, blink);
    const std::vector<uint8_t> before = frame_copy();
    set_up_flight();
    world.flight.thrust = 111.0;
    measures.speed = 111.0 / 1.9656;
    EXPECT_EQ(readout(1), "V=0111:K/H");
    draw_cockpit(frame_key, blink);
    RowSpan spans[2];
    for (int row = 160; row < kScreenHeight; ++row) {
        for (int column = 0; column < kScreenWidth; ++column) {
            if (at(column, row) != before[row * kScreenWidth + column]) {
                RowSpan& span = spans[row < 182 ? 0 : 1];
                if (span.first < 0) {
                    span.first = row;
                }
                span.last = row;
                break;
            }
        }
    }
    ASSERT_GE(spans[0].first, 0);
    ASSERT_GE(spans[1].first, 0);
    EXPECT_NEAR((spans[0].first + spans[0].last) / 2.0, 174.0, 1.0);
    EXPECT_NEAR((spans[1].first + spans[1].last) / 2.0, 189.0, 1.0);
    EXPECT_GE(spans[0].first, 167);
    EXPECT_LE(spans[1].last, 195);
}

TEST(Cockpit, UpsideDownMarkBlinks) {
    struct Row {
        const char* name;
        int16_t pitch;
        uint8_t pace_toggle;
        bool shown;
    };
    static const Row rows[] = {
        {"upside down, toggle set", 180, 1, true},
        {"upside down, toggle clear", 180, 0, false},
        {"level", 0, 1, false},
        {"straight down", 90, 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        set_up_flight();
        world.viewer.pitch = row.pitch;
        world.flight.cockpit_dec = static_cast<int16_t>((360 - row.pitch) % 360);
        blink = row.pace_toggle != 0;
        draw_cockpit(frame_key, blink);
        // The top of the "*" at (3.5, -4.168): column 252, row 32, clear of
        // the needle on row 35.
        EXPECT_EQ(at(252, 32) != 0, row.shown);
    }
}

TEST(Cockpit, DockedShowsNoDials) {
    set_up_flight();
    world.flight.dock_progress = 23.0;
    draw_cockpit(frame_key, blink);
    for (int row = 15; row <= 50; ++row) {
        for (int column = 35; column <= 75; ++column) {
            EXPECT_EQ(at(column, row), 0);
            EXPECT_EQ(at(column + 210, row), 0);
        }
    }
    // The panel is still there.
    EXPECT_GE(at(160, 165), 4);
}

TEST(Cockpit, SwitchedOffDrawsNothing) {
    set_up_flight();
    world.flight.view_options = 0x02;
    draw_cockpit(frame_key, blink);
    EXPECT_EQ(lit_count(), 0);
    EXPECT_EQ(view.camera.focal_bank, 0);
}

TEST(Cockpit, ButtonOfTheFrameKeyPressed) {
    set_up_flight();
    draw_cockpit(frame_key, blink);
    const std::vector<uint8_t> raised = frame_copy();
    // SPIN spans x -6..-5: columns 3..28 raised; LEAD starts at x -4.9.
    EXPECT_EQ(lit_rows(10, 18, 140, 170).first, 156);

    set_up_flight();
    frame_key = 59;
    draw_cockpit(frame_key, blink);
    // Pressed, the face sits deeper: its top edge one row higher.
    EXPECT_EQ(lit_rows(10, 18, 140, 170).first, 155);
    // Nothing else changed: from the LEAD button rightwards all is the same.
    for (int row = 0; row < kScreenHeight; ++row) {
        for (int column = 40; column < kScreenWidth; ++column) {
            ASSERT_EQ(at(column, row), raised[row * kScreenWidth + column]) << column << "," << row;
        }
    }
}

TEST(Cockpit, RearOfTheVesselOnlyWhileWalking) {
    // The walker stands 150 units behind the docking point: the cockpit frame
    // stays there and is drawn with the normal focal lengths.
    for (int walking = 0; walking <= 1; ++walking) {
        SCOPED_TRACE(walking ? "walking" : "aboard");
        set_up_flight();
        world.viewer.z = -150.0;
        world.viewer.y = -30.0;
        world.flight.walking = static_cast<uint8_t>(walking);
        world.flight.walker_z = -150.0;
        draw_cockpit(frame_key, blink);
        EXPECT_EQ(view.camera.focal_bank, 0);
        // The left wing tip (-40, 16, -55) is seen at column 76, row 172.
        EXPECT_EQ(lit_rows(70, 82, 166, 178).first >= 0, walking == 1);
    }
}

} // namespace
