// The reader keeps the bytes of PIXELS.DEF and the outcome of its searches
// from one opening of the file to the next. A search must still give what
// reading every window from the file would give, however the file changed
// in between: these tests change the file between openings without
// resetting the reader and compare with the plain windowed search.
#include "deflang/layer_state.h"
#include "deflang/reader.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

using testing_support::TempDir;
using testing_support::write_file;

namespace {

struct Outcome {
    bool found;
    long position;
};

// The windowed search on the file's bytes, written out plainly: windows of
// 1024 bytes, the last byte of each and everything from a zero byte on not
// searched, the next window 128 bytes before the end of the last.
Outcome windowed_search(const std::string& file, const std::string& text) {
    size_t start = 0;
    for (;;) {
        const size_t n = std::min<size_t>(1024, file.size() - start);
        if (n == 0) {
            return {false, static_cast<long>(start)};
        }
        std::string window = file.substr(start, n - 1);
        window = window.substr(0, std::strlen(window.c_str()));
        const size_t p = window.find(text);
        if (p != std::string::npos) {
            return {true, static_cast<long>(start + p + text.size())};
        }
        if (start + n >= file.size()) {
            return {false, static_cast<long>(start + n)};
        }
        start += n - 128;
    }
}

Outcome search_file(const std::string& text) {
    EXPECT_TRUE(open_definition_file());
    Outcome o{find_in_definition_file(text.c_str()), std::ftell(reader.definition_file)};
    close_definition_file();
    return o;
}

} // namespace

TEST(ReaderCache, SearchesFollowTheFileBetweenOpenings) {
    struct Row {
        const char* name;
        std::string before;
        std::string after;
        const char* text;
    };
    const std::string dots(1500, '.');
    const std::string header = "TYPE 1;\r\n";
    const Row rows[] = {
        {"header moved, same size", "AB" + header + dots, header + "AB" + dots, "TYPE 1;\r\n"},
        {"header removed, same size", dots + header + "x", dots + "TYPE 2;\r\nx", "TYPE 1;\r\n"},
        {"header appended", dots, dots + header + "x", "TYPE 1;\r\n"},
        {"file cut before the header", dots + header + "x", dots, "TYPE 1;\r\n"},
        {"last byte now behind the header", dots + header, dots + header + "x", "TYPE 1;\r\n"},
        {"header now on the last byte", dots + header + "x", dots + header, "TYPE 1;\r\n"},
        {"zero byte put in front, same size", "." + header + dots,
         std::string(1, '\0') + header + dots, "TYPE 1;\r\n"},
        {"change in the second window", dots + header,
         dots.substr(0, 1200) + "TYPE 3;\r\n" + dots.substr(1209) + header, "TYPE 3;\r\n"},
        {"emptied", header + "x", "", "TYPE 1;\r\n"},
        {"unchanged", dots + header + dots, dots + header + dots, "TYPE 1;\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reset_deflang_layer();
        TempDir dir;
        write_file("PIXELS.DEF", row.before);
        const Outcome first = search_file(row.text);
        const Outcome first_expected = windowed_search(row.before, row.text);
        EXPECT_EQ(first.found, first_expected.found);
        EXPECT_EQ(first.position, first_expected.position);
        write_file("PIXELS.DEF", row.after);
        const Outcome second = search_file(row.text);
        const Outcome expected = windowed_search(row.after, row.text);
        EXPECT_EQ(second.found, expected.found);
        EXPECT_EQ(second.position, expected.position);
    }
}

// Random edits of a file of sections between openings, random searches in
// each opening; every outcome as the plain windowed search gives it.
TEST(ReaderCache, AgreesWithTheWindowedSearchThroughRandomEdits) {
    reset_deflang_layer();
    TempDir dir;
    std::mt19937 random(2024);
    std::string file;
    for (int t = 0; t < 60; ++t) {
        file += "TYPE " + std::to_string(t) + ";\r\nLINE, 1, 2, 3, 4, 5, 6;\r\nENDPIXEL;\r\n";
    }
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const size_t at = file.empty() ? 0 : random() % file.size();
        switch (random() % 5) {
        case 0: // one byte changed in place
            if (!file.empty()) {
                file[at] = "TYPE 0123456789;\r\n.\0"[random() % 20];
            }
            break;
        case 1: // a section inserted
            file.insert(at, "TYPE " + std::to_string(random() % 80) + ";\r\n");
            break;
        case 2: // a piece removed
            file.erase(at, random() % 200);
            break;
        case 3: { // the end cut or grown
            const size_t change = random() % 150;
            if (random() % 2 == 0) {
                file.append(change, '.');
            } else {
                file.resize(file.size() - std::min(change, file.size()));
            }
            break;
        }
        default: // unchanged
            break;
        }
        write_file("PIXELS.DEF", file);
        ASSERT_TRUE(open_definition_file());
        for (int k = 0; k < 3; ++k) {
            const std::string text = "TYPE " + std::to_string(random() % 80) + ";\r\n";
            const Outcome expected = windowed_search(file, text);
            SCOPED_TRACE(text);
            EXPECT_EQ(find_in_definition_file(text.c_str()), expected.found);
            EXPECT_EQ(std::ftell(reader.definition_file), expected.position);
        }
        close_definition_file();
    }
}

