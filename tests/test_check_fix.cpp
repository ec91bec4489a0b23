// check --fix: line ends made CR LF and headers misspelt only in case,
// blanks, zeros or ';' written as the program finds them; nothing that has
// another reading is touched, and the file is replaced only with its old
// bytes kept beside it.
#include "app/writers/check_command.h"
#include "app/writers/check_fix.h"
#include "harness/scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string kHeader = "SEED = 1;\r\nAUTHOR = X;\r\n";

TEST(CheckFix, CorrectsOnlyWhatHasOneReading) {
    struct Row {
        const char* name;
        std::string before;
        std::string after;
        int line_ends;
        std::vector<std::string> headers;
    };
    const Row rows[] = {
        {"LF line ends",
         "SEED = 1;\nTYPE 0;\nENDPIXEL;\n",
         "SEED = 1;\r\nTYPE 0;\r\nENDPIXEL;\r\n",
         3,
         {}},
        {"CR line ends",
         "SEED = 1;\rTYPE 0;\rENDPIXEL;\r",
         "SEED = 1;\r\nTYPE 0;\r\nENDPIXEL;\r\n",
         3,
         {}},
        {"one LF among CR LF",
         kHeader + "TYPE 0;\nENDPIXEL;\r\n",
         kHeader + "TYPE 0;\r\nENDPIXEL;\r\n",
         1,
         {}},
        {"no line end after the last line",
         kHeader + "TYPE 0;\r\nENDPIXEL;",
         kHeader + "TYPE 0;\r\nENDPIXEL;",
         0,
         {}},
        {"header in lower case",
         kHeader + "type 0;\r\nENDPIXEL;\r\n",
         kHeader + "TYPE 0;\r\nENDPIXEL;\r\n",
         0,
         {"line 3: \"type 0;\" is \"TYPE 0;\""}},
        {"blanks, zeros and no ';'",
         kHeader + "TYPE 0;\r\nENDPIXEL;\r\n  Model  007 \r\n",
         kHeader + "TYPE 0;\r\nENDPIXEL;\r\nMODEL 7;\r\n",
         0,
         {"line 5: \"  Model  007 \" is \"MODEL 7;\""}},
        {"no blank between the word and the number",
         kHeader + "TYPE1;\r\n",
         kHeader + "TYPE 1;\r\n",
         0,
         {"line 3: \"TYPE1;\" is \"TYPE 1;\""}},
        // The header is there already: correcting would make it twice.
        {"the header is there already",
         kHeader + "TYPE 0;\r\nENDPIXEL;\r\ntype 0;\r\n",
         kHeader + "TYPE 0;\r\nENDPIXEL;\r\ntype 0;\r\n",
         0,
         {}},
        {"two spellings of one header",
         kHeader + "type 2;\r\nTYPE 2\r\n",
         kHeader + "TYPE 2;\r\nTYPE 2\r\n",
         0,
         {"line 3: \"type 2;\" is \"TYPE 2;\""}},
        // A note that begins like a header is a note.
        {"a note",
         kHeader + "type 3: FERRIS WHEEL, slow\r\nmodel 0 (the crate): x\r\n",
         kHeader + "type 3: FERRIS WHEEL, slow\r\nmodel 0 (the crate): x\r\n",
         0,
         {}},
        {"a header with something after it",
         kHeader + "TYPE 4; the dock\r\n",
         kHeader + "TYPE 4; the dock\r\n",
         0,
         {}},
        {"a clean file",
         kHeader + "TYPE 0;\r\nDOT, 0, 0, 0;\r\nENDPIXEL;\r\n",
         kHeader + "TYPE 0;\r\nDOT, 0, 0, 0;\r\nENDPIXEL;\r\n",
         0,
         {}},
        {"empty", "", "", 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const DefinitionFixes fixes = fix_definition_text(row.before);
        EXPECT_EQ(fixes.bytes, row.after);
        EXPECT_EQ(fixes.line_ends, row.line_ends);
        EXPECT_EQ(fixes.headers, row.headers);
        EXPECT_EQ(fixes.any(), row.before != row.after);
        // Corrected once, nothing is left to correct.
        EXPECT_FALSE(fix_definition_text(fixes.bytes).any());
    }
}

// An LF-only file with a lower-case header: check's errors about it are
// gone once it is fixed, the old bytes are in PIXELS.DEF.bak, and a second
// --fix writes nothing.
TEST(CheckFix, ReplacesTheFileAndKeepsTheOldOne) {
    harness::ScratchDir dir("fix");
    const std::string before = "SEED = 1;\nAUTHOR = X;\ntype 0;\nDOT, 0, 0, 0;\nENDPIXEL;\n";
    ASSERT_TRUE(harness::write_file("PIXELS.DEF", before));
    EXPECT_GT(check_definition_file("PIXELS.DEF", "").errors, 0);
    ASSERT_TRUE(fix_definition_file("PIXELS.DEF"));
    EXPECT_EQ(harness::read_file("PIXELS.DEF.bak"), before);
    EXPECT_EQ(harness::read_file("PIXELS.DEF"),
              "SEED = 1;\r\nAUTHOR = X;\r\nTYPE 0;\r\nDOT, 0, 0, 0;\r\nENDPIXEL;\r\n");
    const CheckReport after = check_definition_file("PIXELS.DEF", "");
    EXPECT_EQ(after.errors, 0) << format_check_report(after);

    // Nothing to fix: neither file is written again.
    ASSERT_TRUE(harness::write_file("PIXELS.DEF.bak", "kept"));
    ASSERT_TRUE(fix_definition_file("PIXELS.DEF"));
    EXPECT_EQ(harness::read_file("PIXELS.DEF.bak"), "kept");

    // In another folder, named by its path.
    std::filesystem::create_directory("world");
    ASSERT_TRUE(harness::write_file("world/W.DEF", before));
    ASSERT_TRUE(fix_definition_file("world/W.DEF"));
    EXPECT_EQ(harness::read_file("world/W.DEF.bak"), before);
    EXPECT_EQ(harness::read_file("world/W.DEF"), harness::read_file("PIXELS.DEF"));
    EXPECT_FALSE(harness::file_exists("W.DEF.bak"));
}

// When the backup can't be written, the file is left as it was.
TEST(CheckFix, NoBackupNoChange) {
    harness::ScratchDir dir("fix");
    const std::string before = "SEED = 1;\nTYPE 0;\nENDPIXEL;\n";
    ASSERT_TRUE(harness::write_file("PIXELS.DEF", before));
    std::filesystem::create_directory("PIXELS.DEF.bak");
    EXPECT_FALSE(fix_definition_file("PIXELS.DEF"));
    EXPECT_EQ(harness::read_file("PIXELS.DEF"), before);
}

} // namespace
