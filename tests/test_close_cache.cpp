// The close cache: which definitions a rebuild brings in, in which order, at
// the strict boundaries, the overflow at fourteen, and held definitions.
#include "base/exit.h"
#include "deflang/close_cache.h"
#include "deflang/compiler.h"
#include "deflang/interpreter.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"
#include "render/view.h"
#include "support/test_support.h"
#include "world/close_definitions.h"
#include "world/layer_state.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using testing_support::TempDir;
using testing_support::write_file;

namespace {

// Types 0..15 and models 3..6 (sections MODEL 0..3), one element each.
void write_universe() {
    std::string text;
    for (int t = 0; t < 16; ++t) {
        text += "TYPE " + std::to_string(t) + ";\r\nDOT,0,0,0;\r\nENDPIXEL;\r\n";
    }
    for (int m = 0; m < 4; ++m) {
        text += "MODEL " + std::to_string(m) + ";\r\nLINE,0,0,0,1,1,1;\r\nENDPIXEL;\r\n";
    }
    write_file("PIXELS.DEF", text);
}

void start() {
    reset_world_layer();
    scripted::reset();
    for (int slot = 0; slot < kSlots; ++slot) {
        defs.total_mass[slot] = 10000.0f;
    }
    world.flight.selected_model = -1;
}

void add_pixel(uint16_t type, float distance) {
    const int p = world.pixel_count++;
    world.pixel_type[p] = type;
    world.pixel_distance[p] = distance;
}

void add_resting_object(int16_t model, int16_t host) {
    const int i = world.object_count++;
    world.object_model[i] = model;
    world.object_host[i] = host;
}

void add_free_object(int16_t model, double x, double y, double z) {
    const int i = world.object_count++;
    world.object_model[i] = model;
    world.object_host[i] = -1;
    world.object_x[i] = x;
    world.object_y[i] = y;
    world.object_z[i] = z;
}

std::vector<int> cached_slots() {
    std::vector<int> slots;
    for (int e = 0; e < defs.cache_count; ++e) {
        slots.push_back(defs.cache_slot[e]);
    }
    return slots;
}

} // namespace

