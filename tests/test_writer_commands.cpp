// Which command lines are the world writers' commands and which stay the
// program's own.
#include "app/writers/writer_commands.h"

#include "harness/scratch_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(WriterCommands, OnlyTheirOwnCommandLinesAreTaken) {
    struct Row {
        std::vector<std::string> words;
        int code; // -1: the program's own command line
    };
    const Row rows[] = {
        {{}, -1},
        {{"120", "pixels", "300", "objects"}, -1},
        {{"s"}, -1},
        {{"sheet"}, -1}, // situation S
        {{"view"}, -1},  // situation V
        {{"check"}, 1},  // PIXELS.DEF of the (empty) current directory
        {{"check", "--bogus"}, 2},
        {{"sheet", "only-one-file"}, 2},
        {{"view", "PIXELS.DEF", "TYPE"}, 2},
        {{"view", "PIXELS.DEF", "SHAPE", "1"}, 2},
    };
    harness::ScratchDir dir("writer");
    for (const Row& row : rows) {
        std::string name;
        for (const std::string& w : row.words) {
            name += w + " ";
        }
        SCOPED_TRACE(name);
        EXPECT_EQ(run_writer_command(row.words), row.code);
    }
}

} // namespace
