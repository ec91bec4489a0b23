// File names that come from PIXELS.DEF or from the command line and would
// leave the current directory (or name a path at all) never open anything:
// a file planted where such a name leads is never read nor written. A name
// matched without regard to case matches only a name of the same length.
#include "app/program/main_loop.h"
#include "app/program/program.h"
#include "base/exit.h"
#include "harness/run_program.h"
#include "harness/universe.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"
#include "platform/session.h"
#include "render/view.h"
#include "support/test_support.h"
#include "world/situation.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testing_support::file_exists;
using testing_support::image_hash;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// A bright panorama: were it read, the backdrop would light up.
const std::string kBrightPanorama(420000, '\x14');

std::string definitions_with_panorama(const std::string& name) {
    return "SEED = 7;\r\nAUTHOR = Names;\r\nTYPE 0;\r\nDOCK, 0, -20, 0, 100, 100;\r\n"
           "ASSOCIATEDFILE, " +
           name + ";\r\nBOX, 0, 0, 0, 50, 10, 50;\r\nENDPIXEL;\r\n";
}

// Starts the PIXELS.DEF of the current directory, puts the viewer 300 units
// before its only pixel (close enough for its panorama) and returns the hash
// of the second frame.
std::string frame_near_the_pixel() {
    if (harness::start_new_universe(1, 1) != -1) {
        ADD_FAILURE() << "start-up ended:\n" << scripted::output();
        return "";
    }
    world.viewer.x = world.pixel_x[0];
    world.viewer.y = world.pixel_y[0];
    world.viewer.z = world.pixel_z[0] - 300;
    world.viewer.pitch = world.viewer.yaw = 0;
    mouse.look_x = mouse.look_y = 0;
    for (int i = 0; i < 2; ++i) {
        try {
            run_frame();
        } catch (const ProgramExit& e) {
            ADD_FAILURE() << "the frame ended the program with " << e.code;
            return "";
        }
    }
    return image_hash(scripted::last_image());
}

