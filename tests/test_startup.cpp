// Start-up: the command line, the header of PIXELS.DEF, the section counts
// and every start-up message with its exit code, checked on the built
// program and on the scripted platform.
#include "app/program/program.h"
#include "app/program/startup.h"
#include "base/exit.h"
#include "deflang/reader.h"
#include "harness/run_program.h"
#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"
#include "platform/session.h"
#include "platform/system.h"
#include "render/view.h"
#include "support/test_support.h"
#include "world/situation.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

using testing_support::TempDir;
using testing_support::write_file;

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;
using Words = std::vector<std::string>;

const std::string kDefinitions = "SEED = 1;\r\nAUTHOR = Test_Pilot;\r\nTYPE 0;\r\nENDPIXEL;\r\n";
const std::string kBrokenSituation = "not a situation";
const std::string kSyntax = "Syntax is: QUORVELT <n> pixels <n> objects\n";
const std::string kNoDefinitions = "Can't find PIXELS.DEF\n";
const std::string kNoSituation = "\nMissing initial parameters: read the documentation, please.\n";
const std::string kLfLineEnds = "PIXELS.DEF has LF line ends, but its section headers need CR LF: "
                                "save it with CR LF (DOS) line ends (unix2dos PIXELS.DEF).\n";

// A PIXELS.DEF with `types` pixel types and `models` object models.
std::string many_sections(int types, int models) {
    std::string text = "SEED = 1;\r\nAUTHOR = X;\r\n";
    for (int t = 0; t < types; ++t) {
        text += "TYPE " + std::to_string(t) + ";\r\nENDPIXEL;\r\n";
    }
    for (int m = 0; m < models; ++m) {
        text += "MODEL " + std::to_string(m) + ";\r\nENDPIXEL;\r\n";
    }
    return text;
}

// Writes the files into the current directory; a name with a '/' gets its
// directory made first.
void write_files(const Files& files) {
    for (const auto& file : files) {
        size_t slash = file.first.rfind('/');
        if (slash != std::string::npos) {
            ::mkdir(file.first.substr(0, slash).c_str(), 0755);
        }
        write_file(file.first, file.second);
    }
}

using testing_support::matches;

// Something other than a regular file put under a name.
enum class Entry { kDirectory, kNamedPipe, kDeviceLink, kSocket };
using Entries = std::vector<std::pair<std::string, Entry>>;

void make_entries(const Entries& entries) {
    for (const auto& entry : entries) {
        const char* name = entry.first.c_str();
        switch (entry.second) {
        case Entry::kDirectory:
            ASSERT_EQ(::mkdir(name, 0755), 0);
            break;
        case Entry::kNamedPipe:
            ASSERT_EQ(::mkfifo(name, 0644), 0);
            break;
        case Entry::kDeviceLink:
            ASSERT_EQ(::symlink("/dev/null", name), 0);
            break;
        case Entry::kSocket: {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", name);
            EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            ::close(fd);
            break;
        }
        }
    }
}

struct MessageCase {
    const char* name;
    Files files;
    Words words;
    std::string output; // the whole standard output; '*' stands for any text
    int code;
    Entries entries = {};
};

