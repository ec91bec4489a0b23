// Every fatal condition of start-up, the definition reader, the compiler and
// the interpreter: its exact messages on standard output and its exit code,
// on the built program (without a display) and on the scripted platform.
// Conditions that need a frame start from a situation file made beforehand
// with the same PIXELS.DEF, so that the first frame of the restored world
// meets them.
#include "app/program/main_loop.h"
#include "app/program/program.h"
#include "app/program/startup.h"
#include "base/exit.h"
#include "harness/run_program.h"
#include "platform/platform_scripted.h"
#include "platform/session.h"
#include "platform/system.h"
#include "render/view.h"
#include "support/test_support.h"
#include "world/situation.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

using testing_support::TempDir;
using testing_support::write_file;

namespace {

using Words = std::vector<std::string>;

const std::string kHeader = "SEED = 1;\r\nAUTHOR = Test_Pilot;\r\n";
const std::string kLoading = "\nLoading pixel types...\nPercentage completed: 0 \r";

std::string repeat(const std::string& text, int n) {
    std::string all;
    for (int i = 0; i < n; ++i) {
        all += text;
    }
    return all;
}

// Fourteen pixel types, each near from anywhere (a total mass larger than
// the universe): the first frame brings all of them into the close cache.
std::string fourteen_near_types() {
    std::string text = kHeader;
    for (int t = 0; t < 14; ++t) {
        text +=
            "TYPE " + std::to_string(t) + ";\r\nTOTALMASS, 1e12;\r\nDOT, 0, 0, 0;\r\nENDPIXEL;\r\n";
    }
    return text;
}

// How the situation file QUORVELT.SIT of a case is made.
enum Situation {
    kNoSituation,
    kFourteenTypesNear, // pixels of all 14 types, in front of the viewer
    kViewerAtPixel,     // the viewer 100 units before pixel 0
    kTruncated,         // a good file cut short by one byte
};

struct FatalCase {
    const char* name;
    std::string definitions; // PIXELS.DEF; empty: none
    Situation situation;
    Words words;
    std::string output; // the whole standard output; '*' stands for any text
    int code;
};

const std::vector<FatalCase>& fatal_cases() {
    const std::string one_type = kHeader + "TYPE 0;\r\nENDPIXEL;\r\n";
    static const std::vector<FatalCase> cases = {
        // Start-up.
        {"count keyword wrong",
         one_type,
         kNoSituation,
         {"10", "pixels", "5", "object"},
         "Syntax is: QUORVELT <n> pixels <n> objects\n",
         1},
        {"no counts and no situation file",
         one_type,
         kNoSituation,
         {},
         "\nMissing initial parameters: read the documentation, please.\n",
         1},
        {"no PIXELS.DEF",
         "",
         kNoSituation,
         {"3", "pixels", "3", "objects"},
         "Can't find PIXELS.DEF\n",
         1},
        {"no SEED",
         "AUTHOR = X;\r\nTYPE 0;\r\nENDPIXEL;\r\n",
         kNoSituation,
         {"3", "pixels", "3", "objects"},
         "Missing command in PIXELS.DEF: SEED = n;\n<n> ranges 0 to 65535.\n",
         1},
        {"no AUTHOR",
         "SEED = 1;\r\nTYPE 0;\r\nENDPIXEL;\r\n",
         kNoSituation,
         {"3", "pixels", "3", "objects"},
         "Missing command in PIXELS.DEF: AUTHOR = AUTHOR's NAME;\n",
         1},
        {"no TYPE 0",
         kHeader + "TYPE 1;\r\nENDPIXEL;\r\n",
         kNoSituation,
         {"3", "pixels", "3", "objects"},
         "No pixel types in PIXELS.DEF: the first section must be TYPE 0;\n",
         1},
        {"situation file refused",
         one_type,
         kTruncated,
         {"S"},
         kLoading + "*\nCan't restore QUORVELT.SIT: the file has fewer bytes than *\n",
         1},
        // The reader: numbers missing.
        {"pixel type short of a number",
         kHeader + "TYPE 0;\r\nTOTALMASS, 5;\r\nDOT, 1, 2, 3;\r\nLINE, 1, 2, 3;\r\nENDPIXEL;\r\n",
         kNoSituation,
         {"3", "pixels", "3", "objects"},
         kLoading + "\nParameter not found.\nElement 2 of pixel type 0.\n"
                    "PIXELS.DEF:6:14: error: missing parameter: LINE takes 6 numbers, the ';' "
                    "comes after 3: element 2 of TYPE 0 (quorvelt check lists every problem)\n",
         1},
        {"object model short of a number",
         kHeader + "TYPE 0;\r\nENDPIXEL;\r\nMODEL 0;\r\nBOX, 1, 2;\r\nENDPIXEL;\r\n",
         kNoSituation,
         {"3", "pixels", "3", "objects"},
         kLoading + "*Loading objects...\n*\nParameter not found.\nElement 1 of pixel type 250.\n"
                    "PIXELS.DEF:6:10: error: missing parameter: BOX takes 6 numbers, the ';' "
                    "comes after 2: element 1 of MODEL 0 (quorvelt check lists every problem)\n",
         1},
        // The compiler.
        {"unknown primitive, counted by stored elements",
         kHeader +
             "TYPE 0;\r\nDOCK, 0, 0, 0, 1, 1;\r\nDOT, 1, 2, 3;\r\nDOTS, 1, 2, 3;\r\nENDPIXEL;\r\n",
         kNoSituation,
         {"3", "pixels", "3", "objects"},
         kLoading + "\nUnknown primitive.\nElement 2 of shape nr. 0.\n"
                    "PIXELS.DEF:6:1: error: unknown keyword \"DOTS\": element 2 of TYPE 0 "
                    "(did you mean DOT?) (quorvelt check lists every problem)\n",
         1},
        {"keyword without its comma",
         kHeader + "TYPE 0;\r\nLINE 1, 2, 3, 4, 5, 6;\r\nENDPIXEL;\r\n",
         kNoSituation,
         {"3", "pixels", "3", "objects"},
         kLoading + "\nUnknown primitive.\nElement 1 of shape nr. 0.\n"
                    "PIXELS.DEF:4:1: error: unknown keyword \"LINE1\": element 1 of TYPE 0 "
                    "(did you mean LINE?) (quorvelt check lists every problem)\n",
         1},
        {"section without its end",
         kHeader + "TYPE 0;\r\nDOT, 1, 2, 3;\r\n",
         kNoSituation,
         {"3", "pixels", "3", "objects"},
         kLoading + "\nUnknown primitive.\nElement 2 of shape nr. 0.\n"
                    "PIXELS.DEF:3:1: error: ENDPIXEL missing: TYPE 0 runs to the end of the "
                    "file (the section begins at line 3) (quorvelt check lists every problem)\n",
         1},
        {"definition too long",
         kHeader + "TYPE 0;\r\nENDPIXEL;\r\nMODEL 0;\r\n" + repeat("DOT, 0, 0, 0;\r\n", 120) +
             "ENDPIXEL;\r\n",
         kNoSituation,
         {"3", "pixels", "3", "objects"},
         kLoading + "*Loading objects...\n*\nDefinition too long.\nShape nr. 250.\n"
                    "PIXELS.DEF:125:1: error: definition too long: MODEL 0 reaches 120 elements, "
                    "at most 119 are kept (DETAIL, COLLISION and FORBIDDEN count too; DOCK, "
                    "TOTALMASS and ASSOCIATEDFILE do not) (quorvelt check lists every problem)\n",
         1},
        {"fourteen definitions close at once",
         fourteen_near_types(),
         kFourteenTypesNear,
         {"S"},
         kLoading + "*Too many close zandovir!!!\nBuffers couldn't take it.",
         255},
        // The interpreter.
        {"zero step drawn",
         kHeader + "TYPE 0;\r\nTOTALMASS, 1e12;\r\nSPIRAL, 0, 0, 0, 10, 1, 0;\r\nENDPIXEL;\r\n",
         kViewerAtPixel,
         {"S"},
         kLoading + "*In pixel type 0, element nr. 1, has been specified"
                    "\na parameter which value is 0, invalid in that circumstance.\n"
                    "PIXELS.DEF:5:1: error: zero step: number 6 of SPIRAL must be above 0, the "
                    "program stops when it draws it: element 1 of TYPE 0 (quorvelt check lists "
                    "every problem)\n",
         1},
        {"zero count after a stored element",
         kHeader +
             "TYPE 0;\r\nTOTALMASS, 1e12;\r\nDOT, 0, 0, 0;\r\nGRID, 0, 0, 0, 10, 10, 0.5, 1;\r\n"
             "ENDPIXEL;\r\n",
         kViewerAtPixel,
         {"S"},
         kLoading + "*In pixel type 0, element nr. 2, has been specified"
                    "\na parameter which value is 0, invalid in that circumstance.\n"
                    "PIXELS.DEF:6:1: error: zero step: number 6 of GRID must be above 0, the "
                    "program stops when it draws it: element 2 of TYPE 0 (quorvelt check lists "
                    "every problem)\n",
         1},
    };
    return cases;
}

using testing_support::matches;

// Makes QUORVELT.SIT with the PIXELS.DEF of the current directory: a new
// universe on the scripted platform, arranged, saved before its first frame.
void make_situation(Situation kind) {
    if (kind == kNoSituation) {
        return;
    }
    scripted::reset();
    reset_session();
    reset_program_state();
    scripted::key_at_frame(1, ' ');
    ASSERT_NO_THROW(run_startup({"20", "pixels", "1", "objects"})) << scripted::output();
    // Nobody walks or carries; the only object rests on pixel 0.
    world.object_count = 1;
    world.object_model[0] = 0;
    world.object_host[0] = 0;
    world.viewer.x = world.pixel_x[0];
    world.viewer.y = world.pixel_y[0];
    world.viewer.z = world.pixel_z[0] - 100;
    world.viewer.pitch = 0;
    world.viewer.yaw = 0;
    if (kind == kFourteenTypesNear) {
        for (int p = 0; p < world.pixel_count; ++p) {
            world.pixel_type[p] = static_cast<uint16_t>(p % 14);
        }
    }
    ASSERT_TRUE(save_situation('S'));
    if (kind == kTruncated) {
        std::string bytes = testing_support::read_file("QUORVELT.SIT");
        write_file("QUORVELT.SIT", bytes.substr(0, bytes.size() - 1));
    }
}

void prepare(const FatalCase& row) {
    if (!row.definitions.empty()) {
        write_file("PIXELS.DEF", row.definitions);
    }
    make_situation(row.situation);
}

const std::string kProgram = std::string(QUORVELT_BINARY_DIR) + "/quorvelt";

int run_built_program(const Words& words, std::string* output) {
    return testing_support::run_built_program(kProgram, words, 60, output);
}

} // namespace

