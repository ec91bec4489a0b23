// The element interpreter: far points and the associated-file globe, the
// level of detail and DETAIL markers, the direct primitives, TEXT
// formatting, the view state it raises and restores, cache misses, and the
// zero-parameter failure.
#include "base/exit.h"
#include "deflang/close_cache.h"
#include "deflang/compiler.h"
#include "deflang/interpreter.h"
#include "deflang/reader.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"
#include "render/glow.h"
#include "render/shapes.h"
#include "render/view.h"
#include "support/test_support.h"
#include "world/close_definitions.h"
#include "world/layer_state.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using testing_support::TempDir;
using testing_support::write_file;

namespace {

// Runs element lists through draw_definition and checks what comes out: the items in
// element_trace, the bytes in the offscreen image, and the view and interpreter state left behind.
// An El is one element of a hand-made list, with its code, up to seven parameters and an optional
// text. Each case calls start() first, because it resets the shared globals and sets the total
// masses. The case then places a pixel or a model origin, supplies a list through set_entry or a
// PIXELS.DEF, and draws. Trace items add up over successive draws until the trace is cleared.
struct El {
    uint8_t code;
    double p[7];
    const char* text;
};

// A hand-made element list for `slot` in cache entry 0 (the cache then
// holds only it).
void set_entry(int16_t slot, const std::vector<El>& elements) {
    // The elements are written from index 0 of the shared element arrays, where entry 0 begins.
    // The length is stored in a uint8_t, so a list may hold at most 255 elements.
    defs.cache_count = 1;
    defs.cache_slot[0] = slot;
    defs.cache_length[0] = static_cast<uint8_t>(elements.size());
    for (size_t k = 0; k < elements.size(); ++k) {
        const El& el = elements[k];
        defs.element_code[k] = el.code;
        defs.element_p1[k] = el.p[0];
        defs.element_p2[k] = el.p[1];
        defs.element_p3[k] = el.p[2];
        // Parameters 4 to 7 are narrowed to float, so a test that compares them exactly needs
        // values a float can hold, such as 0.5 or 0.25.
        defs.element_p4[k] = static_cast<float>(el.p[3]);
        defs.element_p5[k] = static_cast<float>(el.p[4]);
        defs.element_p6[k] = static_cast<float>(el.p[5]);
        defs.element_p7[k] = static_cast<float>(el.p[6]);
        // strncpy pads a shorter text with zeros but adds no terminator to one of 39 characters.
        // The longest text used here is exactly that long (19 times "%d" and an X), so it relies
        // on byte 39 already being zero.
        std::strncpy(defs.element_text[k], el.text ? el.text : "", 39);
    }
}

// The id doubles as the X coordinate of both ends, so the first number of the traced LINE item
// tells which element was drawn.
El line_marked(double id) {
    return {kLine, {id, 0, 100, id, 10, 100, 0}, nullptr};
}
const El kDetailMarker = {kDetail, {0, 0, 0, 0, 0, 0, 0}, nullptr};

void start() {
    reset_world_layer();
    scripted::reset();
    build_trig_tables();
    frame.draw_target = frame.offscreen_image;
    std::memset(frame.offscreen_image, 0, kImageBytes);
    world.viewer.x = world.viewer.y = world.viewer.z = 0;
    world.viewer.pitch = world.viewer.yaw = 0;
    view.near_distance = 1.0;
    // Gives every slot the same known mass after the reset. A pixel up to 10000 away is then drawn
    // in full, and one at 10001 becomes a far point. Tests that need another mass must set it
    // after start().
    for (int slot = 0; slot < kSlots; ++slot) {
        defs.total_mass[slot] = 10000.0f;
    }
    // Without recording the item list stays empty, and the tests that read element_trace would
    // have nothing to compare.
    element_trace.recording = true;
}

// Pixel 0 of type `type` at (x, y, z), with `distance` as its measured
// distance; it is the current and the nearest pixel.
void place_pixel(uint16_t type, float distance, double x = 0, double y = 0, double z = 0) {
    world.pixel_count = 1;
    world.pixel_type[0] = type;
    world.pixel_distance[0] = distance;
    world.pixel_x[0] = x;
    world.pixel_y[0] = y;
    world.pixel_z[0] = z;
    interp.current_pixel = 0;
    // Being the nearest pixel matters during a bomb countdown, so a test that wants another pixel
    // to be nearest must overwrite this after the call.
    world.flight.nearest_pixel = 0;
}

// The first numbers of the LINE items traced, in order.
std::vector<double> traced_line_ids() {
    std::vector<double> ids;
    for (const TraceItem& item : element_trace.items) {
        if (item.kind == kTraceLine) {
            ids.push_back(item.v[0]);
        }
    }
    return ids;
}

// Comparing the sum of the whole image with the sum of the expected bytes also catches writes at
// places a test does not look at one by one.
long frame_sum() {
    long sum = 0;
    for (int i = 0; i < kImageBytes; ++i) {
        sum += frame.offscreen_image[i];
    }
    return sum;
}

// There is no range check: col must lie in 0 to kScreenWidth - 1 and row inside the image.
uint8_t at(int col, int row) {
    return frame.offscreen_image[row * kScreenWidth + col];
}

} // namespace