// Files larger than the part the reader keeps in memory: the searches read
// the rest from the file and give what the windows give, wherever the text
// lies with respect to the kept part, in one opening and the next.
TEST(ReaderCache, FilesLargerThanTheKeptPartSearchAsTheWindowsGive) {
    const size_t limit = kDefinitionImageBytes;
    const std::string header = "TYPE 1;\r\n";
    struct Row {
        const char* name;
        std::string file;
    };
    const auto at = [&](size_t position, size_t length) {
        std::string file(length, '.');
        file.replace(position, header.size(), header);
        return file;
    };
    std::string zero_hidden = at(limit + 5000, limit + 9000);
    zero_hidden[limit + 4500] = '\0';
    const Row rows[] = {
        {"well inside the kept part", at(limit - 5000, limit + 3000)},
        {"in the last window inside it", at(limit - 1100, limit + 3000)},
        {"across its end", at(limit - 4, limit + 3000)},
        {"just behind it", at(limit + 2, limit + 3000)},
        {"far behind it", at(3 * limit + 12345, 3 * limit + 20000)},
        {"across a chunk boundary behind it", at(limit + 65536 - 3, limit + 70000)},
        {"on the very last byte of the file", at(2 * limit - header.size(), 2 * limit)},
        {"hidden by a zero byte", zero_hidden},
        {"missing, file one byte longer than the kept part", std::string(limit + 1, '.')},
        {"missing, file as long as the kept part", std::string(limit, '.')},
        {"missing, long file", std::string(2 * limit + 777, '.')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reset_deflang_layer();
        TempDir dir;
        write_file("PIXELS.DEF", row.file);
        const Outcome expected = windowed_search(row.file, header);
        for (int opening = 0; opening < 2; ++opening) {
            SCOPED_TRACE(opening == 0 ? "first opening" : "second opening");
            ASSERT_TRUE(open_definition_file());
            // A search inside the kept part first, then the one that may
            // leave it, then the first again.
            EXPECT_FALSE(find_in_definition_file("SEED"));
            EXPECT_EQ(find_in_definition_file(header.c_str()), expected.found);
            EXPECT_EQ(std::ftell(reader.definition_file), expected.position);
            EXPECT_EQ(find_in_definition_file(header.c_str()), expected.found);
            EXPECT_EQ(std::ftell(reader.definition_file), expected.position);
            close_definition_file();
        }
        // The file changes far behind the kept part between openings.
        std::string changed = row.file + std::string(5000, '.') + header + "x";
        write_file("PIXELS.DEF", changed);
        const Outcome after = windowed_search(changed, header);
        ASSERT_TRUE(open_definition_file());
        EXPECT_EQ(find_in_definition_file(header.c_str()), after.found);
        EXPECT_EQ(std::ftell(reader.definition_file), after.position);
        close_definition_file();
    }
}
