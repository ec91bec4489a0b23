// Finding the changed runs of an image row: what the desktop window redraws.
#include "platform/changed_runs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<int32_t, int32_t>> runs_of(const std::vector<uint8_t>& old_row,
                                                 const std::vector<uint8_t>& new_row) {
    const int32_t width = static_cast<int32_t>(old_row.size());
    std::vector<ColumnRun> runs(static_cast<size_t>(max_changed_runs(width)) + 4, {-7, -7});
    const int32_t count = find_changed_runs(old_row.data(), new_row.data(), width, runs.data());
    EXPECT_LE(count, max_changed_runs(width));
    // Nothing is written past the runs it gives.
    for (size_t i = static_cast<size_t>(count); i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].first, -7);
    }
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int32_t i = 0; i < count; ++i) {
        out.emplace_back(runs[static_cast<size_t>(i)].first, runs[static_cast<size_t>(i)].last);
    }
    return out;
}

TEST(ChangedRuns, Cases) {
    using Runs = std::vector<std::pair<int32_t, int32_t>>;
    struct Case {
        const char* what;
        int32_t width;
        std::vector<int32_t> changed; // columns that differ
        Runs expected;
    };
    const Case cases[] = {
        {"unchanged", 320, {}, {}},
        {"first column", 320, {0}, {{0, 0}}},
        {"last column", 320, {319}, {{319, 319}}},
        {"inside one group", 320, {9, 13}, {{9, 13}}},
        {"neighbouring groups make one run", 320, {7, 8}, {{7, 8}}},
        {"an unchanged group in between splits", 320, {7, 16}, {{7, 7}, {16, 16}}},
        {"two groups apart, ends exact", 320, {3, 20, 45}, {{3, 3}, {20, 20}, {45, 45}}},
        {"a run over several groups", 320, {5, 12, 19, 26}, {{5, 26}}},
        {"a short last group", 13, {12}, {{12, 12}}},
        {"a row shorter than a group", 5, {1, 3}, {{1, 3}}},
        {"the short last group joins", 13, {6, 9}, {{6, 9}}},
        // Long rows are looked at 512 columns at a time.
        {"a run across column 512", 1100, {505, 515}, {{505, 515}}},
        {"runs on both sides of 512",
         1100,
         {500, 530, 1099},
         {{500, 500}, {530, 530}, {1099, 1099}}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> old_row(static_cast<size_t>(c.width), 17);
        std::vector<uint8_t> new_row = old_row;
        for (int32_t x : c.changed) {
            new_row[static_cast<size_t>(x)] = 200;
        }
        EXPECT_EQ(runs_of(old_row, new_row), c.expected) << c.what;
    }

    // Every column changed; every other group changed (the most runs).
    std::vector<uint8_t> old_row(320, 0);
    std::vector<uint8_t> all(320, 1);
    EXPECT_EQ(runs_of(old_row, all), (Runs{{0, 319}}));
    std::vector<uint8_t> long_old(1100, 0);
    std::vector<uint8_t> long_new = long_old;
    for (size_t x = 8; x <= 1090; ++x) {
        long_new[x] = 1;
    }
    EXPECT_EQ(runs_of(long_old, long_new), (Runs{{8, 1090}})) << "one run over three windows";
    std::vector<uint8_t> alternate = old_row;
    Runs expected;
    for (int32_t g = 0; g < 40; g += 2) {
        for (int32_t x = g * 8; x < g * 8 + 8; ++x) {
            alternate[static_cast<size_t>(x)] = 9;
        }
        expected.emplace_back(g * 8, g * 8 + 7);
    }
    EXPECT_EQ(runs_of(old_row, alternate), expected);
}

// On random rows with scattered changes: every changed column lies in a run,
// each run begins and ends on a changed column, runs come in order, and two
// runs are always separated by a whole unchanged group of eight (runs are
// never split where they could be one).
TEST(ChangedRuns, CoverEveryChangeAndNoMore) {
    std::mt19937 random(12345);
    for (int trial = 0; trial < 2000; ++trial) {
        const int32_t width = trial % 5 == 0   ? 1 + static_cast<int32_t>(random() % 64)
                              : trial % 7 == 0 ? 1 + static_cast<int32_t>(random() % 1200)
                                               : 320;
        std::vector<uint8_t> old_row(static_cast<size_t>(width));
        for (uint8_t& b : old_row) {
            b = static_cast<uint8_t>(random());
        }
        std::vector<uint8_t> new_row = old_row;
        const uint32_t density = 1 + random() % 40;
        for (uint8_t& b : new_row) {
            if (random() % 100 < density) {
                b = static_cast<uint8_t>(b + 1 + random() % 255);
            }
        }
        const auto runs = runs_of(old_row, new_row);
        std::vector<bool> covered(static_cast<size_t>(width), false);
        int32_t previous_last = -1;
        for (const auto& [first, last] : runs) {
            ASSERT_LE(first, last);
            ASSERT_GT(first, previous_last);
            EXPECT_NE(old_row[static_cast<size_t>(first)], new_row[static_cast<size_t>(first)]);
            EXPECT_NE(old_row[static_cast<size_t>(last)], new_row[static_cast<size_t>(last)]);
            if (previous_last >= 0) {
                // Some aligned group of eight lies wholly in the gap.
                const int32_t group = (previous_last / 8 + 1) * 8;
                EXPECT_LE(group + 8, first) << "trial " << trial;
            }
            for (int32_t x = first; x <= last; ++x) {
                covered[static_cast<size_t>(x)] = true;
            }
            previous_last = last;
        }
        for (int32_t x = 0; x < width; ++x) {
            if (old_row[static_cast<size_t>(x)] != new_row[static_cast<size_t>(x)]) {
                EXPECT_TRUE(covered[static_cast<size_t>(x)])
                    << "trial " << trial << " column " << x;
            }
        }
    }
}

} // namespace