TEST(Interpreter, LevelOfDetailAndDetailMarkers) {
    struct Row {
        const char* name;
        int16_t slot;
        double distance; // pixel distance, or the model's distance from the viewer
        float total_mass;
        int16_t level;
        std::vector<double> lines;
    };
    const Row rows[] = {
        {"pixel at 5000: level 0", 3, 5000, 10000, 0, {1, 2, 3, 4}},
        {"pixel at 9000: level 1", 3, 9000, 10000, 1, {1, 2, 3}},
        {"pixel at 16000: level 2", 3, 16000, 30000, 2, {1, 2}},
        {"pixel at 24000: level 3", 3, 24000, 30000, 3, {1}},
        {"pixel at 99000: capped at 3", 3, 99000, 100000, 3, {1}},
        {"model at 50 by 100: level 0", 250, 50, 100, 0, {1, 2, 3, 4}},
        {"model at 250 by 100: level 2", 250, 250, 100, 2, {1, 2}},
        {"model at 400 by 100: capped at 3", 250, 400, 100, 3, {1}},
        {"model with zero mass: coarsest", 251, 10, 0, 3, {1}},
        {"model with negative mass: coarsest", 251, 10, -5, 3, {1}},
    };
    // Elements after the fourth marker are never drawn.
    const std::vector<El> list = {line_marked(1), kDetailMarker,  line_marked(2),
                                  kDetailMarker,  line_marked(3), kDetailMarker,
                                  line_marked(4), kDetailMarker,  line_marked(5)};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        set_entry(row.slot, list);
        defs.total_mass[row.slot] = row.total_mass;
        // Slots up to 249 are pixel types and the ones above are models: MODEL 0 is slot 250. A
        // pixel brings its measured distance along, while a model's distance is taken from the
        // viewer to the draw origin.
        if (row.slot <= 249) {
            place_pixel(static_cast<uint16_t>(row.slot), static_cast<float>(row.distance), 0, 0,
                        row.distance);
        } else {
            view.draw_origin[0] = 3;
            view.draw_origin[1] = 4;
            view.draw_origin[2] = 0;
            // The factors 0.6 and 0.8 form a 3-4-5 triangle, so the viewer is exactly row.distance
            // from the origin. For 250 the offsets are 150 and 200, and 250 by a mass of 100 gives
            // level 2.
            world.viewer.x = 3 - row.distance * 0.6;
            world.viewer.y = 4 - row.distance * 0.8;
        }
        draw_definition(row.slot);
        EXPECT_EQ(interp.detail_level, row.level);
        EXPECT_EQ(traced_line_ids(), row.lines);
        // The trace marks the elements drawn by their position (line n
        // stands at 2 (n - 1)) and where their items begin.
        std::vector<int> positions;
        std::vector<int> positions_expected;
        for (size_t i = 0; i < element_trace.elements.size(); ++i) {
            positions.push_back(element_trace.elements[i].index);
            // Each line drawn makes one item and the markers are not listed as elements, so
            // element i begins at item i.
            EXPECT_EQ(element_trace.elements[i].first_item, i);
        }
        for (const double id : row.lines) {
            positions_expected.push_back(2 * (static_cast<int>(id) - 1));
        }
        EXPECT_EQ(positions, positions_expected);
        if (row.slot > 249) {
            EXPECT_EQ(view.draw_origin[0], 3.0) << "a model is drawn where the caller put it";
        }
    }
}