// Panorama names of ASSOCIATEDFILE: the world lives in world/ inside the
// test directory; the bright panorama is planted where the name leads. The
// frame must be the one without any panorama file at all, except for the
// plain name in the world's own directory, which shows that a panorama that
// is read does change the frame.
TEST(Names, PanoramaNamesNeverLeaveTheDirectory) {
    reset_session();
    reset_program_state();
    scripted::reset();
    struct Row {
        const char* name;    // as written in PIXELS.DEF
        const char* planted; // relative to the test directory
        bool read;           // the name is a plain one and must be read
    };
    const Row rows[] = {
        {"../x", "X.atm", false},
        {"..\\x", "world/..\\X.atm", false},
        {"sub/x", "world/SUB/X.atm", false},
        {"sub\\x", "world/SUB\\X.atm", false},
        {"x", "world/X.atm", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        fs::create_directories("world/SUB");
        fs::current_path("world");
        write_file("PIXELS.DEF", definitions_with_panorama(row.name));
        const std::string dark = frame_near_the_pixel();
        ASSERT_FALSE(HasFatalFailure());

        fs::current_path("..");
        write_file(row.planted, kBrightPanorama);
        fs::current_path("world");
        const std::string seen = frame_near_the_pixel();
        ASSERT_FALSE(HasFatalFailure());
        if (row.read) {
            EXPECT_NE(seen, dark) << "the panorama in the directory is not shown";
        } else {
            EXPECT_EQ(seen, dark) << "a file outside the directory was read";
        }
        fs::current_path("..");
    }
}

// Situation letters that make a path (from the command line, or passed to
// the situation file directly): the planted file, a good situation, is
// neither restored nor replaced, and a save under the letter writes nothing.
TEST(Names, SituationLettersNeverMakePaths) {
    reset_session();
    reset_program_state();
    scripted::reset();
    struct Row {
        const char* name;
        char letter;
        const char* planted;
        const char* said; // when the letter starts the program
    };
    const Row rows[] = {
        {"slash", '/', "QUORVELT./IT",
         "\nMissing initial parameters: read the documentation, please.\n"},
        {"dot", '.', "QUORVELT..IT",
         "\nQUORVELT..IT can't be used: a situation's letter can't be '.' (a name with \"..\" "
         "is never read).\n"},
        {"backslash", '\\', "QUORVELT.\\IT",
         "\nQUORVELT.\\IT can't be used: a situation's letter can't be '\\' (a name with "
         "\"\\\" is never read).\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        fs::create_directory("QUORVELT.");
        write_file("PIXELS.DEF", definitions_with_panorama("x"));
        ASSERT_EQ(harness::start_new_universe(3, 2), -1) << scripted::output();
        // A good situation far from here, under the path the letter makes.
        const double x = world.viewer.x;
        world.viewer.x = 123456;
        ASSERT_TRUE(save_situation('P'));
        world.viewer.x = x;
        fs::rename(situation_file_name('P'), row.planted);
        const std::string planted = read_file(row.planted);
        const std::set<std::string> before = {"PIXELS.DEF", "QUORVELT."};

        EXPECT_NE(check_situation_file(row.letter), "");
        EXPECT_FALSE(restore_situation(row.letter));
        EXPECT_EQ(world.viewer.x, x);
        EXPECT_FALSE(save_situation(row.letter));
        EXPECT_EQ(read_file(row.planted), planted);
        std::set<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(".")) {
            names.insert(entry.path().lexically_relative(".").string());
        }
        names.erase(row.planted);
        names.erase("QUORVELT./IT");
        EXPECT_EQ(names, before);

        // The same letter as the one word of the command line.
        scripted::reset();
        EXPECT_EQ(harness::run_program({std::string(1, row.letter)}), 1);
        EXPECT_EQ(scripted::output(), row.said);
    }
}

// A name that differs only in case matches; one that is longer or shorter,
// such as a backup beside a save, never does.
TEST(Names, LongerOrShorterNamesNeverMatch) {
    reset_session();
    reset_program_state();
    scripted::reset();
    struct Row {
        const char* name;
        const char* present;
        const char* asked;
        const char* resolved;
    };
    const Row rows[] = {
        {"other case matches", "quorvelt.sit", "QUORVELT.SIT", "quorvelt.sit"},
        {"a longer name", "QUORVELT.SIT.old", "QUORVELT.SIT", "QUORVELT.SIT"},
        {"a longer name in other case", "quorvelt.sit.old", "QUORVELT.SIT", "QUORVELT.SIT"},
        {"one more character", "QUORVELT.AITX", "QUORVELT.AIT", "QUORVELT.AIT"},
        {"a shorter name", "QUORVELT.SI", "QUORVELT.SIT", "QUORVELT.SIT"},
        {"one character less in other case", "stars.at", "STARS.ATM", "STARS.ATM"},
        {"the name at the end of a longer one", "OLD-STARS.ATM", "STARS.ATM", "STARS.ATM"},
        {"a name without its extension", "TEXT-001", "TEXT-001.FIX", "TEXT-001.FIX"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        write_file(row.present, "x");
        EXPECT_EQ(resolve_dos_name(row.asked), row.resolved);
    }
}

// Through the program: a backup of a situation is neither restored at start
// nor written by a save under its letter.
TEST(Names, BackupsBesideSituationsAreLeftAlone) {
    reset_session();
    reset_program_state();
    scripted::reset();
    TempDir dir;
    write_file("PIXELS.DEF", definitions_with_panorama("x"));
    ASSERT_EQ(harness::start_new_universe(3, 2), -1) << scripted::output();
    ASSERT_TRUE(save_situation('P'));
    const std::string good = read_file("QUORVELT.PIT");
    fs::rename("QUORVELT.PIT", "QUORVELT.SIT.old");
    write_file("QUORVELT.AIT.bak", good);
    write_file("quorvelt.ai", good);

    // Saving A writes QUORVELT.AIT and leaves the longer and shorter names.
    ASSERT_TRUE(save_situation('A'));
    EXPECT_TRUE(file_exists("QUORVELT.AIT"));
    EXPECT_EQ(read_file("QUORVELT.AIT.bak"), good);
    EXPECT_EQ(read_file("quorvelt.ai"), good);

    // Starting with no word: there is no QUORVELT.SIT, only its backup.
    scripted::reset();
    EXPECT_EQ(harness::run_program({}), 1);
    EXPECT_EQ(scripted::output(),
              "\nMissing initial parameters: read the documentation, please.\n");
    EXPECT_EQ(read_file("QUORVELT.SIT.old"), good);
}

} // namespace