// Every case ends during start-up, before the title screen or the main
// loop would wait for input.
const std::vector<MessageCase>& message_cases() {
    static const std::vector<MessageCase> cases = {
        {"two words only", {{"PIXELS.DEF", kDefinitions}}, {"10", "pixels"}, kSyntax, 1},
        {"no objects word", {{"PIXELS.DEF", kDefinitions}}, {"10", "PIXELS", "5"}, kSyntax, 1},
        {"objects misspelt", {}, {"10", "pixels", "5", "object"}, kSyntax, 1},
        {"pixels misspelt", {}, {"10", "pixel", "5", "objects"}, kSyntax, 1},
        {"counts 0 and -7", {}, {"0", "pixels", "-7", "objects"}, kNoDefinitions, 1},
        {"counts abc and 900, keywords in any case",
         {},
         {"abc", "PIXELS", "900", "Objects"},
         kNoDefinitions,
         1},
        {"count 40000, fifth word ignored",
         {},
         {"40000", "pixels", "1", "objects", "more"},
         kNoDefinitions,
         1},
        {"no words and no QUORVELT.SIT", {{"PIXELS.DEF", kDefinitions}}, {}, kNoSituation, 1},
        {"letter without its file",
         {{"PIXELS.DEF", kDefinitions}, {"QUORVELT.SIT", kBrokenSituation}},
         {"B"},
         kNoSituation,
         1},
        // A letter that makes a path never reaches the file system, even
        // where the path would lead to a file.
        {"letter is a path separator",
         {{"PIXELS.DEF", kDefinitions}, {"QUORVELT./IT", kBrokenSituation}},
         {"/"},
         kNoSituation,
         1},
        {"empty word gives a NUL letter",
         {{"PIXELS.DEF", kDefinitions}, {"QUORVELT.", kBrokenSituation}},
         {""},
         kNoSituation,
         1},
        {"situation but no PIXELS.DEF",
         {{"QUORVELT.SIT", kBrokenSituation}},
         {},
         kNoDefinitions,
         1},
        {"no SEED",
         {{"PIXELS.DEF", "AUTHOR = X;\r\nTYPE 0;\r\nENDPIXEL;\r\n"}},
         {"1", "pixels", "1", "objects"},
         "Missing command in PIXELS.DEF: SEED = n;\n<n> ranges 0 to 65535.\n",
         1},
        {"no AUTHOR",
         {{"PIXELS.DEF", "SEED = 1;\r\nTYPE 0;\r\nENDPIXEL;\r\n"}},
         {"1", "pixels", "1", "objects"},
         "Missing command in PIXELS.DEF: AUTHOR = AUTHOR's NAME;\n",
         1},
        {"no TYPE 0",
         {{"PIXELS.DEF", "SEED = 1;\r\nAUTHOR = X;\r\nTYPE 1;\r\nENDPIXEL;\r\n"}},
         {"1", "pixels", "1", "objects"},
         "No pixel types in PIXELS.DEF: the first section must be TYPE 0;\n",
         1},
        {"LF line ends",
         {{"PIXELS.DEF", "SEED = 1;\nAUTHOR = X;\nTYPE 0;\nENDPIXEL;\nMODEL 0;\nENDPIXEL;\n"}},
         {"1", "pixels", "1", "objects"},
         "No pixel types in PIXELS.DEF: the first section must be TYPE 0;\n" + kLfLineEnds,
         1},
        {"LF line ends and no TYPE 0",
         {{"PIXELS.DEF", "SEED = 1;\nAUTHOR = X;\nTYPE 1;\nENDPIXEL;\n"}},
         {"1", "pixels", "1", "objects"},
         "No pixel types in PIXELS.DEF: the first section must be TYPE 0;\n" + kLfLineEnds,
         1},
        {"TYPE 0 header ended by LF alone among CR LF lines",
         {{"PIXELS.DEF", "SEED = 1;\r\nAUTHOR = X;\r\nTYPE 0;\nENDPIXEL;\r\n"}},
         {"1", "pixels", "1", "objects"},
         "No pixel types in PIXELS.DEF: the first section must be TYPE 0;\n" + kLfLineEnds,
         1},
        {"one line, no line end",
         {{"PIXELS.DEF", "SEED = 1; AUTHOR = X; TYPE 1;"}},
         {"1", "pixels", "1", "objects"},
         "No pixel types in PIXELS.DEF: the first section must be TYPE 0;\n",
         1},
        {"element short of a number",
         {{"PIXELS.DEF", "SEED = 1;\r\nAUTHOR = X;\r\nTYPE 0;\r\nDOT, 1, 2;\r\nENDPIXEL;\r\n"}},
         {"1", "pixels", "1", "objects"},
         "\nLoading pixel types...\nPercentage completed: 0 \r"
         "\nParameter not found.\nElement 1 of pixel type 0.\n"
         "PIXELS.DEF:4:10: error: missing parameter: DOT takes 3 numbers, the ';' comes after 2: "
         "element 1 of TYPE 0 (quorvelt check lists every problem)\n",
         1},
        // The warnings pause for a key (none comes: standard input is not a
        // terminal) and start-up goes on; the broken situation ends it.
        {"250 pixel types",
         {{"PIXELS.DEF", many_sections(251, 0)}, {"QUORVELT.SIT", kBrokenSituation}},
         {"S"},
         "Too many pixel types.\n250 pixels will be loaded (0 to 249).\n"
         "\nLoading pixel types...\nPercentage completed: 0 \r*"
         "Percentage completed: 99 \r\n\nLoading objects...\n\n\n"
         "\nCan't restore QUORVELT.SIT: *\n",
         1},
        {"400 object models",
         {{"PIXELS.DEF", many_sections(1, 400)}, {"QUORVELT.SIT", kBrokenSituation}},
         {"S"},
         "Too many object models.\n400 objects will be loaded (0 to 399).\n"
         "\nLoading pixel types...\nPercentage completed: 0 \r"
         "\n\nLoading objects...\nPercentage completed: 0 \r*"
         "Percentage completed: 99 \r\n\n\nCan't restore QUORVELT.SIT: *\n",
         1},
        {"lower-case letter finds QUORVELT.SIT",
         {{"PIXELS.DEF", kDefinitions}, {"QUORVELT.SIT", kBrokenSituation}},
         {"s"},
         "\nLoading pixel types...\n*\nCan't restore QUORVELT.sIT: *\n",
         1},
        // Only regular files are read: anything else under the name gets the
        // message of a missing file, and a line that says what it is.
        {"PIXELS.DEF is a directory",
         {},
         {"1", "pixels", "1", "objects"},
         kNoDefinitions + "PIXELS.DEF is not a regular file (a directory).\n",
         1,
         {{"PIXELS.DEF", Entry::kDirectory}}},
        {"PIXELS.DEF is a named pipe",
         {},
         {"1", "pixels", "1", "objects"},
         kNoDefinitions + "PIXELS.DEF is not a regular file (a named pipe).\n",
         1,
         {{"PIXELS.DEF", Entry::kNamedPipe}}},
        {"pixels.def is a link to a device",
         {},
         {"1", "pixels", "1", "objects"},
         kNoDefinitions + "PIXELS.DEF is not a regular file (a character device).\n",
         1,
         {{"pixels.def", Entry::kDeviceLink}}},
        {"QUORVELT.SIT is a directory",
         {{"PIXELS.DEF", kDefinitions}},
         {},
         kNoSituation + "QUORVELT.SIT is not a regular file (a directory).\n",
         1,
         {{"QUORVELT.SIT", Entry::kDirectory}}},
        {"QUORVELT.BIT is a named pipe",
         {{"PIXELS.DEF", kDefinitions}},
         {"B"},
         kNoSituation + "QUORVELT.BIT is not a regular file (a named pipe).\n",
         1,
         {{"QUORVELT.BIT", Entry::kNamedPipe}}},
        {"quorvelt.sit is a socket",
         {{"PIXELS.DEF", kDefinitions}},
         {"s"},
         kNoSituation + "QUORVELT.sIT is not a regular file (a socket).\n",
         1,
         {{"quorvelt.sit", Entry::kSocket}}},
    };
    return cases;
}

} // namespace