// Ten elements leave seven items, because the collision and forbidden kinds draw nothing. The
// pixel's position must also have become the draw origin.
TEST(Interpreter, DirectPrimitives) {
    start();
    place_pixel(2, 100, 10, 20, 30);
    set_entry(2, {
                     {kDot, {1, 2, 3, 0, 0, 0, 0}, nullptr},
                     {kRectangle, {1, 2, 3, 4, 5, 2.9, 0}, nullptr},
                     {kRectangle, {1, 2, 3, 4, 5, 1.9, 0}, nullptr},
                     {kRectangle, {1, 2, 3, 4, 5, 256.5, 0}, nullptr},
                     {kRectangle, {1, 2, 3, 4, 5, -1, 0}, nullptr},
                     {kBox, {1, 2, 3, 4, 5, 6, 0}, nullptr},
                     {kSolidBox, {6, 5, 4, 3, 2, 1, 0}, nullptr},
                     {kCollision, {1, 1, 1, 1, 1, 1, 0}, nullptr},
                     {kForbidden, {1, 1, 1, 1, 1, 1, 0}, nullptr},
                     {kCollisionHigh, {1, 1, 1, 1, 1, 1, 0}, nullptr},
                 });
    draw_definition(2);
    EXPECT_EQ(view.draw_origin[0], 10.0);
    EXPECT_EQ(view.draw_origin[1], 20.0);
    EXPECT_EQ(view.draw_origin[2], 30.0);
    const std::vector<TraceItem>& t = element_trace.items;
    ASSERT_EQ(t.size(), 7u);
    EXPECT_EQ(t[0].kind, kTraceLocalDot);
    EXPECT_EQ(t[0].v[2], 3.0);
    // The plane is the sixth parameter cut to an integer and reduced to its low 8 bits: 2.9 gives
    // 2, 1.9 gives 1, 256.5 gives 256 and then 0, and -1 gives 255.
    const int planes[4] = {2, 1, 0, 255};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(t[1 + i].kind, kTraceRectangle);
        EXPECT_EQ(t[1 + i].plane, planes[i]);
        EXPECT_EQ(t[1 + i].v[4], 5.0);
    }
    EXPECT_EQ(t[5].kind, kTraceBox);
    EXPECT_EQ(t[5].v[5], 6.0);
    EXPECT_EQ(t[6].kind, kTraceBox) << "SOLIDBOX draws as a box";
    EXPECT_EQ(t[6].v[0], 6.0);

    // A DOT is drawn at level 0 only.
    start();
    // 8500 is far enough for level 1 but still within the mass of 10000, so the list is run and
    // the line after the DOT is drawn.
    place_pixel(2, 8500);
    set_entry(2, {{kDot, {1, 2, 3, 0, 0, 0, 0}, nullptr}, line_marked(7)});
    draw_definition(2);
    EXPECT_EQ(interp.detail_level, 1);
    ASSERT_EQ(element_trace.items.size(), 1u);
    EXPECT_EQ(element_trace.items[0].kind, kTraceLine);
}