TEST(Fatal, BuiltProgram) {
    reset_session();
    reset_program_state();
    scripted::reset();
    struct stat info;
    if (::stat(kProgram.c_str(), &info) != 0) {
        GTEST_SKIP() << "this build has no SDL program (QUORVELT_PROGRAM=OFF)";
    }
    for (const FatalCase& row : fatal_cases()) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        prepare(row);
        ASSERT_FALSE(HasFatalFailure());
        std::string output;
        const int code = run_built_program(row.words, &output);
        EXPECT_EQ(code, row.code);
        EXPECT_TRUE(matches(row.output, output)) << "output:\n" << output;
    }
}

TEST(Fatal, ScriptedPlatform) {
    reset_session();
    reset_program_state();
    scripted::reset();
    for (const FatalCase& row : fatal_cases()) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        prepare(row);
        ASSERT_FALSE(HasFatalFailure());
        scripted::reset();
        const int code = harness::run_program(row.words);
        EXPECT_EQ(code, row.code);
        EXPECT_TRUE(matches(row.output, scripted::output())) << "output:\n" << scripted::output();
        // Every fatal message stands in text mode.
        EXPECT_FALSE(scripted::window_open());
    }
}

// What a terminal shows of `bytes`, line by line: a "\r" returns to the
// start of the line and what follows writes over it. `written_over` says
// which lines had text written over other text.
struct TerminalLine {
    std::string text;
    bool written_over = false;
};
std::vector<TerminalLine> terminal_lines(const std::string& bytes) {
    std::vector<TerminalLine> lines(1);
    size_t column = 0;
    for (const char c : bytes) {
        if (c == '\n') {
            lines.emplace_back();
            column = 0;
        } else if (c == '\r') {
            column = 0;
        } else {
            TerminalLine& line = lines.back();
            if (column < line.text.size()) {
                line.written_over = line.written_over || line.text[column] != c;
                line.text[column] = c;
            } else {
                line.text += c;
            }
            ++column;
        }
    }
    return lines;
}

