// The palette, the origin tint, the panorama backdrop and the origin burst.
#include "world/layer_state.h"
#include "base/random.h"
#include "deflang/compiler.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"
#include "render/view.h"
#include "support/test_support.h"
#include "world/backdrop.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using testing_support::TempDir;
using testing_support::write_file;

namespace {

// One expected palette entry: `entry` is a colour index, so its bytes sit at 3 * entry in red,
// green, blue order, and no expected channel goes above 63.
struct PaletteRow {
    const char* name;
    int16_t ambient;
    int entry;
    uint8_t red, green, blue;
};

// The rows fit a ramp in steps of 63/16, cut to whole numbers: blue climbs over entries 0 to 16,
// red and green over 16 to 32. The ambient level is added to red and green only and capped at 63.
// With ambient 31, entry 23 has 27 + 31 = 58, while entry 25 has 35 + 31 = 66 and is held at 63.
TEST(Palette, EntriesAtAmbientLevels) {
    static const PaletteRow rows[] = {
        {"black", 0, 0, 0, 0, 0},
        {"first blue", 0, 1, 0, 0, 3},
        {"last blue", 0, 15, 0, 0, 59},
        {"full blue", 0, 16, 0, 0, 63},
        {"blue to white", 0, 17, 3, 3, 63},
        {"almost white", 0, 31, 59, 59, 63},
        {"white from 32", 0, 32, 63, 63, 63},
        {"white at the top", 0, 255, 63, 63, 63},
        {"lifted dark end", 63, 0, 63, 63, 0},
        {"lifted blue", 63, 15, 63, 63, 59},
        {"upper half white", 63, 16, 63, 63, 63},
        {"upper half white at 31", 63, 31, 63, 63, 63},
        {"tint of 31, dark end", 31, 1, 31, 31, 3},
        {"tint of 31, capped", 31, 25, 63, 63, 63},
        {"tint of 31, below the cap", 31, 23, 58, 58, 63},
    };
    for (const PaletteRow& row : rows) {
        SCOPED_TRACE(row.name);
        reset_world_layer();
        build_palette(row.ambient);
        EXPECT_EQ(current_palette[3 * row.entry + 0], row.red);
        EXPECT_EQ(current_palette[3 * row.entry + 1], row.green);
        EXPECT_EQ(current_palette[3 * row.entry + 2], row.blue);
    }
}

TEST(Palette, LoadPaletteShowsTheNewPaletteInGraphics) {
    reset_world_layer();
    scripted::reset();
    set_graphics_mode();
    // Built after the switch to graphics, so the comparison covers what build_palette itself sends
    // to the display; 768 bytes are 256 entries of three channels.
    build_palette(40);
    EXPECT_EQ(std::memcmp(current_palette, scripted::last_palette(), 768), 0);
    EXPECT_EQ(scripted::last_palette()[0], 40);
    set_text_mode();
}

TEST(OriginTint, RebuiltInsideTheZoneAndOnceOnLeaving) {
    reset_world_layer();
    // The tint loses one level per 240 units from 63 at the origin, and the fraction is dropped.
    update_origin_tint(7500.0); // 63 - 31.25 -> 31
    EXPECT_TRUE(backdrop.palette_tinted);
    EXPECT_EQ(current_palette[0], 31);

    update_origin_tint(0.0);
    EXPECT_EQ(current_palette[0], 63);

    // A tint of 0 gives the same colours as the plain palette, so here only the palette_tinted
    // flag shows that the viewer still counts as inside.
    update_origin_tint(14999.0); // 63 - 62.496 -> 0, still inside
    EXPECT_TRUE(backdrop.palette_tinted);
    EXPECT_EQ(current_palette[0], 0);

    // 50 is a marker written straight into the table: it must be overwritten by the rebuild on
    // leaving, and further down it must survive because nothing is rebuilt.
    current_palette[0] = 50;
    update_origin_tint(15000.0); // leaving: the plain palette once
    EXPECT_FALSE(backdrop.palette_tinted);
    EXPECT_EQ(current_palette[0], 0);
    EXPECT_EQ(current_palette[3 * 17], 3);

    current_palette[0] = 50; // outside the zone nothing is loaded any more
    update_origin_tint(15000.0);
    update_origin_tint(40000.0);
    EXPECT_EQ(current_palette[0], 50);
}

// A degree of pitch moves the start by 960 bytes, three rows of 320. Yaw moves it backwards within
// one row, 320 bytes per 90 degrees: yaw 1 gives 320 - 3.56, cut to 316, and yaw 45 gives 160. Yaw
// 0, 90 and 360 all give 0, not 320.
TEST(Panorama, OffsetFollowsPitchAndYaw) {
    struct Row {
        const char* name;
        int16_t pitch, yaw;
        uint32_t offset;
    };
    static const Row rows[] = {
        {"level north", 0, 0, 0},
        {"yaw 45", 0, 45, 160},
        {"yaw 90 repeats", 0, 90, 0},
        {"pitch 1", 1, 0, 960},
        {"yaw 1", 0, 1, 316},
        {"last view", 359, 1, 359u * 960u + 316u},
        {"yaw 360 from the title", 0, 360, 0},
        {"pitch 360 wraps", 360, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(panorama_offset(row.pitch, row.yaw), row.offset);
    }
}

// A panorama whose every byte tells where it came from.
uint8_t panorama_byte(uint32_t position) {
    // The values stay within 0 to 39. Without the position / 320 term all rows would be alike,
    // since 320 * 7 is a multiple of 40, and a wrong pitch offset of whole rows would go unseen.
    // With it, byte 0 is 0, byte 320 is 1 and byte 960 is 3.
    return static_cast<uint8_t>((position * 7 + position / 320) % 40);
}

std::string panorama_file(uint32_t length) {
    std::string bytes(length, '\0');
    for (uint32_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<char>(panorama_byte(i));
    }
    return bytes;
}

// One pixel of type 3, `distance` units ahead of the viewer at the origin,
// whose definition names `name`; the frame holds the previous picture (0xAA).
void set_up_nearest_pixel(double distance, const char* name) {
    // The reset comes first because it would undo the fields set below it.
    reset_world_layer();
    world.pixel_count = 1;
    world.pixel_type[0] = 3;
    world.pixel_z[0] = distance;
    world.pixel_distance[0] = static_cast<float>(distance);
    world.flight.nearest_pixel = 0;
    std::strncpy(defs.associated_name[3], name, sizeof defs.associated_name[3] - 1);
    // 0xAA is neither black nor a value panorama_byte can give, so a pixel the backdrop fails to
    // write shows up in every check.
    std::memset(frame.draw_target, 0xAA, kImageBytes);
}

TEST(Backdrop, PanoramaScrolledAndDarkenedByDistance) {
    TempDir dir;
    // Just long enough for the last view: its offset 359 * 960 + 316 = 344956 plus the 64000 bytes
    // of a picture.
    write_file("SKY.atm", panorama_file(408956));
    struct Row {
        const char* name;
        int16_t pitch, yaw;
        double distance;
        uint32_t offset;
        int darkening;
    };
    // The expected darkening is one level for each full 4 units beyond 500: 503.9 gives 0, 600
    // gives 25 and 627.9 gives 31.
    static const Row rows[] = {
        {"close, level", 0, 0, 100.0, 0, 0},
        {"yaw 45", 0, 45, 300.0, 160, 0},
        {"pitch 1 at 600 units", 1, 0, 600.0, 960, 25},
        {"just inside the fade", 2, 10, 503.9, 2 * 960 + 284, 0},
        {"last step before the edge", 0, 0, 627.9, 0, 31},
        {"the last view", 359, 1, 10.0, 359u * 960u + 316u, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        set_up_nearest_pixel(row.distance, "SKY");
        world.viewer.pitch = row.pitch;
        world.viewer.yaw = row.yaw;
        draw_backdrop();
        bool same = true;
        // Stops at the first wrong byte, so a shifted picture reports one failure instead of
        // thousands.
        for (uint32_t j = 0; j < static_cast<uint32_t>(kImageBytes) && same; ++j) {
            const int b = panorama_byte(row.offset + j);
            // Darkening stops at black: with 25 levels a byte of 30 becomes 5, and a byte of 20
            // becomes 0 rather than wrapping round to a bright value.
            const int expected = b < row.darkening ? 0 : b - row.darkening;
            same = frame.draw_target[j] == expected;
            EXPECT_EQ(frame.draw_target[j], expected) << "at byte " << j;
        }
    }
}

TEST(Backdrop, BlackWithoutAPanorama) {
    TempDir dir;
    // 70000 bytes are more than a level view needs, so a panorama wrongly drawn from any of these
    // files would light the frame. The files for the refused names do exist, so those rows test
    // the name check and not a missing file.
    write_file("SKY.atm", panorama_file(70000));
    mkdir("SUB", 0755);
    write_file("SUB/SKY.atm", panorama_file(70000));
    write_file("..SKY.atm", panorama_file(70000));
    // Read every frame, so nothing but a regular file may be read: a named
    // pipe with no writer would hold the frame in open for ever.
    ASSERT_EQ(mkfifo("PIPE.atm", 0644), 0);
    ASSERT_EQ(mkdir("FOLDER.atm", 0755), 0);
    ASSERT_EQ(symlink("/dev/urandom", "RANDOM.atm"), 0);
    struct Row {
        const char* name;
        double distance;
        const char* file;
    };
    // 628.0 is the first distance without a panorama; 627.9 in the test above still draws one.
    static const Row rows[] = {
        {"at the panorama range", 628.0, "SKY"},
        {"far away", 5000.0, "SKY"},
        {"no associated name", 10.0, ""},
        {"missing file", 10.0, "NOSKY"},
        {"name with a path separator", 10.0, "SUB/SKY"},
        {"name with two dots", 10.0, "..SKY"},
        {"directory", 10.0, "FOLDER"},
        {"link to a device", 10.0, "RANDOM"},
        {"named pipe", 10.0, "PIPE"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        set_up_nearest_pixel(row.distance, row.file);
        draw_backdrop();
        int lit = 0;
        for (int j = 0; j < kImageBytes; ++j) {
            // The frame starts as 0xAA, so a count of 0 also proves that the backdrop cleared it
            // and did not merely skip drawing.
            lit += frame.draw_target[j] != 0;
        }
        EXPECT_EQ(lit, 0);
    }
}

TEST(Backdrop, FileMatchedWithoutRegardToCase) {
    TempDir dir;
    write_file("sky.ATM", panorama_file(64000));
    set_up_nearest_pixel(10.0, "SKY");
    draw_backdrop();
    // Byte 1 is checked rather than byte 0, whose value is 0 and would also match a black picture;
    // byte 1 is 7 and byte 63999 is 32.
    EXPECT_EQ(frame.draw_target[1], panorama_byte(1));
    EXPECT_EQ(frame.draw_target[63999], panorama_byte(63999));
}

TEST(Backdrop, ShortFileLeavesNoPartOfThePreviousFrame) {
    TempDir dir;
    // Pitch 1 starts at byte 960: the file gives 8500 bytes of the picture,
    // which ends inside the second block.
    write_file("SKY.atm", panorama_file(960 + 8500));
    set_up_nearest_pixel(100.0, "SKY");
    world.viewer.pitch = 1;
    draw_backdrop();
    EXPECT_EQ(frame.draw_target[0], panorama_byte(960));
    EXPECT_EQ(frame.draw_target[8499], panorama_byte(960 + 8499));
    int left_over = 0;
    for (int j = 8500; j < kImageBytes; ++j) {
        left_over += frame.draw_target[j] != 0;
    }
    EXPECT_EQ(left_over, 0);

    // A seek beyond the end of the file gives a black picture.
    write_file("SKY.atm", panorama_file(500));
    // The first draw left its picture in the top 8500 bytes and black below, so the frame is
    // refilled to show that the second draw clears all of it. Pitch is still 1, so reading starts
    // at byte 960, past the 500 bytes of the file.
    std::memset(frame.draw_target, 0xAA, kImageBytes);
    draw_backdrop();
    int lit = 0;
    for (int j = 0; j < kImageBytes; ++j) {
        lit += frame.draw_target[j] != 0;
    }
    EXPECT_EQ(lit, 0);
}

TEST(OriginBurst, TwoRandomDrawsPerSpokePairOnASteadyClock) {
    reset_world_layer();
    scripted::reset();
    build_trig_tables();
    fill_frame(0);
    seed_random(1234);
    // Read back after seeding, so the test does not depend on how seed_random turns 1234 into a
    // state.
    uint32_t expected = random_state();
    for (int i = 0; i < 200; ++i) {
        // Steps the generator by hand, with uint32_t wrapping at 32 bits. Two draws for each of
        // 100 spoke pairs make 200 steps; one draw more or fewer leaves a different state.
        expected = expected * 22695477u + 1u;
    }
    draw_origin_burst();
    EXPECT_EQ(random_state(), expected);
}

TEST(OriginBurst, SpokesShineAroundTheOrigin) {
    reset_world_layer();
    scripted::reset();
    build_trig_tables();
    fill_frame(0);
    world.viewer.z = -20000.0; // the origin 20000 units straight ahead
    draw_origin_burst();
    // Spokes are diameters through the origin, so the centre of the screen is
    // lit and the light reaches well out from it.
    EXPECT_GT(frame.draw_target[100 * kScreenWidth + 160], 0);
    int lit = 0;
    int far = 0;
    for (int row = 0; row < kScreenHeight; ++row) {
        for (int column = 0; column < kScreenWidth; ++column) {
            if (frame.draw_target[row * kScreenWidth + column] != 0) {
                ++lit;
                // Counts lit pixels more than 40 columns from the centre column 160, so a bright
                // blob in the middle alone does not pass.
                far += column < 120 || column > 200;
            }
        }
    }
    EXPECT_GT(lit, 500);
    EXPECT_GT(far, 0);
}

} // namespace