TEST(Interpreter, TextFormatting) {
    struct Row {
        const char* name;
        const char* text;
        int16_t pixel;
        const char* shown;
    };
    const Row rows[] = {
        {"pixel number", "P%d", 17, "P17"},
        {"twice", "%d-%d", 4, "4-4"},
        {"per-cent pair", "100%%", 3, "100%"},
        {"upper-case directive is text", "%D%X", 3, "%D%X"},
        {"lone per-cent at the end", "A%", 3, "A%"},
        {"pair then d", "%%d", 9, "%d"},
        {"longest cell", "%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%dX", 499,
         "499499499499499499499499499499499499499499499499499499499X"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        // place_pixel fills index 0 alone, so the pixel is set up by hand here. The count is one
        // more than the index to make that pixel the last one in use, up to number 499.
        world.pixel_count = row.pixel + 1;
        world.pixel_type[row.pixel] = 6;
        world.pixel_distance[row.pixel] = 50;
        interp.current_pixel = row.pixel;
        set_entry(6, {{kText, {1, 2, 3, 0.5, 0.25, 270.7, 30}, row.text}});
        // A known word in the reader's buffer shows whether formatting the text overwrites it.
        std::strcpy(reader.parameter_buffer, "READ");
        draw_definition(6);
        EXPECT_STREQ(reader.parameter_buffer, "READ") << "the reader's last parameter is its own";
        ASSERT_EQ(element_trace.items.size(), 1u);
        const TraceItem& item = element_trace.items[0];
        EXPECT_EQ(item.kind, kTraceText);
        // The longest cell grows from 39 characters to 58: 19 times "499" and the X. The shown
        // text therefore needs more room than the element's own text.
        EXPECT_EQ(item.text, row.shown);
        EXPECT_STREQ(interp.shown_text, row.shown);
        EXPECT_EQ(item.v[3], 0.5);
        EXPECT_EQ(item.v[4], 0.25);
        // The tilt of 270.7 is cut to whole degrees, not rounded.
        EXPECT_EQ(item.plane, 270) << "tilt";
        EXPECT_EQ(item.turn, 30);
    }
}

// Angles are first cut toward zero, and values from 0 to 719 are then kept as they are. Others are
// brought into 0 to 359: -30 becomes 330, 720 becomes 0 and 1000 becomes 280. The cut comes first,
// so -0.5 ends as 0 and not as 359.
TEST(Interpreter, TextAnglesStayInsideTheTables) {
    struct Row {
        double tilt, turn;
        int expected_tilt, expected_turn;
    };
    const Row rows[] = {
        {0.9, 359.9, 0, 359},
        {719, 360, 719, 360},
        {-30, 720, 330, 0},
        {-0.5, 1000, 0, 280},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tilt);
        start();
        place_pixel(6, 50);
        set_entry(6, {{kText, {0, 0, 0, 1, 1, row.tilt, row.turn}, "A"}});
        draw_definition(6);
        ASSERT_EQ(element_trace.items.size(), 1u);
        EXPECT_EQ(element_trace.items[0].plane, row.expected_tilt);
        EXPECT_EQ(element_trace.items[0].turn, row.expected_turn);
    }
}

// The raised values exist only during the draw, so they are read from the trace item, which
// records them when the line is drawn. The rows fit a near distance of 1 plus a hundredth of the
// pixel's distance, capped at 1000: 5000 gives 51, while 150000 would give 1501.
TEST(Interpreter, RaisesAndRestoresTheViewState) {
    struct Row {
        const char* name;
        float distance;
        float total_mass;
        bool nearest;
        double near_while_drawing;
        int blast_while_drawing;
    };
    const Row rows[] = {
        {"near pixel", 5000, 10000, false, 51.0, 0},
        {"nearest pixel during a countdown", 5000, 10000, true, 51.0, 40},
        {"near distance capped", 150000, 200000, true, 1000.0, 40},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        place_pixel(1, row.distance, 0, 0, row.distance);
        defs.total_mass[1] = row.total_mass;
        world.flight.bomb_countdown = 40;
        // The pixel drawn is number 0, so naming 7 as the nearest keeps the countdown out of its
        // drawing.
        world.flight.nearest_pixel = row.nearest ? 0 : 7;
        set_entry(1, {line_marked(1)});
        draw_definition(1);
        ASSERT_EQ(element_trace.items.size(), 1u);
        EXPECT_DOUBLE_EQ(element_trace.items[0].near_distance, row.near_while_drawing);
        EXPECT_EQ(element_trace.items[0].blast_countdown, row.blast_while_drawing);
        // These are the values from before the draw. Left raised, they would carry over into
        // whatever is drawn next.
        EXPECT_EQ(view.near_distance, 1.0);
        EXPECT_EQ(view.blast_countdown, 0);
    }
}

