// check's messages as a compiler's: each has a stable code the README
// explains, and the command shows the file's line with a caret under the
// column.
#include "app/program/program.h"
#include "app/writers/check_codes.h"
#include "app/writers/check_command.h"
#include "harness/run_program.h"
#include "harness/scratch_dir.h"
#include "platform/platform_scripted.h"
#include "platform/session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Checks the text of check's messages from four sides: the code table against the README, the
// matching of messages to codes, the layout of source line and caret, and the program's own stop
// line. Reports come from check_definition_file, run on fixture files or on files written for the
// test, or are built by hand where just the layout matters. They then go through check_code_of or
// one of the two formatters and are compared as exact text. Tests that read fixtures by bare name
// change the process's current directory first and put it back afterwards.
TEST(CheckMessages, CodesAreNumberedInOrderAndEachIsInTheReadme) {
    size_t count = 0;
    const CheckCode* codes = check_codes(&count);
    // Without a floor on the count, an empty table would skip the loop and pass.
    ASSERT_GT(count, 30u);
    const std::string readme = harness::read_file(std::string(QUORVELT_SOURCE_DIR) + "/README.md");
    for (size_t i = 0; i < count; ++i) {
        const CheckCode& c = codes[i];
        SCOPED_TRACE(c.code);
        char expected[32];
        // The number is the position plus one, padded to three digits: index 0 gives Q001 and
        // index 24 gives Q025. A code inserted in the middle or left out therefore fails from that
        // position on.
        std::snprintf(expected, sizeof expected, "Q%03zu", i + 1);
        EXPECT_STREQ(c.code, expected);
        // The leading newline ties the match to the start of a line, so a code mentioned within a
        // sentence does not count as its row.
        const size_t row = readme.find(std::string("\n| `") + c.code + "` |");
        ASSERT_NE(row, std::string::npos)
            << "no row for the code in README.md's table of check's message codes; add\n| `"
            << c.code << "` | `" << c.start << "` | " << c.cause << " | " << c.fix << " |";
        // row is the newline before the table row, so the text starts at row + 1 and stops short
        // of the next newline. On a last line without a newline the length is huge and substr cuts
        // it at the end of the text.
        const std::string line = readme.substr(row + 1, readme.find('\n', row + 1) - row - 1);
        EXPECT_NE(line.find(c.cause), std::string::npos) << line;
        EXPECT_NE(line.find(c.fix), std::string::npos) << line;
    }
}

// Every message of every fixture has a code, the one of its kind.
TEST(CheckMessages, EveryMessageOfTheFixturesHasItsCode) {
    const fs::path previous = fs::current_path();
    // The fixtures are then opened by bare file name, relative to this directory.
    fs::current_path(std::string(QUORVELT_SOURCE_DIR) + "/tests/data/check");
    std::set<std::string> seen;
    for (const auto& entry : fs::directory_iterator(".")) {
        if (entry.path().extension() != ".DEF") {
            continue;
        }
        const std::string file = entry.path().filename().string();
        // Each fixture is checked with no words and again with counts given, and the messages of
        // both runs must have codes.
        for (const char* words : {"", "20 pixels 1 objects"}) {
            const CheckReport report = check_definition_file(file, words);
            for (const CheckDiagnostic& d : report.diagnostics) {
                SCOPED_TRACE(file + ": " + d.message);
                // The code is looked up afresh from the text and compared with the one stored in
                // the diagnostic, so the two cannot drift apart.
                const CheckCode* code = check_code_of(d.message);
                ASSERT_NE(code, nullptr) << "a message without a code: give its kind the next "
                                            "code in src/app/writers/check_codes.cpp and a row "
                                            "in README.md's table";
                EXPECT_EQ(d.code, code->code);
                // A message about the whole file must carry no source line, and a message of
                // another kind must carry one.
                EXPECT_EQ(d.source.empty(), code->whole_file);
                seen.insert(d.code);
            }
        }
    }
    fs::current_path(previous);
    // A fixture for most kinds: the codes are not all the first one.
    EXPECT_GE(seen.size(), 20u);
    // The kinds are told apart by their fixed words.
    const struct {
        // Texts may be cut short with "..." or "x", as the kind must be known without the rest.
        // Some share a beginning: "no pixel types:" opens both Q013 and Q035, so the words after
        // it decide.
        const char* message;
        const char* code;
    } kinds[] = {
        {"';' missing? number 6 of BOX is \"100COLLISION\": ...", "Q025"},
        {"';' missing? \"LINE, 1\" after the numbers of DOT is dropped", "Q027"},
        {"number 2 of DOT is \"4x\", read as 4: element 1 of TYPE 0", "Q026"},
        {"\"7\" after the 6 numbers of LINE is ignored", "Q028"},
        {"TYPE 250 is beyond the last TYPE the program reads (249)", "Q010"},
        {"MODEL 3 is never read: MODEL 2 is missing", "Q011"},
        {"TYPE 0 appears again: only the first, at line 4, is read", "Q012"},
        {"SPIRAL step 800 draws nothing, at every detail level: x", "Q031"},
        {"SPIRAL step 45 widens to 180 at detail level 3", "Q032"},
        {"14 definitions close at once, more than the 13", "Q034"},
        {"no pixel types: the first section must be \"TYPE 0;\"", "Q013"},
        {"no pixel types: the file has CR line ends alone, and ...", "Q035"},
        {"more than 250 pixel types: TYPE 250 and those after it are not read", "Q014"},
        {"DOT comes after the fourth DETAIL: it is drawn at no level", "Q037"},
        {"the docking point (0, 0, 0) is inside the COLLISION box of element 6", "Q039"},
        {"a message of no kind", nullptr},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.message);
        const CheckCode* code = check_code_of(kind.message);
        // A null code in the row means the lookup must find nothing, and there is then no entry to
        // read a code from.
        if (kind.code == nullptr) {
            EXPECT_EQ(code, nullptr);
        } else {
            ASSERT_NE(code, nullptr);
            EXPECT_STREQ(code->code, kind.code);
        }
    }
}

