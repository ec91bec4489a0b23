// The check command: every problem of a definition file, each at its line
// and column, found by the program's own reader and compiler; and a report
// that tells the truth about what the program does with the file.
#include "app/writers/check_command.h"

#include "app/program/program.h"
#include "app/writers/sheet_command.h"
#include "base/exit.h"
#include "deflang/compiler.h"
#include "deflang/definition_problems.h"
#include "deflang/interpreter.h"
#include "harness/scratch_dir.h"
#include "harness/universe.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"
#include "platform/session.h"
#include "render/glow.h"
#include "render/view.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kBuiltWithAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kBuiltWithAddressSanitizer = true;
#else
constexpr bool kBuiltWithAddressSanitizer = false;
#endif
#else
constexpr bool kBuiltWithAddressSanitizer = false;
#endif

namespace {

// A number as it is written into a definition.
std::string number_text_of(double v) {
    std::ostringstream text;
    text << v;
    return text.str();
}

// Checks that the report on a definition file has the exact wording and places wanted, and that it
// agrees with what the program does with the same bytes. Some tests pass fixtures or generated
// text to check_definition_file and compare the CheckReport, as text or as JSON. Others write a
// fixture or the sample as PIXELS.DEF under a scratch directory and then compile, draw, start or
// fly it, comparing pixels and exit codes with the warnings. The tests share process-wide state
// (the current directory, the checking mode, the interpreter's globals), so guards are scoped with
// care and the drawing test resets the state before it compiles.
const std::string kFixtures = std::string(QUORVELT_SOURCE_DIR) + "/tests/data/check";

// The fixtures' directory is the current one while it lives, so that the
// reports name the fixtures as short relative paths.
class InFixtures {
  public:
    // The old directory has to be taken in the initialiser list, which runs before the body
    // changes it; otherwise the destructor would lead back to the fixtures.
    InFixtures() : previous_(fs::current_path()) {
        fs::current_path(kFixtures);
    }
    // Runs also when an ASSERT leaves the test early, so a failed test does not leave its
    // directory to the next one in the process.
    ~InFixtures() {
        fs::current_path(previous_);
    }