// B is the mass in whole thousands, reduced to its low 8 bits and then capped at 32. The order
// shows in two rows: 256000 gives 256 and so 0, where capping first would give 32, and -5000 gives
// -5, which becomes 251 and is capped to 32.
TEST(Interpreter, FarPointBrightness) {
    struct Row {
        const char* name;
        float total_mass;
        int b; // centre; B/2 at the four sides, B/4 at the eight outer places
    };
    const Row rows[] = {
        {"default mass", 10000, 10}, {"brightest", 50000, 32},       {"invisible", 500, 0},
        {"33 is capped", 33999, 32}, {"low 8 bits: 256", 256000, 0}, {"low 8 bits: 257", 257500, 1},
        {"negative", -5000, 32},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        // Straight ahead: the kernel sits on the screen centre (160, 100).
        const float distance = row.total_mass > 0 ? row.total_mass + 1 : 10001;
        place_pixel(4, distance, 0, 0, distance);
        defs.total_mass[4] = row.total_mass;
        // The level and the two countdowns get distinct non-zero values, so a far point that set,
        // cleared or copied any of them would be noticed.
        interp.detail_level = 2;
        view.blast_countdown = 5;
        world.flight.bomb_countdown = 9;
        set_entry(4, {line_marked(1)});
        draw_definition(4);
        EXPECT_TRUE(element_trace.items.empty()) << "the element list is not run";
        EXPECT_EQ(at(160, 100), row.b);
        for (int d : {-1, 1}) {
            EXPECT_EQ(at(160 + d, 100), row.b / 2);
            EXPECT_EQ(at(160, 100 + d), row.b / 2);
            EXPECT_EQ(at(160 + 2 * d, 100), row.b / 4);
            EXPECT_EQ(at(160, 100 + 2 * d), row.b / 4);
            EXPECT_EQ(at(160 + d, 100 + d), row.b / 4);
            EXPECT_EQ(at(160 + d, 100 - d), row.b / 4);
        }
        // The halves and quarters are whole-number divisions. For B = 10 the sum is 10 + 4 * 5 + 8
        // * 2 = 46.
        EXPECT_EQ(frame_sum(), row.b + 4 * (row.b / 2) + 8 * (row.b / 4));
        EXPECT_EQ(interp.detail_level, 2) << "a far point leaves the level alone";
        EXPECT_EQ(view.blast_countdown, 5);
    }

    // A saturated centre receives nothing, and neither do its neighbours.
    start();
    place_pixel(4, 10001, 0, 0, 10001);
    // This is the byte at (160, 100), the centre of the kernel. A sum still at 32 afterwards shows
    // that none of the 13 places was added to.
    frame.offscreen_image[100 * 320 + 160] = 32;
    draw_definition(4);
    EXPECT_EQ(frame_sum(), 32);

    // Exactly at the total mass distance the pixel is drawn in full.
    start();
    // The comparison is strict: a pixel becomes a far point when its distance is greater than the
    // mass, not when it is equal.
    place_pixel(4, 10000, 0, 0, 10000);
    set_entry(4, {line_marked(1)});
    draw_definition(4);
    EXPECT_EQ(traced_line_ids(), std::vector<double>{1});
}