#ifdef QUORVELT_PROGRAM_PATH

// Runs the SDL program in the current directory without a display; returns
// its exit code and fills `output` with its standard output.
static int run_built_program(const Words& words, std::string* output) {
    return testing_support::run_built_program(QUORVELT_PROGRAM_PATH, words, 300, output);
}

TEST(StartupMessages, BuiltProgram) {
    reset_session();
    reset_program_state();
    scripted::reset();
    for (const MessageCase& row : message_cases()) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        write_files(row.files);
        make_entries(row.entries);
        std::string output;
        int code = run_built_program(row.words, &output);
        EXPECT_EQ(code, row.code);
        EXPECT_TRUE(matches(row.output, output)) << "output:\n" << output;
    }
}
#endif

TEST(StartupMessages, ScriptedPlatform) {
    reset_session();
    reset_program_state();
    scripted::reset();
    for (const MessageCase& row : message_cases()) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        write_files(row.files);
        make_entries(row.entries);
        scripted::reset();
        int code = harness::run_program(row.words);
        EXPECT_EQ(code, row.code);
        EXPECT_TRUE(matches(row.output, scripted::output())) << "output:\n" << scripted::output();
    }
}

TEST(Startup, TooLittleFreeMemory) {
    reset_session();
    reset_program_state();
    scripted::reset();
    TempDir dir;
    scripted::set_free_memory(kRequiredFreeMemory - 1);
    // The message adds the program's own size to what it needs.
    long own_length = 0;
    if (const char* own = backend_own_file()) {
        struct stat info;
        if (::stat(own, &info) == 0) {
            own_length = static_cast<long>(info.st_size);
        }
    }
    char expected[100];
    std::snprintf(expected, sizeof expected,
                  "\nAt least %ld Kb of free MS-DOS memory are required.\n",
                  (own_length + 378300) / 1024);
    EXPECT_EQ(harness::run_program({"1", "pixels", "1", "objects"}), 1);
    EXPECT_EQ(scripted::output(), expected);

    // Exactly the required amount passes the check.
    scripted::reset();
    scripted::set_free_memory(kRequiredFreeMemory);
    EXPECT_EQ(harness::run_program({"1", "pixels", "1", "objects"}), 1);
    EXPECT_EQ(scripted::output(), kNoDefinitions);
}

