// The random generator's first values after seeding with 1.
#include "driver/program.h"

#include <gtest/gtest.h>

TEST(Random, FirstValuesAfterSeedOne) {
    reset_program_state();
    seed_random(1);
    EXPECT_EQ(next_random(), 346);
    EXPECT_EQ(next_random(), 130);
    EXPECT_EQ(next_random(), 10982);
}