// The dot count follows from the step: b runs from one step up to below 180 and a from 0 up to
// below 360. Step 18 gives 9 values of b and 20 of a, and step 45 gives 3 and 8. The globe needs a
// measured distance above 512.
TEST(Interpreter, AssociatedFileGlobe) {
    struct Row {
        const char* name;
        float distance; // the measured distance; the pixel itself is 3000 ahead
        size_t dots;
        double radius;
    };
    const Row rows[] = {
        {"from 30000: radius 628, step 42", 30000, 4 * 9, 628},
        {"from 513: step 18", 513, 9 * 20, 628},
        {"from 100000: radius 1000, step 45", 100000, 3 * 8, 1000},
        {"from 512: none", 512, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        place_pixel(8, row.distance, 0, 0, 3000);
        std::strcpy(defs.associated_name[8], "SKY");
        // A mass of 500 gives a brightness of 0, and both 512 and 513 lie beyond it. The pixel is
        // thus a far point in every row, its element list is not run, and the items are globe dots
        // alone.
        defs.total_mass[8] = 500; // the far point stays dark
        draw_definition(8);
        ASSERT_EQ(element_trace.items.size(), row.dots);
        for (const TraceItem& item : element_trace.items) {
            EXPECT_EQ(item.kind, kTraceGlobeDot);
            EXPECT_NEAR(
                std::sqrt(item.v[0] * item.v[0] + item.v[1] * item.v[1] + item.v[2] * item.v[2]),
                row.radius, 1e-3);
        }
    }

    // Step 42: b = 42, 84, 126, 168 and a = 0, 42, ..., 336.
    start();
    place_pixel(8, 30000, 0, 0, 3000);
    std::strcpy(defs.associated_name[8], "SKY");
    defs.total_mass[8] = 500;
    draw_definition(8);
    ASSERT_EQ(element_trace.items.size(), 36u);
    // b is the inner loop: items 0 to 3 share a = 0 and hold b = 42 to 168, and item 4 starts the
    // next round with a = 42 and b = 42.
    EXPECT_DOUBLE_EQ(element_trace.items[0].v[1], 628.0 * trig.cos[42]);
    EXPECT_DOUBLE_EQ(element_trace.items[3].v[1], 628.0 * trig.cos[168]);
    EXPECT_DOUBLE_EQ(element_trace.items[4].v[2],
                     628.0 * (-static_cast<double>(trig.sin[42]) * trig.sin[42]));
    // The rightmost dot (a = 0, b = 84) is a whole halo: 3 5 3 / 5 7 5 / 3 5 3.
    const int col = 160 + static_cast<int>(628.0 * trig.sin[84] * 200 / 3000);
    const int row = 100 + static_cast<int>(628.0 * trig.cos[84] * 150 / 3000);
    const int halo[3][3] = {{3, 5, 3}, {5, 7, 5}, {3, 5, 3}};
    for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
            EXPECT_EQ(at(col + dc, row + dr), halo[dr + 1][dc + 1]) << dc << "," << dr;
        }
    }
    EXPECT_EQ(at(col + 2, row), 0);
}