// Only a progress line is written over, by the next progress line: no
// message is printed over it ("Unknown primitive." over "Percentage
// completed: 0 " shows as "Unknownaprimitive.ed: 0").
TEST(Fatal, NoMessageIsPrintedOverTheProgressLine) {
    reset_session();
    reset_program_state();
    scripted::reset();
    const std::regex progress("(Disposing objects, please wait\\. )?Percentage completed: [0-9]+ ");
    int progress_lines = 0;
    for (const FatalCase& row : fatal_cases()) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        prepare(row);
        ASSERT_FALSE(HasFatalFailure());
        scripted::reset();
        harness::run_program(row.words);
        for (const TerminalLine& line : terminal_lines(scripted::output())) {
            if (line.written_over) {
                EXPECT_TRUE(std::regex_match(line.text, progress)) << line.text;
            }
            progress_lines += std::regex_match(line.text, progress) ? 1 : 0;
        }
    }
    EXPECT_GT(progress_lines, 5);
}

// The free-memory check comes first, before any file is looked at, and
// prints without switching modes.
TEST(Fatal, TooLittleFreeMemory) {
    reset_session();
    reset_program_state();
    scripted::reset();
    TempDir dir;
    scripted::set_own_file("");
    scripted::set_free_memory(kRequiredFreeMemory - 1);
    EXPECT_EQ(harness::run_program({"3", "pixels", "3", "objects"}), 1);
    EXPECT_EQ(scripted::output(), "\nAt least 369 Kb of free MS-DOS memory are required.\n");
    EXPECT_EQ(scripted::window_opens(), 0);
}

// In the child process of a death test: a block larger than the address
// space allowed; prints the captured output to standard error and exits with
// the program's code.
static void allocate_beyond_the_limit() {
    const rlimit limit = {256u << 20, 256u << 20};
    ::setrlimit(RLIMIT_AS, &limit);
    int code = 0;
    try {
        alloc_zeroed(0xFFFFFFF0u);
    } catch (const ProgramExit& e) {
        code = e.code;
    }
    std::fputs(scripted::output().c_str(), stderr);
    std::exit(code);
}

// Start-up allocates nothing (the tables are the program's own static
// arrays), so the allocator's message is reached only through the
// allocator itself: a block the system can't give.
TEST(Fatal, AllocationFailure) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves the address space this limit takes away";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the address sanitizer reserves the address space this limit takes away";
#endif
#endif
    reset_session();
    reset_program_state();
    scripted::reset();
    EXPECT_EXIT(allocate_beyond_the_limit(), testing::ExitedWithCode(1),
                "\nMissing MS-DOS memory for 4294967280 bytes.\n");
}