TEST(CheckMessages, TheCaretStandsUnderTheColumn) {
    struct Row {
        const char* name;
        // The values in braces are, in order: error or warning, line, column, message, code and
        // source text.
        CheckDiagnostic d;
        const char* shown; // what follows the diagnostic's own line
    };
    // Columns count from 1 in the raw line, but the caret follows the line as shown. In the tab
    // row, column 3 is the "4"; the tab is printed as the four characters \x09, so the caret moves
    // to the sixth place. The tildes run to the end of the word: "40x" gives ^~~. A column one
    // past the end still gets a caret, as 21 does on a line of 20 characters, while column 30 on
    // "DOCK;" shows no source at all.
    const Row rows[] = {
        {"a keyword",
         {true, 51, 1, "m", "Q016", "CUBE, 1, 2, 3;"},
         "  51 | CUBE, 1, 2, 3;\n"
         "     | ^~~~\n"},
        {"a number",
         {false, 7, 25, "m", "Q028", "LINE, 0, 0, 0, 1, 1, 1, 7;"},
         "   7 | LINE, 0, 0, 0, 1, 1, 1, 7;\n"
         "     |                         ^\n"},
        {"a tab before it",
         {false, 3, 3, "m", "Q026", "\tx40x, 2;"},
         "   3 | \\x09x40x, 2;\n"
         "     |      ^~~\n"},
        {"a long line number",
         {false, 12345, 2, "m", "Q009", " MODEL 0;"},
         "12345 |  MODEL 0;\n"
         "      |  ^~~~~\n"},
        {"at the end of the line",
         {true, 5, 21, "m", "Q018", "DOCK, 0, -10, 0, 100"},
         "   5 | DOCK, 0, -10, 0, 100\n"
         "     |                     ^\n"},
        {"beyond the line", {true, 5, 30, "m", "Q018", "DOCK;"}, ""},
        {"the whole file", {true, 1, 1, "m", "Q008", ""}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CheckReport report;
        report.file = "P.DEF";
        report.diagnostics.push_back(row.d);
        (row.d.error ? report.errors : report.warnings) = 1;
        const std::string first =
            "P.DEF:" + std::to_string(row.d.line) + ":" + std::to_string(row.d.column) + ": " +
            (row.d.error ? "error" : "warning") + ": m [" + row.d.code + "]\n";
        // One is written in the singular and zero in the plural.
        const std::string summary =
            row.d.error ? "P.DEF: 1 error, 0 warnings\n" : "P.DEF: 0 errors, 1 warning\n";
        // Where shown is empty, the summary must follow the diagnostic's line directly.
        EXPECT_EQ(format_check_report_with_source(report), first + row.shown + summary);
        // The plain lines, as --live prints them, have neither.
        const std::string plain = format_check_report(report);
        // The message is just "m", so a " [" found here could only come from a code.
        EXPECT_EQ(plain.find(" ["), std::string::npos) << plain;
        EXPECT_EQ(plain.find(" | "), std::string::npos) << plain;
    }
}

// The command's output on a fixture, whole: what a world writer sees.
TEST(CheckMessages, TheCommandShowsTheSourceLine) {
    const fs::path previous = fs::current_path();
    fs::current_path(std::string(QUORVELT_SOURCE_DIR) + "/tests/data/check");
    const CheckReport report = check_definition_file("missing_parameter.DEF", "");
    // The directory is put back before the comparison, so a mismatch cannot leave it changed for
    // later tests.
    fs::current_path(previous);
    // For a missing parameter the column is that of the ';' which came too early: in "DOCK, 0,
    // -10, 0, 100;" it is the 21st character.
    EXPECT_EQ(format_check_report_with_source(report),
              "missing_parameter.DEF:5:21: error: missing parameter: DOCK takes 5 numbers, the "
              "';' comes after 4: element 1 of TYPE 0 [Q018]\n"
              "   5 | DOCK, 0, -10, 0, 100;\n"
              "     |                     ^\n"
              "missing_parameter.DEF:10:20: error: missing parameter: LINE takes 6 numbers, the "
              "';' comes after 5: element 2 of TYPE 1 [Q018]\n"
              "  10 | LINE, 0, 0, 0, 1, 1;\n"
              "     |                    ^\n"
              "missing_parameter.DEF:13:15: error: ASSOCIATEDFILE needs a name before its ';': "
              "element 1 of TYPE 2 [Q017]\n"
              "  13 | ASSOCIATEDFILE;\n"
              "     |               ^\n"
              "missing_parameter.DEF: 3 errors, 0 warnings\n");
}

// Where the program stops on a definition, the line it prints under its
// message is check's own line for the same problem.
TEST(CheckMessages, TheProgramsStopRepeatsChecksLine) {
    const std::string header = "SEED = 1;\r\nAUTHOR = X;\r\n";
    const struct {
        const char* name;
        std::string file;
    } rows[] = {
        {"unknown keyword", header + "TYPE 0;\r\nDOT, 0, 0, 0;\r\nCUBE, 1, 2, 3;\r\nENDPIXEL;\r\n"},
        {"near miss", header + "TYPE 0;\r\nELIPSE, 0, 0, 0, 5, 5, 0, 10;\r\nENDPIXEL;\r\n"},
        {"missing number", header + "TYPE 0;\r\nLINE, 1, 2, 3;\r\nENDPIXEL;\r\n"},
        {"model", header + "TYPE 0;\r\nENDPIXEL;\r\nMODEL 0;\r\nBOX, 1, 2;\r\nENDPIXEL;\r\n"},
        {"grid", header + "TYPE 0;\r\nGRID, 0, 0, 0, 1, 1, 1001, 0;\r\nENDPIXEL;\r\n"},
        {"runs to the end", header + "TYPE 0;\r\nDOT, 1, 2, 3;\r\n"},
        {"runs into the next header",
         header + "TYPE 0;\r\nDOT, 1, 2, 3;\r\nTYPE 1;\r\nDOT, 1, 2, 3;\r\nENDPIXEL;\r\n"},
        {"notes after a missing ENDPIXEL",
         header + "TYPE 0;\r\nDOT, 1, 2, 3;\r\nthe end of the crate\r\nTYPE 1;\r\nENDPIXEL;\r\n"},
        {"comment run on", header +
                               "TYPE 0;\r\nDOT, 0, 0, 0; the top\r\nLINE, 0, 0, 0, 1, 1, 1;\r\n"
                               "ENDPIXEL;\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        harness::ScratchDir dir("agree");
        ASSERT_TRUE(harness::write_file("PIXELS.DEF", row.file));
        // Check reads the same file as the program run below, under the same bare name, so the
        // positions and the file name can be compared as text.
        const CheckReport report = check_definition_file("PIXELS.DEF", "");
        // The rows run in one process, so state and output are reset before each run; otherwise an
        // earlier row could affect this one.
        reset_session();
        reset_program_state();
        scripted::reset();
        EXPECT_EQ(harness::run_program({"3", "pixels", "3", "objects"}), 1);
        const std::string out = scripted::output();
        const size_t end = out.size() - 1;
        ASSERT_EQ(out.back(), '\n');
        // The search starts before the final newline, so it finds the one that ends the line
        // above. For "a\nb\n" it starts at index 2, finds index 1 and yields "b\n". With a single
        // line nothing is found, and npos + 1 wraps to 0, which takes the whole output.
        const std::string last = out.substr(out.rfind('\n', end - 1) + 1);
        const std::string suffix = " (quorvelt check lists every problem)\n";
        // The size is tested first because the subtraction below is unsigned and would wrap on a
        // shorter line.
        ASSERT_GT(last.size(), suffix.size()) << out;
        ASSERT_EQ(last.substr(last.size() - suffix.size()), suffix) << out;
        const std::string said = last.substr(0, last.size() - suffix.size());
        bool found = false;
        for (const CheckDiagnostic& d : report.diagnostics) {
            // The program stops at one problem while check may list several, so a match with any
            // diagnostic will do. The text is built without the code in brackets, which the
            // program's line does not have.
            found = found || said == "PIXELS.DEF:" + std::to_string(d.line) + ":" +
                                         std::to_string(d.column) + ": error: " + d.message;
        }
        EXPECT_TRUE(found) << said << "\n" << format_check_report(report);
    }
}

} // namespace