TEST(Startup, CommandLineCounts) {
    struct Row {
        Words words;
        int16_t pixels;
        int16_t objects;
    };
    const Row rows[] = {
        {{"120", "pixels", "300", "objects"}, 120, 300},
        {{"0", "pixels", "-7", "objects"}, 1, 1},
        {{"abc", "PIXELS", "900", "Objects"}, 1, 500},
        {{"40000", "pixels", "500", "objects"}, 1, 500},
        {{"65636", "pixels", "-65436", "objects"}, 100, 100}, // low 16 bits: 100
        {{"12.9", "pixels", "-0.9", "objects"}, 12, 1},
        {{"5e2", "Pixels", "501", "OBJECTS", "7", "more"}, 500, 500},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.words[0] + " " + row.words[2]);
        reset_session();
        reset_program_state();
        scripted::reset();
        read_command_line(row.words);
        EXPECT_EQ(world.pixel_count, row.pixels);
        EXPECT_EQ(world.objects_requested, row.objects);
        EXPECT_FALSE(startup.restore_at_start);
        EXPECT_EQ(startup.situation_letter, 'S');
    }
}

TEST(Startup, SituationLetter) {
    struct Row {
        const char* name;
        Words words;
        const char* file;
        char letter;
    };
    const Row rows[] = {
        {"no words", {}, "QUORVELT.SIT", 'S'},
        {"one letter", {"B"}, "QUORVELT.BIT", 'B'},
        {"first character of the word", {"Bravo"}, "QUORVELT.BIT", 'B'},
        {"digit", {"7"}, "QUORVELT.7IT", '7'},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reset_session();
        reset_program_state();
        scripted::reset();
        TempDir dir;
        write_file(row.file, kBrokenSituation);
        read_command_line(row.words);
        EXPECT_TRUE(startup.restore_at_start);
        EXPECT_EQ(startup.situation_letter, row.letter);
        EXPECT_EQ(world.pixel_count, 0);
    }
}

