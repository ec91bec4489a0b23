// The installed program's universe of the user's own: which folder is
// flown, what is copied into it from the installed sample, and what is
// never touched.
#include "app/program/user_universe.h"
#include "harness/universe.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <map>

using testing_support::file_exists;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

using Files = std::map<std::string, std::string>;

// The sample's files are from an older day than `kUserTime`, a day after.
constexpr time_t kSampleTime = 1577872800; // 2020-01-01 10:00 UTC
constexpr time_t kUserOlder = kSampleTime - 86400;
constexpr time_t kUserNewer = kSampleTime + 86400;

std::string cwd() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
}

void put(const std::string& path, const std::string& text, time_t when) {
    ASSERT_TRUE(write_file(path, text)) << path;
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

time_t mtime(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

// <scratch>/usr/bin/quorvelt, with the sample at <scratch>/usr/share/quorvelt
// (the file of the program itself need not be there to be looked from).
struct Layout {
    std::string root;
    std::string own_file() const {
        return root + "/usr/bin/quorvelt";
    }
    std::string sample() const {
        return root + "/usr/share/quorvelt";
    }
};

void make_layout(const Layout& at, bool installed) {
    ASSERT_EQ(mkdir((at.root + "/usr").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((at.root + "/usr/bin").c_str(), 0755), 0);
    if (!installed) {
        return;
    }
    ASSERT_EQ(mkdir((at.root + "/usr/share").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(at.sample().c_str(), 0755), 0);
    put(at.sample() + "/PIXELS.DEF", "world 1", kSampleTime);
    put(at.sample() + "/STARS.atm", "stars 1", kSampleTime);
    put(at.sample() + "/ATTRACT.QRF", "flight 1", kSampleTime);
    // Not a world file: a save a tool left in the built universe.
    put(at.sample() + "/QUORVELT.DIT", "tool save", kSampleTime);
}

struct UserFile {
    std::string name;
    std::string text;
    time_t when;
};

struct Case {
    const char* name;
    bool installed;
    Files here;                  // in the folder the program starts in
    std::string xdg;             // "data": <scratch>/data; "file": a regular file; "": unset
    bool home;                   // HOME is <scratch>/home
    std::string named;           // --universe, relative to the start folder
    std::vector<UserFile> user;  // already in the folder to be flown
    // Expected:
    std::string flown;           // relative to the scratch; "" = stays at the start
    bool implicit;
    Files after;                 // in the flown folder (or the user's folder when not flown)
    std::vector<std::string> absent;
    std::string problem;         // a part of the problem; "" = none
    std::string note;            // a part of one note; "" = no notes
};

const Files kSampleWorld = {
    {"PIXELS.DEF", "world 1"}, {"STARS.atm", "stars 1"}, {"ATTRACT.QRF", "flight 1"}};

} // namespace

TEST(UserUniverse, ChoosesAndFillsTheFolder) {
    // name, installed, here, xdg, home, named, user;
    // flown, implicit, after, absent, problem, note
    const std::vector<Case> cases = {
        {"a folder with PIXELS.DEF is flown as it is", true, {{"PIXELS.DEF", "mine"}}, "data",
         true, "", {}, "", false, {}, {}, "", ""},
        {"so is one with pixels.def in small letters", true, {{"pixels.def", "mine"}}, "data",
         true, "", {}, "", false, {}, {}, "", ""},
        {"an empty folder, not installed: the folder as it is", false, {}, "data", true, "", {},
         "", false, {}, {}, "", ""},
        {"an empty folder, installed: the user's folder made from the sample", true, {}, "data",
         true, "", {}, "data/quorvelt", true, kSampleWorld, {"QUORVELT.DIT"}, "", ""},
        {"without XDG_DATA_HOME: under HOME", true, {}, "", true, "", {},
         "home/.local/share/quorvelt", true, kSampleWorld, {}, "", ""},
        {"older world files that differ are refreshed, saves and notes never", true, {}, "data",
         true, "",
         {{"PIXELS.DEF", "world 0", kUserOlder}, {"STARS.atm", "stars 0", kUserOlder},
          {"QUORVELT.SIT", "my save", kUserOlder}, {"QUORVELT.NOT", "my notes", kUserOlder},
          {"SNAP0001.BMP", "my snapshot", kUserOlder}},
         "data/quorvelt", true,
         {{"PIXELS.DEF", "world 1"}, {"STARS.atm", "stars 1"}, {"ATTRACT.QRF", "flight 1"},
          {"QUORVELT.SIT", "my save"}, {"QUORVELT.NOT", "my notes"},
          {"SNAP0001.BMP", "my snapshot"}, {"PIXELS.DEF.old", "world 0"},
          {"STARS.atm.old", "stars 0"}},
         {}, "", "PIXELS.DEF in "},
        {"a world file edited after the sample came is kept", true, {}, "data", true, "",
         {{"PIXELS.DEF", "my edit", kUserNewer}}, "data/quorvelt", true,
         {{"PIXELS.DEF", "my edit"}, {"STARS.atm", "stars 1"}, {"ATTRACT.QRF", "flight 1"}}, {},
         "", ""},
        {"the user's folder can't be made: the reason, and the folder as it is", true, {}, "file",
         true, "", {}, "", false, {}, {}, "Not a directory", ""},
        {"neither XDG_DATA_HOME nor HOME: the reason", true, {}, "", false, "", {}, "", false, {},
         {}, "neither XDG_DATA_HOME nor HOME", ""},
        {"--universe: a new folder made and filled from the sample", true,
         {{"PIXELS.DEF", "here"}}, "data", true, "start/mine", {}, "start/mine", false,
         kSampleWorld, {"QUORVELT.DIT"}, "", ""},
        {"--universe: its own world files are never replaced", true, {}, "data", true,
         "start/mine", {{"PIXELS.DEF", "own", kUserOlder}}, "start/mine", false,
         {{"PIXELS.DEF", "own"}, {"STARS.atm", "stars 1"}, {"ATTRACT.QRF", "flight 1"}}, {}, "",
         ""},
        {"--universe in the build tree: only entered", false, {}, "data", true, "start/mine",
         {{"PIXELS.DEF", "own", kUserOlder}}, "start/mine", false, {{"PIXELS.DEF", "own"}},
         {"STARS.atm", "ATTRACT.QRF"}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir scratch("user-universe");
        const Layout layout{scratch.path()};
        make_layout(layout, c.installed);
        const std::string start = scratch.path() + "/start";
        ASSERT_EQ(mkdir(start.c_str(), 0755), 0);
        for (const auto& [name, text] : c.here) {
            put(start + "/" + name, text, kUserOlder);
        }
        UniverseRequest request;
        request.own_file = layout.own_file();
        request.sample_from_bin = "../share/quorvelt";
        request.named = c.named.empty() ? "" : c.named.substr(std::string("start/").size());
        if (c.xdg == "data") {
            request.xdg_data_home = scratch.path() + "/data";
        } else if (c.xdg == "file") {
            request.xdg_data_home = scratch.path() + "/data";
            put(request.xdg_data_home, "not a folder", kUserOlder);
        }
        if (c.home) {
            request.home = scratch.path() + "/home";
        }
        const std::string user_folder =
            !c.named.empty() ? scratch.path() + "/" + c.named
                             : user_universe_folder(request.xdg_data_home, request.home);
        if (!c.user.empty()) {
            ASSERT_EQ(system(("mkdir -p '" + user_folder + "'").c_str()), 0);
            for (const UserFile& f : c.user) {
                put(user_folder + "/" + f.name, f.text, f.when);
            }
        }
        ASSERT_EQ(chdir(start.c_str()), 0);

        const UniverseChoice choice = choose_universe(request);

        const std::string flown = c.flown.empty() ? "" : scratch.path() + "/" + c.flown;
        EXPECT_EQ(choice.folder, flown);
        EXPECT_EQ(cwd(), flown.empty() ? start : flown);
        EXPECT_EQ(choice.implicit, c.implicit);
        if (c.problem.empty()) {
            EXPECT_EQ(choice.problem, "");
        } else {
            EXPECT_NE(choice.problem.find(c.problem), std::string::npos) << choice.problem;
        }
        if (c.note.empty()) {
            EXPECT_TRUE(choice.notes.empty()) << choice.notes[0];
        } else {
            ASSERT_EQ(choice.notes.size(), 2u); // PIXELS.DEF and STARS.atm refreshed
            EXPECT_NE(choice.notes[0].find(c.note), std::string::npos) << choice.notes[0];
        }
        // The start folder is as it was.
        for (const auto& [name, text] : c.here) {
            EXPECT_EQ(read_file(start + "/" + name), text) << name;
        }
        if (flown.empty() && c.after.empty()) {
            EXPECT_FALSE(file_exists(user_folder + "/PIXELS.DEF")) << user_folder;
        }
        for (const auto& [name, text] : c.after) {
            EXPECT_EQ(read_file(user_folder + "/" + name), text) << name;
            // A copy takes the sample's time, as cp -p gives it.
            const auto sample = kSampleWorld.find(name);
            if (sample != kSampleWorld.end() && sample->second == text) {
                EXPECT_EQ(mtime(user_folder + "/" + name), kSampleTime) << name;
            }
        }
        for (const std::string& name : c.absent) {
            EXPECT_FALSE(file_exists(user_folder + "/" + name)) << name;
        }
        ASSERT_EQ(chdir(scratch.path().c_str()), 0);
    }
}

// A second start finds nothing to copy: the copies hold the sample's time.
TEST(UserUniverse, SecondStartCopiesNothing) {
    TempDir scratch("user-universe");
    const Layout layout{scratch.path()};
    make_layout(layout, true);
    UniverseRequest request;
    request.own_file = layout.own_file();
    request.sample_from_bin = "../share/quorvelt";
    request.xdg_data_home = scratch.path() + "/data";
    ASSERT_EQ(mkdir("start", 0755), 0);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_EQ(chdir((scratch.path() + "/start").c_str()), 0);
        const UniverseChoice choice = choose_universe(request);
        EXPECT_EQ(choice.folder, scratch.path() + "/data/quorvelt");
        EXPECT_TRUE(choice.notes.empty());
    }
    // A newer sample (a new version installed) is brought in.
    put(layout.sample() + "/PIXELS.DEF", "world 2", kUserNewer);
    ASSERT_EQ(chdir((scratch.path() + "/start").c_str()), 0);
    const UniverseChoice choice = choose_universe(request);
    ASSERT_EQ(choice.notes.size(), 1u);
    EXPECT_EQ(read_file(scratch.path() + "/data/quorvelt/PIXELS.DEF"), "world 2");
    EXPECT_EQ(read_file(scratch.path() + "/data/quorvelt/PIXELS.DEF.old"), "world 1");
    ASSERT_EQ(chdir(scratch.path().c_str()), 0);
}

TEST(UserUniverse, MenuWords) {
    TempDir scratch("user-universe");
    EXPECT_EQ(menu_words({}), (std::vector<std::string>{"120", "pixels", "300", "objects"}));
    EXPECT_EQ(menu_words({"B"}), (std::vector<std::string>{"B"}));
    ASSERT_TRUE(write_file("quorvelt.sit", "saved"));
    EXPECT_EQ(menu_words({}), (std::vector<std::string>{}));
}

TEST(UserUniverse, UniverseFlag) {
    struct FlagCase {
        std::vector<std::string> words;
        bool ok;
        std::string folder;
        std::vector<std::string> rest;
    };
    const std::vector<FlagCase> cases = {
        {{"120", "pixels"}, true, "", {"120", "pixels"}},
        {{"--universe", "w", "--live", "s"}, true, "w", {"--live", "s"}},
        {{"--record", "F.QRF", "--universe=w", "B"}, true, "w", {"--record", "F.QRF", "B"}},
        {{"--", "--universe", "w"}, true, "", {"--", "--universe", "w"}},
        {{"--universe"}, false, "", {}},
        {{"--universe="}, false, "", {}},
        {{"--universe", "a", "--universe", "b"}, false, "", {}},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        std::vector<std::string> words = c.words;
        std::string folder;
        std::string problem;
        EXPECT_EQ(take_universe_flag(words, folder, problem), c.ok) << problem;
        if (c.ok) {
            EXPECT_EQ(folder, c.folder);
            EXPECT_EQ(words, c.rest);
        } else {
            EXPECT_NE(problem.find("--universe"), std::string::npos);
        }
    }
}

#ifdef QUORVELT_PROGRAM_PATH

namespace {

// The built program copied into <scratch>/usr/bin with the built sample
// universe at the installed place: an installed program, as cmake --install
// lays it out.
std::string install_program(const std::string& root) {
    const std::string bin = root + "/usr/bin";
    const std::string share = bin + "/" + QUORVELT_SAMPLE_FROM_BIN;
    const std::string command = "mkdir -p '" + bin + "' '" + share + "' && cp '" +
                                QUORVELT_PROGRAM_PATH + "' '" + bin + "/quorvelt' && cp '" +
                                harness::sample_universe_dir() + "'/PIXELS.DEF '" +
                                harness::sample_universe_dir() + "'/*.atm '" +
                                harness::sample_universe_dir() + "'/ATTRACT.QRF '" + share + "'";
    EXPECT_EQ(system(command.c_str()), 0) << command;
    return bin + "/quorvelt";
}

} // namespace

// The programs run for real from an empty folder: only the installed one
// goes to the user's folder, and without a user's folder it says what the
// program always said.
TEST(UserUniverse, BuiltPrograms) {
    struct ProgramCase {
        const char* name;
        bool installed;
        bool xdg_is_file;
        int exit_code;
        std::string output;  // a part of standard output
        std::string errors;  // a part of standard error ("" = empty)
        bool folder_made;
    };
    const std::vector<ProgramCase> cases = {
        {"the build tree's program", false, false, 1, "Can't find PIXELS.DEF", "", false},
        {"an installed program whose folder can't be made", true, true, 1,
         "Can't find PIXELS.DEF", "can't make the universe folder", false},
        {"an installed program replays the attract flight in the user's folder", true, false, 0,
         "", "quorvelt: flying the universe in ", true},
    };
    for (const ProgramCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir scratch("user-universe");
        const std::string program =
            c.installed ? install_program(scratch.path()) : QUORVELT_PROGRAM_PATH;
        const std::string data = scratch.path() + "/data";
        if (c.xdg_is_file) {
            ASSERT_TRUE(write_file(data, "not a folder"));
        }
        ASSERT_EQ(mkdir("empty", 0755), 0);
        ASSERT_EQ(chdir("empty"), 0);
        const std::string flight = harness::sample_universe_dir() + "/ATTRACT.QRF";
        // The words of a new universe: without a PIXELS.DEF, start-up says
        // so before anything else.
        const std::vector<std::string> words =
            c.exit_code == 0 ? std::vector<std::string>{"--play", flight, "--fast"}
                             : std::vector<std::string>{"120", "pixels", "300", "objects"};
        {
            testing_support::LaunchedProgram run(program, words,
                                                 {{"XDG_DATA_HOME", data},
                                                  {"SDL_VIDEODRIVER", "dummy"}});
            ASSERT_TRUE(run.ended_within(120));
            EXPECT_EQ(run.exit_code(), c.exit_code) << run.output() << run.errors();
            EXPECT_NE(run.output().find(c.output), std::string::npos) << run.output();
            if (c.errors.empty()) {
                EXPECT_EQ(run.errors(), "");
            } else {
                EXPECT_NE(run.errors().find(c.errors), std::string::npos) << run.errors();
            }
        }
        EXPECT_EQ(file_exists(data + "/quorvelt/PIXELS.DEF"), c.folder_made);
        // The empty folder stays as it was but for the launcher's files.
        EXPECT_FALSE(file_exists("PIXELS.DEF"));
        ASSERT_EQ(chdir(scratch.path().c_str()), 0);
    }
}

#endif