TEST(CloseCache, RebuildAdmitsWhatIsClose) {
    struct Row {
        const char* name;
        void (*setup)();
        std::vector<int> slots; // cache_slot of the entries, in order
    };
    const Row rows[] = {
        {"twenty close pixels of one type give one entry",
         [] {
             for (int i = 0; i < 20; ++i) {
                 add_pixel(3, 100.0f + i);
             }
         },
         {3}},
        {"types in the order of their first close pixel",
         [] {
             add_pixel(5, 20000.0f);
             add_pixel(2, 50.0f);
             add_pixel(5, 9000.0f);
             add_pixel(2, 60.0f);
             add_pixel(0, 9999.0f);
         },
         {2, 5, 0}},
        {"a pixel exactly at its total mass is not admitted",
         [] {
             add_pixel(1, 10000.0f);
             add_pixel(2, 9999.99f);
         },
         {2}},
        {"the pixel's own type's total mass decides",
         [] {
             defs.total_mass[4] = 30000.0f;
             defs.total_mass[6] = 500.0f;
             add_pixel(4, 25000.0f);
             add_pixel(6, 600.0f);
         },
         {4}},
        {"resting object: host at 3999 in, at 4000 out",
         [] {
             add_pixel(0, 3999.0f);
             add_pixel(0, 4000.0f);
             add_resting_object(4, 1);
             add_resting_object(3, 0);
         },
         {0, 250}},
        {"resting objects of a far pixel are not close",
         [] {
             defs.total_mass[0] = 50000.0f;
             add_pixel(0, 30000.0f);
             add_resting_object(3, 0);
         },
         {0}},
        {"free object: 999 in, 1000 out",
         [] {
             world.viewer.x = 100.0;
             world.viewer.y = -50.0;
             world.viewer.z = 7.0;
             add_free_object(5, 100.0, -50.0 + 999.0, 7.0);
             add_free_object(6, 100.0 + 600.0, -50.0, 7.0 + 800.0);
         },
         {252}},
        {"models in the order of their first close object, then the selection",
         [] {
             add_pixel(7, 10.0f);
             add_free_object(6, 0.0, 0.0, 10.0);
             add_resting_object(4, 0);
             add_free_object(6, 0.0, 0.0, 20.0);
             world.flight.selected_model = 5;
         },
         {7, 253, 251, 252}},
        {"the selection is not compiled twice",
         [] {
             add_free_object(3, 0.0, 0.0, 0.0);
             world.flight.selected_model = 3;
         },
         {250}},
        {"built-in models never compile",
         [] {
             add_pixel(1, 10.0f);
             add_resting_object(0, 0);
             add_resting_object(1, 0);
             add_free_object(2, 0.0, 0.0, 0.0);
             world.flight.selected_model = 2;
         },
         {1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        TempDir dir;
        write_universe();
        row.setup();
        // Leftovers of an earlier phase go away.
        defs.cache_count = 3;
        defs.cache_slot[0] = 15;
        rebuild_close_cache();
        EXPECT_EQ(cached_slots(), row.slots);
    }
}

TEST(CloseCache, ThirteenCloseDefinitionsFitFourteenEndTheProgram) {
    for (int distinct : {13, 14}) {
        SCOPED_TRACE(distinct);
        start();
        TempDir dir;
        write_universe();
        for (int t = 0; t < distinct; ++t) {
            add_pixel(static_cast<uint16_t>(t), 100.0f);
        }
        int code = -1;
        try {
            rebuild_close_cache();
        } catch (const ProgramExit& e) {
            code = e.code;
        }
        if (distinct == 13) {
            EXPECT_EQ(code, -1);
            EXPECT_EQ(defs.cache_count, 13);
        } else {
            EXPECT_EQ(code, 255);
            EXPECT_EQ(scripted::output(), "Too many close zandovir!!!\nBuffers couldn't take it.");
        }
    }
}

TEST(CloseCache, EnsureCompiledAndFind) {
    start();
    TempDir dir;
    write_universe();
    EXPECT_EQ(find_cache_entry(4), -1);
    ensure_compiled(4);
    ensure_compiled(251);
    ensure_compiled(4);
    EXPECT_EQ(cached_slots(), (std::vector<int>{4, 251}));
    EXPECT_EQ(find_cache_entry(4), 0);
    EXPECT_EQ(find_cache_entry(251), 1);
    EXPECT_EQ(defs.element_code[120], kLine);
    // Entries beyond cache_count do not count.
    defs.cache_count = 1;
    EXPECT_EQ(find_cache_entry(251), -1);
}

// Drawing a slot that the rebuild does not admit although it is drawn in
// full: a pixel exactly at its total mass, objects on a pixel exactly 4000
// units away. With room in the cache it is compiled on its own; when the
// thirteen entries are taken by what is really close it is drawn nothing,
// and only a fourteenth truly close definition ends the program.
TEST(CloseCache, SlotTheRebuildDoesNotAdmit) {
    struct Row {
        const char* name;
        int others;      // types 0.. others - 1 really close
        bool model;      // draw model 3 on a pixel 4000 away, else type 13 at its mass
        bool close;      // the drawn definition is really close as well
        bool drawn;      // something is traced
        int code;        // exit code, -1 for none
        int cache_count; // entries afterwards
    };
    const Row rows[] = {
        {"room: a pixel at its total mass is drawn in full", 12, false, false, true, -1, 13},
        {"room: objects on a pixel 4000 away are drawn in full", 12, true, false, true, -1, 13},
        {"full: a fourteenth pixel at its total mass is drawn nothing", 13, false, false, false, -1,
         13},
        {"full: objects on a pixel 4000 away are drawn nothing", 13, true, false, false, -1, 13},
        {"fourteen really close end the program", 13, false, true, false, 255, 13},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        TempDir dir;
        write_universe();
        build_trig_tables();
        frame.draw_target = frame.offscreen_image;
        std::memset(frame.offscreen_image, 0, kImageBytes);
        world.viewer.x = world.viewer.y = world.viewer.z = 0;
        world.viewer.pitch = world.viewer.yaw = 0;
        view.near_distance = 1.0;
        for (int t = 0; t < row.others; ++t) {
            add_pixel(static_cast<uint16_t>(t), 100.0f);
        }
        int16_t slot = 13;
        defs.total_mass[13] = 500.0f;
        if (row.model) {
            slot = kFirstModelSlot + 3;
            add_pixel(0, 4000.0f);
            add_resting_object(3, static_cast<int16_t>(world.pixel_count - 1));
            view.draw_origin[0] = 0;
            view.draw_origin[1] = 0;
            view.draw_origin[2] = 50;
        } else {
            add_pixel(13, row.close ? 100.0f : 500.0f);
            world.pixel_z[world.pixel_count - 1] = 50.0f;
            interp.current_pixel = static_cast<int16_t>(world.pixel_count - 1);
        }
        element_trace.recording = true;
        element_trace.items.clear();
        int code = -1;
        try {
            draw_definition(slot);
        } catch (const ProgramExit& e) {
            code = e.code;
        }
        EXPECT_EQ(code, row.code);
        EXPECT_EQ(!element_trace.items.empty(), row.drawn);
        EXPECT_EQ(defs.cache_count, row.cache_count);
        if (row.code == 255) {
            EXPECT_EQ(scripted::output(), "Too many close zandovir!!!\nBuffers couldn't take it.");
        } else {
            EXPECT_EQ(scripted::output(), "");
        }
        element_trace.recording = false;
    }
}

// Held definitions: while they are held the cache is filled with exactly
// the element lists that compiled, without the file; a slot with nothing
// held gets an empty entry, and a full cache ends the program as a compile
// would.
TEST(CloseCache, HeldDefinitionsFillTheCacheWithoutTheFile) {
    TempDir dir;
    start();
    write_file("PIXELS.DEF",
               "TYPE 0;\r\nDOT,0,0,0;\r\nENDPIXEL;\r\n"
               "TYPE 1;\r\nTOTALMASS, 500;\r\nLINE, 1.5, -2, 3, 4, 5, 6;\r\n"
               "GRID, 1, 2, 3, 40, 50, 6, 1;\r\nTEXT, -4, -9, 20, 4, 3, 90, 45, HELD_%d;\r\n"
               "DONUT, 0, 0, 0, 600, 60, 1, 30;\r\nENDPIXEL;\r\n");
    defs.cache_count = 0;
    compile_definition(1);
    ASSERT_EQ(defs.cache_count, 1);
    const int n = defs.cache_length[0];
    ASSERT_EQ(n, 4);
    // The entry as the compiler left it, position by position.
    auto entry = [](int e, int count) {
        std::vector<std::string> items;
        for (int i = 0; i < count; ++i) {
            const int q = e * kEntryElements + i;
            char text[200];
            std::snprintf(text, sizeof text, "%d %.17g %.17g %.17g %.9g %.9g %.9g %.9g %s",
                          defs.element_code[q], defs.element_p1[q], defs.element_p2[q],
                          defs.element_p3[q], defs.element_p4[q], defs.element_p5[q],
                          defs.element_p6[q], defs.element_p7[q], defs.element_text[q]);
            items.push_back(text);
        }
        return items;
    };
    const std::vector<std::string> compiled = entry(0, n);
    hold_definition(1, 0);
    hold_definitions(true);
    std::remove("PIXELS.DEF");

    defs.cache_count = 0;
    ensure_compiled(0); // nothing held for TYPE 0
    ensure_compiled(1);
    ensure_compiled(1); // already there
    ASSERT_EQ(defs.cache_count, 2);
    EXPECT_EQ(defs.cache_slot[0], 0);
    EXPECT_EQ(defs.cache_length[0], 0);
    EXPECT_EQ(defs.cache_slot[1], 1);
    ASSERT_EQ(defs.cache_length[1], n);
    EXPECT_EQ(entry(1, n), compiled);
    EXPECT_EQ(defs.total_mass[1], 500.0f) << "the properties stay";

    // Thirteen entries: the fourteenth slot is the same error as ever.
    defs.cache_count = kCacheEntries;
    try {
        ensure_compiled(2);
        ADD_FAILURE() << "a full cache was filled";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.code, 255);
        EXPECT_NE(scripted::output().find("Too many close zandovir!!!"), std::string::npos);
    }
    // Without holding, the file is read again (and is gone).
    hold_definitions(false);
    defs.cache_count = 0;
    ensure_compiled(1);
    EXPECT_EQ(defs.cache_count, 0);
}