// Inside a batch a line may be held back to be drawn with the next one; each
// kind of kernel must still come after the lines drawn before it. A line
// across the image through the kernel's centre lifts it from 28 to 36, so a
// kernel that came first would add where it must not.
TEST(Interpreter, KernelsInABatchComeAfterTheLinesBeforeThem) {
    struct Row {
        const char* name;
        int line_row;
        // The kernel is kept as a function because it must run after start(), which would wipe any
        // pixel placed earlier, and after the line has been issued.
        std::function<void()> kernel;
    };
    const Row rows[] = {
        {"far point", 100,
         [] {
             place_pixel(4, 10001, 0, 0, 10001);
             draw_definition(4);
         }},
        {"globe halo", 103,
         [] {
             // The line for this row runs along image row 103, which is where the rightmost dot of
             // this globe falls.
             place_pixel(8, 30000, 0, 0, 3000);
             std::strcpy(defs.associated_name[8], "SKY");
             defs.total_mass[8] = 500;
             draw_definition(8);
         }},
        {"plus dot", 100, [] { plus_dot(0, 0, 1000); }},
        {"local dot", 100, [] { draw_local_dot(0, 0, 1000); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<uint8_t> images[2];
        for (int batched = 0; batched < 2; ++batched) {
            start();
            // 28 leaves the line just enough room. When it reaches a column, the step before has
            // already added 2, and a centre of 30 is still below the limit of 32. Filled with 30,
            // the line would block itself.
            std::memset(frame.offscreen_image, 28, kImageBytes);
            {
                // The inner block ends the batch before the image is copied, so a line still held
                // back has been drawn by then. The optional stays empty in the first pass, which
                // draws at once and gives the reference image.
                std::optional<GlowBatch> batch;
                if (batched != 0) {
                    batch.emplace();
                }
                // Columns 1 to 318 keep the kernels, which reach one column to each side, inside
                // the 320 columns of the row.
                glow_line(1, row.line_row, 318, row.line_row);
                row.kernel();
            }
            images[batched].assign(frame.offscreen_image, frame.offscreen_image + kImageBytes);
        }
        EXPECT_TRUE(images[0] == images[1]);
    }
}

TEST(Interpreter, MissingSlotIsCompiledWithoutLooping) {
    start();
    TempDir dir;
    write_file("PIXELS.DEF", "TYPE 3;\r\nLINE,9,0,0,1,1,1;\r\nENDPIXEL;\r\n"
                             "MODEL 0;\r\nLINE,8,0,0,1,1,1;\r\nENDPIXEL;\r\n");
    // At exactly its total mass distance the pixel is drawn in full, though
    // a rebuild does not admit it.
    place_pixel(3, 10000, 0, 0, 10000);
    // No entry was set for slot 3, so this draw has to compile it from PIXELS.DEF and then run the
    // list it has just cached.
    draw_definition(3);
    EXPECT_EQ(traced_line_ids(), std::vector<double>{9});
    EXPECT_EQ(defs.cache_count, 1);
    // From now on it is drawn from the cache, without the file.
    std::remove("PIXELS.DEF");
    // With the file gone, a second 9 in the trace can come only from the cached entry.
    draw_definition(3);
    EXPECT_EQ(traced_line_ids(), (std::vector<double>{9, 9}));

    // A model that no rebuild admits (nothing of it is close) is compiled
    // too.
    write_file("PIXELS.DEF", "MODEL 0;\r\nLINE,8,0,0,1,1,1;\r\nENDPIXEL;\r\n");
    draw_definition(250);
    EXPECT_EQ(traced_line_ids(), (std::vector<double>{9, 9, 8}));

    // Without a PIXELS.DEF a missing slot draws nothing.
    std::remove("PIXELS.DEF");
    // Emptying the cache leaves the absent file as the only source for slot 251. The count of
    // three lines is the total of the earlier draws.
    defs.cache_count = 0;
    draw_definition(251);
    EXPECT_EQ(traced_line_ids().size(), 3u);
}

TEST(Interpreter, ZeroParameterFailure) {
    start();
    place_pixel(7, 100);
    // The message counts elements from 1 and includes markers, so the SPIRAL at index 2 is
    // reported as number 3. The pixel is close enough for level 0, otherwise the marker could end
    // the list before the SPIRAL is reached.
    set_entry(7, {line_marked(1), kDetailMarker, {kSpiral, {0, 0, 0, 1, 0, 0, 0}, nullptr}});
    // -1 stays in place if no ProgramExit is thrown, so a draw that returns normally fails the
    // check too.
    int code = -1;
    try {
        draw_definition(7);
    } catch (const ProgramExit& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 1);
    EXPECT_EQ(scripted::output(),
              "In pixel type 7, element nr. 3, has been specified"
              "\na parameter which value is 0, invalid in that circumstance.\n");
}

TEST(Interpreter, DrawsEveryPrimitive) {
    struct Row {
        const char* name;
        uint16_t type;
        const char* hash;
    };
    const Row rows[] = {
        {"deflang_dot", 0, "02d93df355df7163"},
        {"deflang_line", 1, "0942d0e7a1dcca7b"},
        {"deflang_rectangle", 2, "6f8242ef19db6feb"},
        {"deflang_box", 3, "577816e04d7b0e7f"},
        {"deflang_solidbox", 4, "7abc2ab64c29996f"},
        {"deflang_text", 5, "3ee9cda1a456a04d"},
        {"deflang_spiral", 6, "d25e740fa98791ad"},
        {"deflang_grid", 7, "42aebbef44971737"},
        {"deflang_dottedellipse", 8, "63b86a665bd83063"},
        {"deflang_wave", 9, "64b568915af2682b"},
        {"deflang_ellipse", 10, "ddfff87abed8ed81"},
        {"deflang_column", 11, "2c5977ea3f7e2afb"},
        {"deflang_asterisk", 12, "575c9345f320f0ff"},
        {"deflang_sphere", 13, "a260c5a0050825e3"},
        {"deflang_gridsphere", 14, "bb55627102d95885"},
        {"deflang_donut", 15, "54c8faab53987c53"},
        {"deflang_globe", 16, "c620e2806c05bcd8"},
    };
    const std::string file = testing_support::fixture("deflang/PIXELS.DEF");
    ASSERT_FALSE(file.empty());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        element_trace.recording = false;
        TempDir dir;
        write_file("PIXELS.DEF", file);
        // Seen from 150 above and 400 before the pixel, looking 20 degrees
        // down; the globe's pixel is farther and measured farther still.
        world.viewer.y = -150;
        world.viewer.pitch = 20;
        if (row.type == 16) {
            // The measured 40000 is above the 512 a globe needs, while the position 1500 ahead
            // sets how large it appears.
            place_pixel(row.type, 40000, 0, 0, 1500);
        } else {
            // The measured distance matches the geometry, about 427, which keeps every other
            // primitive at level 0.
            place_pixel(row.type, static_cast<float>(std::sqrt(150.0 * 150 + 400.0 * 400)), 0, 0,
                        400);
        }
        // As at start: the properties come from a first compile, and the
        // element list is then brought in by the cache.
        compile_definition(static_cast<int16_t>(row.type));
        defs.cache_count = 0;
        draw_definition(row.type);
        EXPECT_TRUE(testing_support::check_image_hash(frame.offscreen_image, row.hash, row.name));
    }
}

TEST(Interpreter, SmallUniverseCompilesAndDrawsEveryDefinition) {
    start();
    TempDir dir;
    write_file("PIXELS.DEF", testing_support::fixture("small/PIXELS.DEF"));
    world.type_count = 4;
    world.model_count = 7;
    compile_all_definitions(world.type_count, world.model_count);
    EXPECT_LT(defs.dock_span_z[1], 0.0f) << "the ring station is a disc";
    EXPECT_STREQ(defs.associated_name[251], "BOMB");
    EXPECT_STREQ(defs.associated_name[252], "TEXT-V");
    EXPECT_STREQ(defs.associated_name[253], "MAGNIFY");
    for (int16_t slot : {0, 1, 2, 3, 250, 251, 252, 253}) {
        SCOPED_TRACE(slot);
        // Each slot is judged by its own items, so those of the slot before are dropped. Emptying
        // the cache as well makes every draw bring its list in from the file.
        element_trace.items.clear();
        defs.cache_count = 0;
        if (slot <= 249) {
            place_pixel(static_cast<uint16_t>(slot), 300, 0, 0, 300);
        } else {
            view.draw_origin[0] = 0;
            view.draw_origin[1] = 0;
            // The viewer stands at the origin, so the model is 5 units straight ahead. The level
            // check below expects that to be close enough for full detail with each model's own
            // mass.
            view.draw_origin[2] = 5;
        }
        draw_definition(slot);
        EXPECT_EQ(interp.detail_level, 0);
        EXPECT_GE(element_trace.items.size(), 2u);
    }
}