  private:
    fs::path previous_;
};

// One fixture and the whole report wanted for it. The table is plain data: a new fixture needs a
// row here and a file in tests/data/check, but no new code.
struct FixtureRow {
    const char* name;
    const char* file;
    // The universe size handed to the check along with the file. It matters for the crowd row: its
    // warning lists the pixels of a universe of this size.
    const char* words;
    // Compared as a whole, the summary line and its final line break included, so a change of one
    // word, column or plural in a message has to be made here too.
    const char* report;
};

const FixtureRow kFixtureRows[] = {
    {"clean", "clean.DEF", "120 pixels 300 objects",
     R"(clean.DEF: 0 errors, 0 warnings
)"},
    {"unknown keywords, all of them", "unknown_keyword.DEF", "120 pixels 300 objects",
     R"(unknown_keyword.DEF:6:1: error: unknown keyword "CUBE": element 2 of TYPE 0
unknown_keyword.DEF:10:1: error: unknown keyword "LINES": element 2 of TYPE 1 (did you mean LINE?)
unknown_keyword.DEF:13:1: error: unknown keyword "CIRCLE": element 1 of MODEL 0
unknown_keyword.DEF: 3 errors, 0 warnings
)"},
    {"missing parameters", "missing_parameter.DEF", "120 pixels 300 objects",
     R"(missing_parameter.DEF:5:21: error: missing parameter: DOCK takes 5 numbers, the ';' comes after 4: element 1 of TYPE 0
missing_parameter.DEF:10:20: error: missing parameter: LINE takes 6 numbers, the ';' comes after 5: element 2 of TYPE 1
missing_parameter.DEF:13:15: error: ASSOCIATEDFILE needs a name before its ';': element 1 of TYPE 2
missing_parameter.DEF: 3 errors, 0 warnings
)"},
    {"too many elements", "too_long.DEF", "120 pixels 300 objects",
     R"(too_long.DEF:15:1: warning: DOT comes after the fourth DETAIL: it is drawn at no level of detail, nor is anything after it (each of the levels 3, 2, 1 and 0 ends at one DETAIL): element 11 of TYPE 0
too_long.DEF:124:1: error: definition too long: TYPE 0 reaches 120 elements, at most 119 are kept (DETAIL, COLLISION and FORBIDDEN count too; DOCK, TOTALMASS and ASSOCIATEDFILE do not)
too_long.DEF: 1 error, 1 warning
)"},
    {"zero steps", "zero_step.DEF", "120 pixels 300 objects",
     R"(zero_step.DEF:5:1: error: zero step: number 6 of SPHERE must be above 0, the program stops when it draws it: element 1 of TYPE 0
zero_step.DEF:7:1: error: zero step: number 6 of GRID must be above 0, the program stops when it draws it: element 3 of TYPE 0
zero_step.DEF:10:1: error: zero step: number 5 of ASTERISK must be above 0, the program stops when it draws it: element 1 of MODEL 0
zero_step.DEF:11:1: error: zero step: number 6 of SPIRAL must be above 0, the program stops when it draws it: element 2 of MODEL 0
zero_step.DEF: 4 errors, 0 warnings
)"},
    {"grid too fine", "grid_too_fine.DEF", "120 pixels 300 objects",
     R"(grid_too_fine.DEF:9:1: error: GRID too fine: at most 1000 cells a side: element 2 of TYPE 1
grid_too_fine.DEF: 1 error, 0 warnings
)"},
    {"section headers", "headers.DEF", "120 pixels 300 objects",
     R"(headers.DEF:7:1: error: section header "type 1;" will not be found: the word must be upper case (write "TYPE 1;" and end the line in CR LF)
headers.DEF:10:1: error: TYPE 2 is never read: TYPE 1 is missing, and sections are read from 0 up to the first missing number
headers.DEF:13:1: error: section header "TYPE  3;" will not be found: exactly one blank must stand between the word and the number (write "TYPE 3;" and end the line in CR LF)
headers.DEF:15:1: error: section header "TYPE 4; " will not be found: no blank may stand between the number and ';', nor behind the ';' (write "TYPE 4;" and end the line in CR LF)
headers.DEF:17:1: error: section header "TYPE 5" will not be found: the ';' is missing (write "TYPE 5;" and end the line in CR LF)
headers.DEF:19:2: error: section header "MODEL 0;" will not be found: no blank may stand before it (write "MODEL 0;" and end the line in CR LF)
headers.DEF:21:1: warning: TYPE 0 appears again: only the first, at line 4, is read
headers.DEF: 6 errors, 1 warning
)"},
    {"LF line ends", "lf_only.DEF", "120 pixels 300 objects",
     R"(lf_only.DEF:1:1: error: the file has LF line ends: no section header is found, they need CR LF (save with DOS line ends, or unix2dos)
lf_only.DEF: 1 error, 0 warnings
)"},
    {"one header with LF", "mixed_line_ends.DEF", "120 pixels 300 objects",
     R"(mixed_line_ends.DEF:7:1: error: section header "TYPE 1;" will not be found: the line must end in CR LF (write "TYPE 1;" and end the line in CR LF)
mixed_line_ends.DEF: 1 error, 0 warnings
)"},
    {"SEED out of range, AUTHOR missing", "seed_author.DEF", "120 pixels 300 objects",
     R"(seed_author.DEF:1:1: error: AUTHOR missing: the file needs AUTHOR = name;
seed_author.DEF:1:8: warning: SEED "70000" is not a whole number from 0 to 65535: the program uses 4464
seed_author.DEF: 1 error, 1 warning
)"},
    {"SEED a word, AUTHOR too long", "seed_word.DEF", "120 pixels 300 objects",
     R"(seed_word.DEF:1:8: warning: SEED "ABC" is not a whole number from 0 to 65535: the program uses 0
seed_word.DEF:2:10: warning: AUTHOR is 48 characters long: the title shows the first 39
seed_word.DEF: 0 errors, 2 warnings
)"},
    {"SEED missing", "seed_missing.DEF", "120 pixels 300 objects",
     R"(seed_missing.DEF:1:1: error: SEED missing: the file needs SEED = n; with n from 0 to 65535
seed_missing.DEF: 1 error, 0 warnings
)"},
    {"panoramas", "panorama.DEF", "120 pixels 300 objects",
     R"(panorama.DEF:5:17: error: panorama NOWHERE.atm is missing (looked for beside the file): TYPE 0
panorama.DEF:8:17: error: panorama short.atm has 1000 bytes, the program reads up to 408956: TYPE 1
panorama.DEF: 2 errors, 0 warnings
)"},
    {"TEXT characters", "text_font.DEF", "120 pixels 300 objects",
     R"(text_font.DEF:5:28: warning: TEXT has characters the font lacks, drawn as blanks: "{}~": element 1 of TYPE 0
text_font.DEF:6:28: warning: TEXT is 51 characters long, only the first 39 are kept: element 2 of TYPE 0
text_font.DEF: 0 errors, 2 warnings
)"},
    {"ENDPIXEL missing", "missing_endpixel.DEF", "120 pixels 300 objects",
     R"(missing_endpixel.DEF:6:1: error: ENDPIXEL missing: TYPE 0 runs into the next section header (the section begins at line 4)
missing_endpixel.DEF:9:1: error: ENDPIXEL missing: TYPE 2 runs to the end of the file (the section begins at line 9)
missing_endpixel.DEF: 2 errors, 0 warnings
)"},
    {"semicolons and comments", "semicolon.DEF", "120 pixels 300 objects",
     R"(semicolon.DEF:5:24: warning: ';' missing? number 6 of BOX is "100COLLISION": the COLLISION behind it is read as part of this element and dropped: element 1 of TYPE 0
semicolon.DEF:7:25: warning: "7" after the 6 numbers of LINE is ignored: element 2 of TYPE 0
semicolon.DEF:10:15: error: unknown keyword "THETOPLIGHTLINE": element 2 of TYPE 1 (the text after the last ';' runs into LINE: a comment may stand only outside the sections)
semicolon.DEF: 1 error, 2 warnings
)"},
    {"planes", "planes.DEF", "120 pixels 300 objects",
     R"(planes.DEF:5:29: warning: plane 3 of RECTANGLE is not 0, 1 or 2: it is drawn in another plane: element 1 of TYPE 0
planes.DEF:7:27: warning: plane 1.5 of ELLIPSE is not exactly 0, 1 or 2: nothing is drawn: element 3 of TYPE 0
planes.DEF:8:21: warning: plane 4 of SPIRAL is not 0, 1 or 2: nothing is drawn: element 4 of TYPE 0
planes.DEF:9:27: warning: plane -1 of GRID is not 0, 1 or 2: nothing is drawn: element 5 of TYPE 0
planes.DEF: 0 errors, 4 warnings
)"},
    {"steps widened at coarse levels", "coarse_steps.DEF", "120 pixels 300 objects",
     R"(coarse_steps.DEF:13:1: warning: GRIDSPHERE step 22.5 widens to 90 at detail level 3, which draws nothing: element 2 of TYPE 0
coarse_steps.DEF:14:1: warning: SPIRAL step 135 widens to 540 at detail level 3, which draws a single point: element 3 of TYPE 0
coarse_steps.DEF:15:1: warning: SPIRAL step 45 widens to 180 at detail level 3, which draws only along one straight line: element 4 of TYPE 0
coarse_steps.DEF:20:1: warning: GRIDSPHERE step 45 widens to 90 at detail level 1, which draws nothing: element 9 of TYPE 0
coarse_steps.DEF:26:1: warning: SPIRAL step 800 draws nothing, at every detail level: element 2 of TYPE 1
coarse_steps.DEF:33:1: warning: GRIDSPHERE step 25 widens to 100 at detail level 3, which draws nothing: element 1 of MODEL 0
coarse_steps.DEF:37:1: warning: GRIDSPHERE step 30 widens to 90 at detail level 2, which draws nothing: element 1 of MODEL 1
coarse_steps.DEF: 0 errors, 7 warnings
)"},
    {"close crowd", "crowd.DEF", "20 pixels 1 objects",
     R"(crowd.DEF:4:1: warning: 14 definitions close at once, more than the 13 the program holds: it stops with "Too many close zandovir!!!" where a new universe's flight begins, for "20 pixels 1 objects": TYPE 0, TYPE 1, TYPE 2, TYPE 3, TYPE 4, TYPE 5, TYPE 6, TYPE 7, TYPE 8, TYPE 9, TYPE 10, TYPE 11, TYPE 12, TYPE 13
crowd.DEF: 0 errors, 1 warning
)"},
};

TEST(CheckCommand, ReportsEveryProblemOfEachFixture) {
    InFixtures here;
    for (const FixtureRow& row : kFixtureRows) {
        SCOPED_TRACE(row.name);
        const CheckReport report = check_definition_file(row.file, row.words);
        EXPECT_EQ(format_check_report(report), row.report);
        // Errors and warnings counted as the lines say.
        int errors = 0;
        for (const CheckDiagnostic& d : report.diagnostics) {
            errors += d.error ? 1 : 0;
        }
        EXPECT_EQ(report.errors, errors);
        EXPECT_FALSE(recording_definitions()) << "the recording handler outlives the check";
    }
}

TEST(CheckCommand, JsonHoldsTheSameDiagnostics) {
    InFixtures here;
    for (const char* file : {"headers.DEF", "semicolon.DEF", "clean.DEF", "coarse_steps.DEF"}) {
        SCOPED_TRACE(file);
        const CheckReport report = check_definition_file(file, "120 pixels 300 objects");
        const nlohmann::json doc = nlohmann::json::parse(format_check_report_json(report));
        EXPECT_EQ(doc["file"], file);
        EXPECT_EQ(doc["errors"], report.errors);
        EXPECT_EQ(doc["warnings"], report.warnings);
        ASSERT_EQ(doc["diagnostics"].size(), report.diagnostics.size());
        for (size_t i = 0; i < report.diagnostics.size(); ++i) {
            const CheckDiagnostic& d = report.diagnostics[i];
            const nlohmann::json& j = doc["diagnostics"][i];
            EXPECT_EQ(j["line"], d.line);
            EXPECT_EQ(j["column"], d.column);
            EXPECT_EQ(j["severity"], d.error ? "error" : "warning");
            EXPECT_EQ(j["message"], d.message);
            EXPECT_EQ(j["code"], d.code);
            EXPECT_FALSE(d.code.empty());
        }
    }
}

// A section drawing so much that a frame takes a tenth of a second or
// more: the estimate from the segments and glow points the interpreter's
// drawing is counted at, seen whole at level 0. The boundary lies between
// 17 and 18 ASTERISKs of step 1 (about 5.8 ms each); the GRIDs' work adds
// in, though a section full of the finest GRIDs stays below it.
TEST(CheckCommand, WarnsOfADrawingThatTakesATenthOfASecond) {
    // One copy counts 32220 segments, so 18 copies give the 579960 of the second row. At about 5.8
    // ms each, 17 copies take 98.6 ms and 18 take 104.4 ms, one on each side of the limit of 100
    // ms.
    const char* asterisk = "ASTERISK, 0, 0, 0, 100, 1;";
    // 1000 cells a side is the most that is accepted before "GRID too fine". Each copy adds 2002
    // segments: 20 of them make 40040, and with 17 ASTERISKs (547740) that is the 587780 of the
    // third row.
    const char* finest_grid = "GRID, 0, 0, 0, 0.1, 0.1, 1000, 1;";
    struct Part {
        const char* element;
        int copies;
    };
    // The parts are written to the file in this order, which settles the element number and the
    // line that the warning must name.
    struct Row {
        std::vector<Part> parts;
        const char* report;
    };
    const Row rows[] = {
        {{{asterisk, 17}}, "PIXELS.DEF: 0 errors, 0 warnings\n"},
        {{{asterisk, 18}},
         "PIXELS.DEF:5:1: warning: heavy drawing: TYPE 0 takes about 0.10 s a frame to draw at "
         "detail level 0, seen whole (579960 segments, 50.8 million glow points); the heaviest "
         "part, ASTERISK (element 1), takes 5.8 ms\n"
         "PIXELS.DEF: 0 errors, 1 warning\n"},
        {{{finest_grid, 20}, {asterisk, 17}},
         "PIXELS.DEF:25:1: warning: heavy drawing: TYPE 0 takes about 0.10 s a frame to draw at "
         "detail level 0, seen whole (587780 segments, 49.7 million glow points); the heaviest "
         "part, ASTERISK (element 21), takes 5.8 ms\n"
         "PIXELS.DEF: 0 errors, 1 warning\n"},
        {{{finest_grid, 119}}, "PIXELS.DEF: 0 errors, 0 warnings\n"},
        {{{"GRID, 0, 0, 0, 1, 1, 10, 1;", 1}}, "PIXELS.DEF: 0 errors, 0 warnings\n"},
    };
    harness::ScratchDir dir("check");
    for (const Row& row : rows) {
        // Mass 5000: drawn at level 0 only.
        std::string text = "SEED = 5;\r\nAUTHOR = Heavy;\r\nTYPE 0;\r\nTOTALMASS, 5000;\r\n";
        // Collects a label such as "18 x ASTERISK, ..." for the trace, since the rows have no
        // names of their own.
        std::string name;
        for (const Part& part : row.parts) {
            name += std::to_string(part.copies) + " x " + part.element + " ";
            for (int i = 0; i < part.copies; ++i) {
                // The line ends must be CR LF: with bare LF no section header would be found, and
                // the report would be about that and not about the drawing time.
                text += std::string(part.element) + "\r\n";
            }
        }
        SCOPED_TRACE(name);
        ASSERT_TRUE(harness::write_file("PIXELS.DEF", text + "ENDPIXEL;\r\n"));
        EXPECT_EQ(format_check_report(check_definition_file("PIXELS.DEF", "")), row.report);
    }
}

// Where check says a widened step leaves a model drawing nothing, the
// program draws nothing: the model drawn by the interpreter and the glow
// from the sheet's view at a distance of each level lights pixels at the
// levels check does not name and none at those it names. The sample
// universe's globe is one of them.
TEST(CheckCommand, AStepWidenedIntoNothingLightsNoPixel) {
    const std::string sample = harness::sample_universe_dir() + "/PIXELS.DEF";
    {
        const CheckReport report = check_definition_file(sample, "120 pixels 300 objects");
        // And the crystal's docking point, inside its own tall box.
        ASSERT_EQ(report.diagnostics.size(), 2u);
        EXPECT_EQ(report.diagnostics[0].message.rfind(
                      "the docking point (0, 0, 0) is inside the COLLISION box of element 6", 0),
                  0u);
        EXPECT_EQ(report.diagnostics[1].message,
                  "GRIDSPHERE step 30 widens to 90 and 120 at detail levels 2 and 3, which draw "
                  "nothing: element 1 of MODEL 16");
    }
    struct Row {
        std::string file;
        int slot;
        double mass; // the model's TOTALMASS: level = distance / mass
        bool lit[4]; // at levels 0..3
    };
    const Row rows[] = {
        {sample, 250 + 16, 60, {true, true, false, false}},
        {kFixtures + "/coarse_steps.DEF", 250 + 1, 2000, {true, true, false, false}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file + " slot " + std::to_string(row.slot));
        harness::ScratchDir dir("check");
        ASSERT_TRUE(harness::write_file("PIXELS.DEF", harness::read_file(row.file)));
        reset_session();
        reset_program_state();
        build_row_offsets();
        build_trig_tables();
        defs.cache_count = 0;
        compile_definition(static_cast<int16_t>(row.slot));
        for (int level = 0; level < 4; ++level) {
            SCOPED_TRACE(level);
            const double distance = (level + 0.5) * row.mass;
            std::memset(frame.draw_target, 0, kImageBytes);
            place_sheet_view(distance);
            {
                GlowBatch batch;
                draw_cached_definition(static_cast<int16_t>(row.slot), 0, distance);
            }
            EXPECT_EQ(interp.detail_level, level);
            int lit = 0;
            for (int i = 0; i < kImageBytes; ++i) {
                lit += frame.draw_target[i] != 0;
            }
            EXPECT_EQ(lit > 0, row.lit[level]) << lit << " pixels lit";
        }
    }
}

// Every keyword, one row each: which of its numbers is a step or count and
// which values of it the program stops at when it draws the element, as
// this test knows them. For each value, check's "zero step" error, and the
// program compiling the element (with its own definition handler) and
// drawing it, must both say what the row says: what check predicts and
// what the drawing does come from the one keyword table, and a row changed
// there (a step taken away, a refusal changed) shows here.
TEST(CheckCommand, EveryKeywordsRefusedStepIsWhereTheDrawingStops) {
    enum Refuses { kNever, kZeroOnly, kZeroOrLess, kBelowOne };
    struct Row {
        const char* name;
        int numbers;
        int step; // 0: none
        Refuses refuses;
    };
    const Row rows[] = {
        {"ENDPIXEL", 0, 0, kNever},
        {"DETAIL", 0, 0, kNever},
        {"DOCK", 5, 0, kNever},
        {"COLLISION", 6, 0, kNever},
        {"SPIRAL", 6, 6, kZeroOnly},
        {"DOT", 3, 0, kNever},
        {"LINE", 6, 0, kNever},
        {"RECTANGLE", 6, 0, kNever},
        {"BOX", 6, 0, kNever},
        {"GRID", 7, 6, kBelowOne},
        {"DOTTEDELLIPSE", 7, 7, kZeroOrLess},
        {"WAVE", 7, 7, kZeroOrLess},
        {"COLUMN", 7, 7, kZeroOrLess},
        {"ASTERISK", 5, 5, kZeroOrLess},
        {"SPHERE", 6, 6, kZeroOrLess},
        {"TEXT", 7, 0, kNever},
        {"ASSOCIATEDFILE", 0, 0, kNever},
        {"FORBIDDEN", 6, 0, kNever},
        {"ELLIPSE", 7, 7, kZeroOrLess},
        {"DONUT", 7, 7, kZeroOrLess},
        {"GRIDSPHERE", 6, 6, kZeroOrLess},
        {"TOTALMASS", 1, 0, kNever},
        {"COLLISIONHIGH", 6, 0, kNever},
        {"SOLIDBOX", 6, 0, kNever},
    };
    ASSERT_EQ(std::size(rows), static_cast<size_t>(kKeywordCount));
    // Numbers that put each figure in a plane and give it an extent; the
    // one tried is replaced by each value.
    const double plain[7] = {0, 0, 0, 10, 1, 1, 1};
    const double values[] = {0, -2, 0.5, 2};
    harness::ScratchDir dir("check");
    int refusals = 0;
    for (size_t c = 0; c < std::size(rows); ++c) {
        const Row& row = rows[c];
        SCOPED_TRACE(row.name);
        ASSERT_STREQ(keyword_table[c].name, row.name);
        ASSERT_EQ(keyword_table[c].numbers, row.numbers);
        if (row.numbers == 0) {
            continue; // nothing to refuse (and ENDPIXEL ends the section)
        }
        // The step, or for a keyword without one each of its numbers in turn.
        std::vector<int> tried;
        for (int k = 1; k <= row.numbers; ++k) {
            if (row.step == 0 || k == row.step) {
                tried.push_back(k);
            }
        }
        for (const int k : tried) {
            for (const double v : values) {
                SCOPED_TRACE("number " + std::to_string(k) + " = " + number_text_of(v));
                std::string element = row.name;
                for (int i = 1; i <= row.numbers; ++i) {
                    element += ", " + number_text_of(i == k ? v : plain[i - 1]);
                }
                const bool expected = row.step > 0 && (row.refuses == kZeroOnly     ? v == 0
                                                       : row.refuses == kZeroOrLess ? v <= 0
                                                                                    : v < 1);
                ASSERT_TRUE(
                    harness::write_file("PIXELS.DEF", "SEED = 1;\r\nAUTHOR = ME;\r\nTYPE 0;\r\n" +
                                                          element + ";\r\nENDPIXEL;\r\n"));

                // What check says.
                const CheckReport report = check_definition_file("PIXELS.DEF", "");
                bool predicted = false;
                std::string check_line; // check's line, as the program's stop repeats it
                for (const CheckDiagnostic& d : report.diagnostics) {
                    if (d.message.rfind("zero step", 0) == 0) {
                        predicted = true;
                        check_line = "PIXELS.DEF:" + std::to_string(d.line) + ":" +
                                     std::to_string(d.column) + ": error: " + d.message +
                                     " (quorvelt check lists every problem)\n";
                        EXPECT_NE(d.message.find("number " + std::to_string(k) + " of " + row.name),
                                  std::string::npos)
                            << d.message;
                    }
                }

                // What the program does: compiled as start-up compiles it,
                // drawn at level 0 up close.
                reset_program_state();
                build_row_offsets();
                build_trig_tables();
                scripted::start_run();
                defs.cache_count = 0;
                ASSERT_TRUE(compile_definition(0));
                place_sheet_view(100.0);
                int exit_code = -1;
                try {
                    GlowBatch batch;
                    draw_entry_at_level(0, 0, 0);
                } catch (const ProgramExit& e) {
                    exit_code = e.code;
                }
                const bool stopped =
                    exit_code == 1 &&
                    scripted::output() ==
                        "In pixel type 0, element nr. 1, has been specified\na parameter which "
                        "value is 0, invalid in that circumstance.\n" +
                            check_line;
                EXPECT_EQ(exit_code == -1, !stopped) << scripted::output();

                EXPECT_EQ(predicted, expected) << format_check_report(report);
                EXPECT_EQ(stopped, expected);
                refusals += expected;
            }
        }
    }
    EXPECT_EQ(refusals, 20) << "the values each refusal is tried with";
}

TEST(CheckCommand, AMissingFileIsAnError) {
    harness::ScratchDir dir("check");
    const CheckReport report = check_definition_file("PIXELS.DEF", "120 pixels 300 objects");
    EXPECT_EQ(format_check_report(report),
              "PIXELS.DEF:1:1: error: the file can't be read\nPIXELS.DEF: 1 error, 0 warnings\n");
}

// A name that is not a regular file is refused at once, with its kind, and
// never opened so as to wait: a named pipe with no writer would hang check.
TEST(CheckCommand, WhatIsNotAFileIsRefusedWithItsKind) {
    struct Row {
        const char* name;
        void (*make)();
        const char* said;
    };
    const Row rows[] = {
        {"a named pipe", [] { ASSERT_EQ(mkfifo("PIXELS.DEF", 0644), 0); }, "a named pipe"},
        {"a link to /dev/zero", [] { ASSERT_EQ(symlink("/dev/zero", "PIXELS.DEF"), 0); },
         "a character device"},
        {"a directory", [] { ASSERT_EQ(mkdir("PIXELS.DEF", 0755), 0); }, "a directory"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        harness::ScratchDir dir("check");
        row.make();
        const CheckReport report = check_definition_file("PIXELS.DEF", "120 pixels 300 objects");
        EXPECT_EQ(format_check_report(report),
                  std::string("PIXELS.DEF:1:1: error: the file can't be read: it is ") + row.said +
                      "\nPIXELS.DEF: 1 error, 0 warnings\n");
    }
}

// A NUL byte ends the program's search of the part of the file it stands
// in: what it hides is named at the NUL, not called missing.
TEST(CheckCommand, ANulByteThatHidesAHeaderIsNamed) {
    const std::string type0 = "TYPE 0;\r\nDOT, 0, 0, 0;\r\nENDPIXEL;\r\n";
    const std::string type1 = "TYPE 1;\r\nDOT, 0, 0, 0;\r\nENDPIXEL;\r\n";
    const std::string head = "SEED = 1;\r\nAUTHOR = me;\r\n";
    struct Row {
        const char* name;
        std::string text;
        std::string report;
    };
    const Row rows[] = {
        {"before a section header", head + type0 + std::string("x\0y\r\n", 5) + type1,
         "PIXELS.DEF:6:2: error: a NUL byte hides \"TYPE 1;\" (line 7) from the program: it "
         "searches the file as text, and a zero byte ends the text before it (remove the NUL "
         "byte)\nPIXELS.DEF: 1 error, 0 warnings\n"},
        {"before AUTHOR", "SEED = 1;\r\n" + std::string("\0\r\n", 3) + "AUTHOR = me;\r\n" + type0,
         "PIXELS.DEF:2:1: error: a NUL byte hides \"AUTHOR\" (line 3) from the program: it "
         "searches the file as text, and a zero byte ends the text before it (remove the NUL "
         "byte)\nPIXELS.DEF:2:1: error: a NUL byte hides \"TYPE 0;\" (line 4) from the program: "
         "it searches the file as text, and a zero byte ends the text before it (remove the NUL "
         "byte)\nPIXELS.DEF: 2 errors, 0 warnings\n"},
        // Far enough behind the NUL for a later search window: found.
        {"a window further on", head + type0 + std::string("\0", 1) + std::string(1100, ' ') +
                                     "\r\n" + type1,
         "PIXELS.DEF: 0 errors, 0 warnings\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        harness::ScratchDir dir("check");
        ASSERT_TRUE(harness::write_file("PIXELS.DEF", row.text));
        const CheckReport report = check_definition_file("PIXELS.DEF", "");
        EXPECT_EQ(format_check_report(report), row.report);
    }
}

// The peak resident memory of this process so far, in KiB (VmHWM).
long peak_resident_kib() {
    FILE* status = std::fopen("/proc/self/status", "r");
    long kib = -1;
    char line[256];
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) {
            kib = std::strtol(line + 6, nullptr, 10);
        }
    }
    if (status != nullptr) {
        std::fclose(status);
    }
    return kib;
}

// A file far larger than any definition file (sparse, so that the test
// writes nothing) is read through, not held: check answers as for any file
// without a section, and its memory grows by far less than the file (it
// held the file about four times over).
TEST(CheckCommand, AHugeFileIsReadThroughInBoundedMemory) {
    harness::ScratchDir dir("check");
    {
        FILE* f = std::fopen("PIXELS.DEF", "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    constexpr off_t kSize = off_t{1} << 28;
    ASSERT_EQ(truncate("PIXELS.DEF", kSize), 0);
    // In a child, so that what the rest of the tests used does not count.
    const std::string text = testing_support::in_child(120, [] {
        const long before = peak_resident_kib();
        const CheckReport report = check_definition_file("PIXELS.DEF", "");
        const long grown = peak_resident_kib() - before;
        return std::to_string(grown) + "\n" + format_check_report(report);
    });
    const size_t newline = text.find('\n');
    ASSERT_NE(newline, std::string::npos) << text;
    const long grown_kib = std::strtol(text.c_str(), nullptr, 10);
    // AddressSanitizer keeps freed blocks resident (its quarantine, 256 MB
    // by default), so under it the peak measures the allocator, not what
    // check holds; the bound is checked in the usual builds.
    if (!kBuiltWithAddressSanitizer) {
        EXPECT_LT(grown_kib, static_cast<long>(kSize / 1024 / 4))
            << "a quarter of the file's size or more held";
    }
    EXPECT_EQ(text.substr(newline + 1),
              "PIXELS.DEF:1:1: error: SEED missing: the file needs SEED = n; with n from 0 to "
              "65535\nPIXELS.DEF:1:1: error: AUTHOR missing: the file needs AUTHOR = name;\n"
              "PIXELS.DEF:1:1: error: no pixel types: the first section must be \"TYPE 0;\"\n"
              "PIXELS.DEF: 3 errors, 0 warnings\n");
}

// A file with a finding on every line: the first kMostListedDiagnostics are
// listed, the rest counted and said in one line, in the text and the JSON.
TEST(CheckCommand, AReportListsAtMostItsLimitAndCountsTheRest) {
    harness::ScratchDir dir("check");
    const size_t extra = 25;
    std::string text = "SEED = 1;\r\nAUTHOR = me;\r\nTYPE 0;\r\nDOT, 0, 0, 0;\r\nENDPIXEL;\r\n";
    for (size_t i = 0; i < kMostListedDiagnostics + extra; ++i) {
        text += "type 1;\r\n";
    }
    ASSERT_TRUE(harness::write_file("PIXELS.DEF", text));
    const CheckReport report = check_definition_file("PIXELS.DEF", "");
    EXPECT_EQ(report.diagnostics.size(), kMostListedDiagnostics);
    EXPECT_EQ(report.unlisted, static_cast<int>(extra));
    EXPECT_EQ(report.errors, static_cast<int>(kMostListedDiagnostics + extra));
    const std::string formatted = format_check_report(report);
    const std::string tail = "PIXELS.DEF: 25 more not listed (the first 10000 are)\n"
                             "PIXELS.DEF: 10025 errors, 0 warnings\n";
    ASSERT_GE(formatted.size(), tail.size());
    EXPECT_EQ(formatted.substr(formatted.size() - tail.size()), tail);
    const nlohmann::json doc = nlohmann::json::parse(format_check_report_json(report));
    EXPECT_EQ(doc["unlisted"], 25);
    EXPECT_EQ(doc["diagnostics"].size(), kMostListedDiagnostics);
}

// What check calls an error that stops the program does stop it, at start-up,
// with the file as PIXELS.DEF; and a file check finds clean starts.
TEST(CheckCommand, ErrorsAreWhereTheProgramStops) {
    struct Row {
        const char* file;
        int start_code; // start_universe: -1 when the first frame is ready
    };
    // One clean file and seven whose errors must end the start-up with code 1. zero_step.DEF is
    // not among them: by its own report the program stops only when it draws the element.
    const Row rows[] = {
        {"clean.DEF", -1},      {"unknown_keyword.DEF", 1}, {"missing_parameter.DEF", 1},
        {"too_long.DEF", 1},    {"grid_too_fine.DEF", 1},   {"seed_missing.DEF", 1},
        {"seed_author.DEF", 1}, {"lf_only.DEF", 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        harness::ScratchDir dir("check");
        ASSERT_TRUE(
            harness::write_file("PIXELS.DEF", harness::read_file(kFixtures + "/" + row.file)));
        // Nothing is checked here; the fixture's report is fixed by the table above, and this test
        // gives the other half, the program's own verdict on the same bytes.
        EXPECT_EQ(harness::start_new_universe(20, 1), row.start_code);
    }
}

// The close-definition warning is where the flight stops with "Too many
// close zandovir!!!": with the crowd fixture the first frame ends the
// program; with the clean one, which check does not warn of, it flies on.
TEST(CheckCommand, CloseCrowdIsWhereTheFlightStops) {
    struct Row {
        const char* file;
        bool warned;
        int exit_code;
    };
    // The crowd fixture has to be warned of and end with 255; the clean one has neither the
    // warning nor an end, which -1 stands for.
    const Row rows[] = {{"crowd.DEF", true, 255}, {"clean.DEF", false, -1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        bool warned = false;
        {
            // The guard lives only in this block. The earlier directory is back before the scratch
            // directory is made, so the guard does not leave PIXELS.DEF to be written among the
            // fixtures.
            InFixtures here;
            // The size in words must match the start_new_universe(20, 1) below, as the warning
            // holds for one size of universe only.
            const CheckReport report = check_definition_file(row.file, "20 pixels 1 objects");
            for (const CheckDiagnostic& d : report.diagnostics) {
                // Searches for a part of the message, so other warnings do not count and the exact
                // wording stays a matter for the fixture table.
                warned = warned || d.message.find("close at once") != std::string::npos;
            }
        }
        EXPECT_EQ(warned, row.warned);
        harness::ScratchDir dir("check");
        ASSERT_TRUE(
            harness::write_file("PIXELS.DEF", harness::read_file(kFixtures + "/" + row.file)));
        // Both files must start without trouble: the crowd is no start-up error, and the end has
        // to come from the frames run afterwards.
        ASSERT_EQ(harness::start_new_universe(20, 1), -1);
        harness::rest_at(0, 0, 0);
        EXPECT_EQ(harness::run_frames(3).exit_code, row.exit_code);
    }
}

// Damaged files: every fixture and the sample universe cut short at many
// places and with bytes changed. The check ends each time with a report
// whose every line has the form editors read.
TEST(CheckCommand, SurvivesDamagedFiles) {
    std::vector<std::string> sources;
    for (const auto& entry :
         fs::recursive_directory_iterator(std::string(QUORVELT_SOURCE_DIR) + "/tests/data")) {
        // Takes in each .DEF file below tests/data, so a new fixture is damaged here too without
        // being listed. The extension is compared with its case.
        if (entry.is_regular_file() && entry.path().extension() == ".DEF") {
            sources.push_back(harness::read_file(entry.path().string()));
        }
    }
    sources.push_back(
        harness::read_file(std::string(QUORVELT_SOURCE_DIR) + "/universe/PIXELS.DEF"));
    // The message part does not match a line break. If damaged bytes brought one into a message,
    // the rest of it would stand as a line of its own and fail this form.
    const std::regex line_form(R"(PIXELS\.DEF:[0-9]+:[0-9]+: (error|warning): .*)");
    const std::regex summary_form(R"(PIXELS\.DEF: [0-9]+ errors?, [0-9]+ warnings?)");
    harness::ScratchDir dir("check");
    // A fixed start gives the same sequence of numbers on every run, so a failure can be repeated.
    uint32_t state = 12345;
    auto next = [&state]() {
        // The unsigned product wraps at 2^32, which is defined and wanted here. The low eight bits
        // are dropped because in a generator of this kind they repeat after a short period, and
        // the callers take small remainders.
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    int runs = 0;
    for (const std::string& source : sources) {
        for (int k = 0; k < 12; ++k) {
            // The + 1 lets the length run from 0 to the whole file, so an empty file and an uncut
            // one can both occur; it also keeps the divisor above zero for an empty source.
            std::string bytes = source.substr(0, next() % (source.size() + 1));
            // Changes 0 to 3 bytes. An empty text is left alone, since there is no position to
            // choose and the remainder by its size would divide by zero.
            for (int flips = next() % 4; flips > 0 && !bytes.empty(); --flips) {
                // The right side of an assignment is evaluated first since C++17, so the new value
                // is drawn before the position. Splitting this line the other way round would give
                // other damaged files.
                bytes[next() % bytes.size()] = static_cast<char>(next() % 256);
            }
            ASSERT_TRUE(harness::write_file("PIXELS.DEF", bytes));
            CheckReport report;
            // The report is declared outside the macro, which puts its statement into a block of
            // its own; a declaration in there would not be seen below.
            ASSERT_NO_THROW(report = check_definition_file("PIXELS.DEF", "120 pixels 300 objects"));
            std::istringstream text(format_check_report(report));
            std::vector<std::string> lines;
            for (std::string line; std::getline(text, line);) {
                lines.push_back(line);
            }
            ASSERT_FALSE(lines.empty());
            EXPECT_TRUE(std::regex_match(lines.back(), summary_form)) << lines.back();
            // Every line but the last must name a place; the last is the summary tested above.
            // Writing i + 1 avoids size() - 1, which would wrap for an empty list.
            for (size_t i = 0; i + 1 < lines.size(); ++i) {
                EXPECT_TRUE(std::regex_match(lines[i], line_form)) << lines[i];
            }
            ++runs;
        }
    }
    // Guards against a search that finds hardly any files and passes without testing much. With 12
    // runs a source, at least 9 sources are needed: 8 give 96, 9 give 108.
    EXPECT_GT(runs, 100);
}

} // namespace