TEST(Startup, DefinitionHeader) {
    struct Row {
        const char* name;
        std::string file;
        const char* author;
        int16_t types;
        int16_t models;
        std::string output;
    };
    const std::string seed = "SEED = 1;\r\n";
    const Row rows[] = {
        {"author folded, underscores to blanks",
         seed + "AUTHOR = Ada_de_Vries;\r\nTYPE 0;\r\nENDPIXEL;\r\n", "ADA DE VRIES", 1, 3, ""},
        {"long author cut to 39",
         seed + "AUTHOR=" + std::string(45, 'N') + ";\r\nTYPE 0;\r\nENDPIXEL;\r\n",
         "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN", 1, 3, ""},
        {"empty author", seed + "AUTHOR = ;\r\nTYPE 0;\r\nENDPIXEL;\r\n", "", 1, 3, ""},
        {"AUTHOR before SEED in the file", "AUTHOR = ME;\r\n" + seed + "TYPE 0;\r\nENDPIXEL;\r\n",
         "ME", 1, 3, ""},
        {"a gap ends the count",
         seed + "AUTHOR=X;\r\nTYPE 0;\r\nTYPE 1;\r\nTYPE 3;\r\nMODEL 0;\r\nMODEL 2;\r\n", "X", 2, 4,
         ""},
        {"sections in any order",
         seed +
             "AUTHOR=X;\r\nMODEL 1;\r\nTYPE 2;\r\nMODEL 0;\r\nTYPE 1;\r\nTYPE 0;\r\nENDPIXEL;\r\n",
         "X", 3, 5, ""},
        {"TYPE 11 is not TYPE 1", seed + "AUTHOR=X;\r\nTYPE 0;\r\nTYPE 11;\r\n", "X", 1, 3, ""},
        {"exactly 250 types", many_sections(250, 0), "X", 250, 3,
         "Too many pixel types.\n250 pixels will be loaded (0 to 249).\n"},
        {"249 types", many_sections(249, 0), "X", 249, 3, ""},
        {"exactly 400 models", many_sections(1, 400), "X", 1, 403,
         "Too many object models.\n400 objects will be loaded (0 to 399).\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reset_session();
        reset_program_state();
        scripted::reset();
        TempDir dir;
        write_file("PIXELS.DEF", row.file);
        try {
            read_definition_header();
        } catch (const ProgramExit& e) {
            ADD_FAILURE() << "ended with " << e.code << ": " << scripted::output();
        }
        EXPECT_STREQ(startup.author_name, row.author);
        EXPECT_EQ(world.type_count, row.types);
        EXPECT_EQ(world.model_count, row.models);
        EXPECT_EQ(scripted::output(), row.output);
        EXPECT_EQ(reader.definition_file, nullptr);
    }
}

namespace {

const Words kNewUniverse = {"3", "pixels", "2", "objects"};

// Starts a new universe in the current directory up to the main loop; the
// title ends on a key at frame 2.
void start_new_universe() {
    write_file("PIXELS.DEF", kDefinitions);
    scripted::reset();
    scripted::set_lock_flags(kCapsLock | kScrollLock);
    reset_session();
    reset_program_state();
    scripted::key_at_frame(2, ' ');
    run_startup(kNewUniverse);
}

} // namespace

TEST(Startup, NewUniverse) {
    reset_session();
    reset_program_state();
    scripted::reset();
    TempDir dir;
    start_new_universe();
    EXPECT_FALSE(startup.restore_at_start);
    EXPECT_EQ(world.pixel_count, 3);
    EXPECT_EQ(world.objects_requested, 2);
    EXPECT_STREQ(startup.author_name, "TEST PILOT");
    // The lock states of start-up are kept for the end; the universe
    // starts with all of them off.
    EXPECT_EQ(start_keyboard_flags, kCapsLock | kScrollLock);
    EXPECT_EQ(keyboard_flags(), 0);
    EXPECT_TRUE(graphics_mode_on);
    EXPECT_GE(scripted::frames_presented(), 2); // the title ran
    EXPECT_FALSE(key_ready());                  // its key was discarded
    EXPECT_EQ(world.viewer.z, -20000.0);
    EXPECT_EQ(scripted::output().rfind("\nLoading pixel types...\nPercentage completed: 0 \r"
                                       "\n\nLoading objects...\n",
                                       0),
              0u);
}

TEST(Startup, RestoresTheSituationOfTheCommandLine) {
    reset_session();
    reset_program_state();
    scripted::reset();
    TempDir dir;
    start_new_universe();
    world.viewer.z = 1234.5;
    set_keyboard_flags(kScrollLock);
    ASSERT_TRUE(save_situation('B'));
    ASSERT_TRUE(testing_support::file_exists("QUORVELT.BIT"));
    write_file("QUORVELT.SIT", testing_support::read_file("QUORVELT.BIT"));

    struct Row {
        const char* name;
        Words words;
        char letter;
        bool title;
    };
    const Row rows[] = {
        {"one letter: no title", {"B"}, 'B', false},
        {"lower-case letter finds the upper-case file", {"b"}, 'b', false},
        {"no words: title, then S", {}, 'S', true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        scripted::reset();
        reset_session();
        reset_program_state();
        scripted::key_at_frame(2, ' ');
        try {
            run_startup(row.words);
        } catch (const ProgramExit& e) {
            ADD_FAILURE() << "ended with " << e.code << ": " << scripted::output();
            continue;
        }
        EXPECT_TRUE(startup.restore_at_start);
        EXPECT_EQ(startup.situation_letter, row.letter);
        EXPECT_EQ(scripted::frames_presented() > 0, row.title);
        EXPECT_EQ(world.viewer.z, 1234.5);
        EXPECT_EQ(world.pixel_count, 3);
        EXPECT_EQ(keyboard_flags(), kScrollLock); // the situation's lock states
    }
}

TEST(Startup, WholeProgramEndsWithEsc) {
    reset_session();
    reset_program_state();
    scripted::reset();
    TempDir dir;
    write_file("PIXELS.DEF", kDefinitions);
    scripted::reset();
    scripted::set_lock_flags(kCapsLock);
    scripted::key_at_frame(2, ' ');
    scripted::key_at_frame(8, 27);
    EXPECT_EQ(harness::run_program(kNewUniverse), 0);
    EXPECT_LT(scripted::frames_presented(), 20);
    EXPECT_EQ(scripted::inputs_pending(), 0);
    EXPECT_FALSE(graphics_mode_on);
    EXPECT_EQ(keyboard_flags(), kCapsLock); // start-up's lock states are back
}

TEST(Startup, LongOutputIsNotCut) {
    reset_session();
    reset_program_state();
    scripted::reset();
    const std::string text(3000, 'x');
    out_printf("[%s]%d\n", text.c_str(), 7);
    EXPECT_EQ(scripted::output(), "[" + text + "]7\n");
}

TEST(Startup, ASituationThatIsNotARegularFileIsNotRestored) {
    reset_session();
    reset_program_state();
    scripted::reset();
    TempDir dir;
    ASSERT_EQ(::mkdir("QUORVELT.SIT", 0755), 0);
    EXPECT_EQ(check_situation_file('S'), "the file is not a regular file (a directory)");
    EXPECT_FALSE(restore_situation('S'));
    EXPECT_EQ(check_situation_file('T'), "the file can't be opened");
}

#ifdef QUORVELT_PROGRAM_PATH

// The desktop program itself, started in the current directory with the
// environment changed as asked, standard input from /dev/null and its
// output into files; killed at the end of the test if it still runs.
namespace {

using testing_support::Environment;
using testing_support::find_in_path;

class Launched : public testing_support::LaunchedProgram {
  public:
    Launched(const Words& words, const Environment& environment)
        : LaunchedProgram(QUORVELT_PROGRAM_PATH, words, environment) {}
};

bool at_the_title(const Launched& program) {
    // The last line of start-up before the window opens.
    return program.output().find("Disposing objects, please wait. Percentage completed: 50") !=
           std::string::npos;
}

const std::string kNoDisplay =
    "no display found: set DISPLAY, or SDL_VIDEODRIVER=dummy to run without one\n";

// True when `text` has `line` as one of its lines.
bool has_line(const std::string& text, const std::string& line) {
    const size_t at = text.find(line);
    return at != std::string::npos && (at == 0 || text[at - 1] == '\n');
}

} // namespace

// With no display SDL falls back to a driver that shows nothing; the program
// says so and ends, unless that driver was asked for.
TEST(DesktopProgram, WithoutADisplayItSaysSoUnlessAskedToRunWithoutOne) {
    struct Row {
        const char* name;
        Environment environment;
        bool refused;
    };
    const Row rows[] = {
        {"no display, no driver named",
         {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}},
         true},
        {"DISPLAY names no server",
         {{"DISPLAY", ":4711"}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}},
         true},
        {"dummy asked for",
         {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", "dummy"}},
         false},
        {"offscreen asked for, in capitals",
         {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", "OFFSCREEN"}},
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        write_file("PIXELS.DEF", kDefinitions);
        Launched program(kNewUniverse, row.environment);
        if (row.refused) {
            if (!program.ended_within(60)) {
                ADD_FAILURE() << "still waiting without a display";
                continue;
            }
            EXPECT_EQ(program.exit_code(), 1);
            EXPECT_TRUE(has_line(program.errors(), kNoDisplay)) << program.errors();
            // Start-up itself ran as always.
            EXPECT_EQ(program.output().rfind("\nLoading pixel types...\n", 0), 0u);
        } else {
            // It runs up to the title and waits there for a key, as always;
            // a SIGTERM ends it.
            ASSERT_TRUE(program.wait_until(60, [&] { return at_the_title(program); }))
                << program.output() << program.errors();
            // Still there at the title (a refusal ends it with code 1 and
            // its line, which the end below would show).
            EXPECT_FALSE(program.ended_within(0)) << program.errors();
            ::kill(program.pid(), SIGTERM);
            ASSERT_TRUE(program.ended_within(10));
            EXPECT_EQ(program.exit_code(), 0);
            EXPECT_EQ(program.errors().find("no display found"), std::string::npos);
        }
    }
}

// SIGTERM and SIGINT are seen at the next look at the input; a long stretch
// without one (here start-up searching a PIXELS.DEF of 256 GB, sparse, for a
// section it does not have) must not hold them up: the program ends within
// its deadline, or at once on a second signal, with the code of a quit (a
// second signal is no death by that signal).
TEST(DesktopProgram, ASignalEndsTheProgramInsideALongStretch) {
    struct Row {
        const char* name;
        int signal;
        int count;
    };
    const Row rows[] = {
        {"SIGTERM", SIGTERM, 1},
        {"SIGINT", SIGINT, 1},
        {"a second SIGTERM", SIGTERM, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        write_file("PIXELS.DEF", kDefinitions);
        if (::truncate("PIXELS.DEF", 256LL << 30) != 0) {
            GTEST_SKIP() << "no room for a sparse file of 256 GB here";
        }
        Launched program(kNewUniverse, {{"SDL_VIDEODRIVER", "dummy"}});
        const std::string io = "/proc/" + std::to_string(program.pid()) + "/io";
        // Deep inside the search once it has read 2 GB of the file.
        ASSERT_TRUE(program.wait_until(30, [&] {
            long long read_bytes = 0;
            if (FILE* f = std::fopen(io.c_str(), "r")) {
                if (std::fscanf(f, "rchar: %lld", &read_bytes) != 1) {
                    read_bytes = 0;
                }
                std::fclose(f);
            }
            return read_bytes > (2LL << 30);
        })) << program.output();
        for (int k = 0; k < row.count; ++k) {
            // Apart, so that the two are not merged into one.
            if (k > 0) {
                ::usleep(200000);
            }
            ::kill(program.pid(), row.signal);
        }
        if (!program.ended_within(5)) {
            ADD_FAILURE() << "the signal was not seen";
            continue;
        }
        EXPECT_EQ(program.exit_code(), 0);
    }
}

// When the connection to the X server breaks (the server ends, the window is
// killed), the program ends at once, as a closed window ends it, instead of
// hanging in its exit handlers. Needs Xvfb and xdotool; only where they are
// missing is this skipped.
TEST(DesktopProgram, ALostDisplayConnectionEndsTheProgram) {
    const std::string xvfb = find_in_path("Xvfb");
    const std::string xdotool = find_in_path("xdotool");
    if (xvfb.empty() || xdotool.empty()) {
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    }
    struct Row {
        const char* name;
        bool kill_server; // else the window is killed
    };
    const Row rows[] = {
        {"the server is killed", true},
        {"the window is killed", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        write_file("PIXELS.DEF", kDefinitions);
        testing_support::XvfbServer server(xvfb);
        const std::string display = server.display();
        ASSERT_FALSE(display.empty()) << "Xvfb did not start";

        {
            Launched program(kNewUniverse, {{"DISPLAY", display}, {"SDL_VIDEODRIVER", ""}});
            ASSERT_TRUE(testing_support::wait_for_window(xdotool, display, "^QUORVELT$", 30))
                << "no window came up";
            if (row.kill_server) {
                server.kill();
            } else {
                const std::string kill_window = "DISPLAY=" + display + " timeout 30 " + xdotool +
                                                " search --onlyvisible --name '^QUORVELT$' "
                                                "windowkill >/dev/null 2>&1";
                ASSERT_EQ(std::system(kill_window.c_str()), 0);
            }
            EXPECT_TRUE(program.ended_within(5)) << "still running after the display was lost";
            if (program.ended_within(0)) {
                EXPECT_EQ(program.exit_code(), 0);
                EXPECT_TRUE(has_line(program.errors(),
                                     "QUORVELT: the connection to the display was lost\n"))
                    << program.errors();
            }
        }
    }
}

// Full screen on an X display without a window manager, where nobody
// carries out SDL's request: the window covers the whole screen (the whole
// picture in it), Alt+Enter gives the window back at its size, and the
// screen's size never reaches the settings file as the window's. Needs Xvfb
// and xdotool.
TEST(DesktopProgram, FullScreenWithoutAWindowManagerFillsTheScreen) {
    const std::string xvfb = find_in_path("Xvfb");
    const std::string xdotool = find_in_path("xdotool");
    if (xvfb.empty() || xdotool.empty()) {
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    }
    TempDir dir;
    write_file("PIXELS.DEF", kDefinitions);
    write_file("window.cfg", "[display]\nattract = 0\n");
    testing_support::XvfbServer server(xvfb);
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    const std::string on_display = "DISPLAY=" + server.display() + " timeout 30 " + xdotool;
    // The window's "WxH at X,Y", once it is that.
    const auto window_is = [&](const std::string& wanted) {
        const std::string command = on_display +
                                    " search --onlyvisible --name '^QUORVELT$' getwindowgeometry "
                                    "--shell 2>/dev/null";
        std::string got;
        for (int tries = 0; tries < 200; ++tries) {
            got.clear();
            if (FILE* pipe = ::popen(command.c_str(), "r")) {
                char line[128];
                std::map<std::string, std::string> values;
                while (std::fgets(line, sizeof line, pipe) != nullptr) {
                    const std::string text(line);
                    const size_t equals = text.find('=');
                    if (equals != std::string::npos) {
                        values[text.substr(0, equals)] =
                            text.substr(equals + 1, text.find('\n') - equals - 1);
                    }
                }
                ::pclose(pipe);
                got = values["WIDTH"] + "x" + values["HEIGHT"] + " at " + values["X"] + "," +
                      values["Y"];
            }
            if (got == wanted) {
                return true;
            }
            ::usleep(20000);
        }
        ADD_FAILURE() << "the window is " << got << ", not " << wanted;
        return false;
    };
    const std::string alt_enter =
        on_display +
        " search --name '^QUORVELT$' windowfocus --sync key alt+Return >/dev/null 2>&1";
    Launched program({"--config", "window.cfg", "--fullscreen", "3", "pixels", "2", "objects"},
                     {{"DISPLAY", server.display()}, {"SDL_VIDEODRIVER", ""}});
    ASSERT_TRUE(testing_support::wait_for_window(xdotool, server.display(), "^QUORVELT$", 30));
    EXPECT_TRUE(window_is("1024x768 at 0,0")) << program.errors();
    ASSERT_EQ(std::system(alt_enter.c_str()), 0);
    EXPECT_TRUE(window_is("960x720 at 32,24"));
    ASSERT_EQ(std::system(alt_enter.c_str()), 0);
    EXPECT_TRUE(window_is("1024x768 at 0,0"));
    ::kill(program.pid(), SIGTERM);
    ASSERT_TRUE(program.ended_within(10));
    EXPECT_EQ(program.exit_code(), 0);
    const std::string kept = testing_support::read_file("window.cfg");
    EXPECT_EQ(kept.find("1024"), std::string::npos) << kept;
    EXPECT_EQ(kept.find("768"), std::string::npos) << kept;
}

// The sample universe in a real window with nobody at the keys: after the
// settings' wait the title gives way to the attract flight (the window's
// title says so), a key at the keyboard brings the title back, and the
// program's files stay as they were. Needs Xvfb and xdotool.
TEST(DesktopProgram, TheTitleGivesWayToTheAttractFlightUntilAKey) {
    const std::string xvfb = find_in_path("Xvfb");
    const std::string xdotool = find_in_path("xdotool");
    if (xvfb.empty() || xdotool.empty()) {
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    }
    namespace fs = std::filesystem;
    TempDir dir;
    const fs::path universe = fs::path(QUORVELT_BINARY_DIR) / "universe";
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::directory_iterator(universe)) {
        const std::string name = entry.path().filename().string();
        fs::copy_file(entry.path(), name);
        files.emplace_back(name, testing_support::read_file(name));
    }
    // Two seconds: the title stands long enough between two flights to be
    // seen by a look every few hundredths of a second on a loaded machine.
    write_file("attract.cfg", "[display]\nattract = 2\n");
    testing_support::XvfbServer server(xvfb);
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    const std::string on_display = "DISPLAY=" + server.display() + " timeout 30 " + xdotool;
    const auto window_named = [&](const std::string& pattern) {
        return testing_support::wait_for_window(xdotool, server.display(), pattern, 30);
    };
    Launched program({"--config", "attract.cfg", "120", "pixels", "300", "objects"},
                     {{"DISPLAY", server.display()}, {"SDL_VIDEODRIVER", ""}});
    ASSERT_TRUE(window_named("^QUORVELT$")) << "no window came up";
    const char* kDemo = "^QUORVELT - demo flight, any key returns to the title$";
    ASSERT_TRUE(window_named(kDemo)) << program.output() << program.errors();
    const std::string key = on_display + " search --name '^QUORVELT' windowfocus --sync key space";
    ASSERT_EQ(std::system((key + " >/dev/null 2>&1").c_str()), 0);
    EXPECT_TRUE(window_named("^QUORVELT$")) << "the key did not bring the title back";
    // Nobody at the keys again: the flight comes back.
    EXPECT_TRUE(window_named(kDemo));
    ::kill(program.pid(), SIGTERM);
    ASSERT_TRUE(program.ended_within(10));
    EXPECT_EQ(program.exit_code(), 0);
    for (const auto& file : files) {
        EXPECT_EQ(testing_support::read_file(file.first), file.second) << file.first;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(files.size()) + 3) // the settings, out and err
        << "a file was written";
}
#endif
