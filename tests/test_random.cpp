// The program's one pseudo-random generator and its seeding from the SEED
// value of PIXELS.DEF.
#include "app/program/program.h"
#include "app/program/startup.h"
#include "base/random.h"
#include "deflang/reader.h"
#include "platform/platform_scripted.h"
#include "platform/session.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

using testing_support::TempDir;
using testing_support::write_file;

// These tests pin the generator to exact arithmetic: the state becomes state * 22695477 + 1 modulo
// 2^32, and a draw returns 15 bits of the new state. They check the opening sequence, a single
// step that wraps, and the path from the SEED text through read_definition_header to the stored
// state.
TEST(Random, FirstValuesBeforeSeedingAndAfterSeedOne) {
    for (bool seeded : {false, true}) {
        SCOPED_TRACE(seeded ? "after seed_random(1)" : "before any seeding");
        reset_session();
        reset_program_state();
        if (seeded) {
            // Something else drawn first must not matter: seeding restarts.
            next_random();
            seed_random(1);
        }
        // From state 1 the step gives 22695478, and 22695478 / 65536 cut to an integer is 346.
        EXPECT_EQ(next_random(), 346);
        EXPECT_EQ(next_random(), 130);
        EXPECT_EQ(next_random(), 10982);
    }
}

TEST(Random, ResultsAreBits16To30OfTheState) {
    reset_session();
    reset_program_state();
    set_random_state(0xFFFFFFFFu);
    // 0xFFFFFFFF * 22695477 + 1 wraps to 0xFEA5B1CC: bit 31 is dropped.
    EXPECT_EQ(next_random(), 0x7EA5);
    EXPECT_EQ(random_state(), 0xFEA5B1CCu);
}

TEST(Random, SeedComesFromTheLow16BitsOfSeed) {
    struct Row {
        const char* seed_text;
        uint32_t state;
    };
    // The number is cut toward zero and its low 16 bits are kept: 70000 - 65536 = 4464, 12.9 gives
    // 12, and -65436 + 65536 = 100. Text without a number and a value too large for a double both
    // give 0.
    const Row rows[] = {
        {"70000", 4464}, {"-1", 65535}, {"65535", 65535}, {"12.9", 12},    {"-0.5", 0},
        {"1E9", 51712},  {"ABC", 0},    {"", 0},          {"-65436", 100}, {"1E400", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.seed_text);
        reset_session();
        reset_program_state();
        scripted::reset();
        TempDir dir;
        write_file("PIXELS.DEF", std::string("SEED = ") + row.seed_text +
                                     ";\r\nAUTHOR = X;\r\nTYPE 0;\r\nENDPIXEL;\r\n");
        read_definition_header();
        EXPECT_EQ(random_state(), row.state);
    }
}
