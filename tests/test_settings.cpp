// The settings file and flags: every setting read from its text, each bad
// line told by its number and left out while the rest still counts, the
// default file reading back as the defaults, the flags taken out of the
// command line and put over the file, and the first run's file written
// where it belongs (and an unwritable folder stopping nothing).
#include "app/program/settings_options.h"
#include "harness/scratch_dir.h"
#include "platform/keycodes.h"
#include "platform/layer_state.h"
#include "platform/session.h"
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Two Settings are compared through the values a settings file or the flags can give. Bindings
// must match in order as well as in content. Bookkeeping such as file_window, keep_file and the
// from_flag marks is not looked at, so two Settings that came from different places can still be
// the same here.
bool same(const Settings& a, const Settings& b) {
    // The sizes are compared first, so that the index in the loop below is valid in both lists.
    if (a.bindings.size() != b.bindings.size()) {
        return false;
    }
    for (size_t i = 0; i < a.bindings.size(); ++i) {
        if (a.bindings[i].usage != b.bindings[i].usage ||
            a.bindings[i].character != b.bindings[i].character ||
            a.bindings[i].scan != b.bindings[i].scan) {
            return false;
        }
    }
    return a.window_width == b.window_width && a.window_height == b.window_height &&
           a.window_x_set == b.window_x_set && a.window_x == b.window_x &&
           a.window_y_set == b.window_y_set && a.window_y == b.window_y &&
           a.fullscreen == b.fullscreen && a.file_aspect == b.file_aspect &&
           a.flag_aspect == b.flag_aspect && a.mouse_sensitivity == b.mouse_sensitivity &&
           a.swap_buttons == b.swap_buttons && a.pad_dead_zone == b.pad_dead_zone &&
           a.pad_sensitivity == b.pad_sensitivity && a.attract_seconds == b.attract_seconds;
}

TEST(Settings, DefaultFileReadsBackAsTheDefaults) {
    Settings s;
    // 1 is a width the reader would refuse, so it can only turn into 960 if the default text
    // really holds a width line.
    s.window_width = 1; // every value must come from the file or stay put
    std::vector<std::string> problems;
    read_settings_text(default_settings_text(), s, problems);
    // The message after << is only evaluated when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(problems.empty()) << problems.front();
    // A fresh Settings gives the values expected for whatever the default text leaves alone. The
    // three values below are set by hand to what the text spells out.
    Settings expected;
    expected.window_width = 960;
    expected.file_aspect = Aspect::kFourThree; // written out as aspect = 4:3
    expected.attract_seconds = 30;              // the desktop's wait, written out
    EXPECT_TRUE(same(s, expected));
}

// One text that reads without a complaint, and a check of what it left in the Settings. The
// lambdas capture nothing, so they convert to a plain function pointer, and an ASSERT inside one
// leaves only that lambda.
struct GoodRow {
    const char* name;
    const char* text;
    void (*expect)(const Settings&);
};

// Section names, setting names and words such as YES or Square are taken in any case, and a later
// line wins over an earlier one: x = 5 followed by x = centered leaves x unset. Coordinates may be
// negative, so a separate flag, not a special number, tells whether a place was given.
const GoodRow kGood[] = {
    {"window size and place", "[window]\nwidth = 1280\nheight=960\nx = 10\ny = -20\n",
     [](const Settings& s) {
         EXPECT_EQ(s.window_width, 1280);
         EXPECT_EQ(s.window_height, 960);
         EXPECT_TRUE(s.window_x_set && s.window_y_set);
         EXPECT_EQ(s.window_x, 10);
         EXPECT_EQ(s.window_y, -20);
     }},
    {"centred again", "[window]\nx = 5\nx = centered\n",
     [](const Settings& s) { EXPECT_FALSE(s.window_x_set); }},
    {"full screen and square, any case", "[Window]\nFullScreen = YES\naspect = Square\n",
     [](const Settings& s) {
         EXPECT_TRUE(s.fullscreen);
         EXPECT_EQ(s.file_aspect, Aspect::kSquare);
     }},
    {"mouse", "[mouse]\nsensitivity = 2.5 ; inline comment\nswap_buttons = on\n",
     [](const Settings& s) {
         // 2.5, like the 0.5 of the controller row, has an exact binary form, so comparing for
         // equality is sound.
         EXPECT_EQ(s.mouse_sensitivity, 2.5);
         EXPECT_TRUE(s.swap_buttons);
     }},
    {"controller", "[controller]\ndead_zone = 0\nsensitivity = 0.5\n",
     [](const Settings& s) {
         // 0 is an accepted dead zone, whereas a mouse sensitivity of 0 is refused in the bad rows
         // further down.
         EXPECT_EQ(s.pad_dead_zone, 0);
         EXPECT_EQ(s.pad_sensitivity, 0.5);
     }},
    {"attract mode off", "[display]\nattract = 0\n",
     [](const Settings& s) { EXPECT_EQ(s.attract_seconds, 0); }},
    {"attract after two minutes", "[display]\nattract = 120\n",
     [](const Settings& s) { EXPECT_EQ(s.attract_seconds, 120); }},
    {"keys: a letter, a named key, rebound", "[keys]\ndock = d\nspin = Space\nlead = D\n",
     [](const Settings& s) {
         // Three lines leave two bindings, because a key carries one command: d and D are the same
         // key, and lead takes it away from dock. Letters count up from A = 4, so D is 4 + 3 = 7.
         ASSERT_EQ(s.bindings.size(), 2u);
         EXPECT_EQ(s.bindings[0].usage, 7); // D now leads, not docks
         EXPECT_EQ(s.bindings[0].scan, kScanF2);
         EXPECT_EQ(s.bindings[1].usage, 44);
         EXPECT_EQ(s.bindings[1].scan, kScanF1);
     }},
    {"mouse look is a letter's keystroke", "[keys]\nmouse_look = F9\n",
     [](const Settings& s) {
         ASSERT_EQ(s.bindings.size(), 1u);
         // Function keys count up from F1 = 58, so F9 is 58 + 8 = 66. This command is bound
         // through a character, where dock, spin and lead go through a scan code.
         EXPECT_EQ(s.bindings[0].usage, 66);
         EXPECT_EQ(s.bindings[0].character, 'm');
     }},
};

TEST(Settings, EachSettingIsRead) {
    for (const GoodRow& row : kGood) {
        SCOPED_TRACE(row.name);
        // Fresh Settings for each row, so that a value read in one row cannot make the next one
        // pass.
        Settings s;
        std::vector<std::string> problems;
        read_settings_text(row.text, s, problems);
        EXPECT_TRUE(problems.empty()) << problems.front();
        row.expect(s);
    }
}

// The text is a std::string rather than a char pointer because one row holds a NUL byte in the
// middle, and another is put together from pieces.
struct BadRow {
    const char* name;
    std::string text;
    std::string problem; // the one problem told, its start
};

TEST(Settings, BadLinesAreToldByNumberAndLeftOut) {
    const BadRow rows[] = {
        {"garbage", "[window]\nheight = 800\nthis is not a setting\nx = 3\n",
         "line 3: not a setting"},
        {"width too small", "[window]\nwidth = 100\nheight = 800\n", "line 2: width must be"},
        {"width not a number", "[window]\nheight = 800\nwidth = 12abc\n", "line 3: width must be"},
        {"unknown section", "[sound]\nvolume = 3\n[window]\nheight = 800\n",
         "line 2: unknown section [sound]"},
        {"unknown setting", "[window]\nheight = 800\ncolour = red\n",
         "line 3: unknown setting 'colour'"},
        {"outside a section", "height = 5\n[window]\nheight = 800\n",
         "line 1: 'height' is outside"},
        {"unknown key", "[window]\nheight = 800\n[keys]\ndock = Hyper\n",
         "line 4: unknown key 'Hyper' for dock"},
        {"unknown command", "[keys]\nfly = F9\n[window]\nheight = 800\n",
         "line 2: unknown command 'fly'"},
        {"sensitivity zero", "[window]\nheight = 800\n[mouse]\nsensitivity = 0\n",
         "line 4: sensitivity must be"},
        {"sensitivity not finite", "[mouse]\nsensitivity = nan\n[window]\nheight = 800\n",
         "line 2: sensitivity must be"},
        {"attract wait below 0", "[display]\nattract = -5\n[window]\nheight = 800\n",
         "line 2: attract must be a whole number of seconds from 0 (never) to 3600"},
        {"section not closed", "[window]\nheight = 800\n[keys\n", "line 3: not a setting"},
        {"a very long line", "[window]\nheight = 800\nwidth = " + std::string(300, '9') + "\n",
         "line 3: longer than"},
        {"a NUL byte", std::string("[window]\nheight = 800\nx = 1\0\n", 29), "line 3: not text"},
        {"no newline at the end", "[window]\nheight = 800\nfullscreen = maybe",
         "line 3: fullscreen must be"},
    };
    for (const BadRow& row : rows) {
        SCOPED_TRACE(row.name);
        Settings s;
        std::vector<std::string> problems;
        read_settings_text(row.text, s, problems);
        ASSERT_EQ(problems.size(), 1u) << problems[0] << " / " << problems.back();
        // rfind with position 0 can only match at the very start, so this checks a prefix: the
        // rest of the wording is free to change.
        EXPECT_EQ(problems[0].rfind(row.problem, 0), 0u) << problems[0];
        // The good lines around it still count, the bad one changed nothing.
        EXPECT_EQ(s.window_height, 800);
        // 960 and the 1.0 below are the defaults. They show that a refused width or sensitivity is
        // dropped and not clamped or half read, as 12abc could have been read as 12.
        EXPECT_EQ(s.window_width, 960);
        EXPECT_TRUE(s.bindings.empty());
        EXPECT_EQ(s.mouse_sensitivity, 1.0);
    }
}

TEST(Settings, EveryBadLineIsTold) {
    Settings s;
    std::vector<std::string> problems;
    read_settings_text("junk\n[window]\nwidth = 1\nmore junk\nheight = 999\n", s, problems);
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(problems[0].rfind("line 1:", 0), 0u);
    EXPECT_EQ(problems[1].rfind("line 3:", 0), 0u);
    EXPECT_EQ(problems[2].rfind("line 4:", 0), 0u);
    EXPECT_EQ(s.window_height, 999);
}

// A command line, whether it is accepted, and what is left of it. For a refused row expect is null
// and rest is not compared, so neither may be used unless ok is true.
struct FlagRow {
    const char* name;
    std::vector<std::string> words;
    bool ok;
    std::vector<std::string> rest;
    void (*expect)(const SettingsFlags&);
};

TEST(Settings, FlagsLeaveTheOtherWordsInOrder) {
    // A value may be the next word or follow an equals sign, and the x in a size may be a capital.
    // Words that are not settings flags, --record and its value among them, stay for whoever reads
    // the command line next.
    const FlagRow rows[] = {
        {"none",
         {"A"},
         true,
         {"A"},
         [](const SettingsFlags& f) { EXPECT_FALSE(f.fullscreen || f.window_set); }},
        {"all of them",
         {"5", "--fullscreen", "pixels", "--window", "640x400", "--aspect", "square", "--config",
          "my.cfg", "--record", "x"},
         true,
         {"5", "pixels", "--record", "x"},
         [](const SettingsFlags& f) {
             EXPECT_TRUE(f.fullscreen);
             EXPECT_TRUE(f.window_set);
             EXPECT_EQ(f.window_width, 640);
             EXPECT_EQ(f.window_height, 400);
             EXPECT_EQ(f.aspect, Aspect::kSquare);
             EXPECT_EQ(f.config_file, "my.cfg");
         }},
        {"with =",
         {"--window=1024X768", "--aspect=4:3"},
         true,
         {},
         [](const SettingsFlags& f) {
             EXPECT_EQ(f.window_width, 1024);
             EXPECT_EQ(f.aspect, Aspect::kFourThree);
         }},
        {"window without size", {"--window"}, false, {}, nullptr},
        {"window too small", {"--window", "100x100"}, false, {}, nullptr},
        {"window with junk", {"--window", "640x400x"}, false, {}, nullptr},
        {"aspect unknown", {"--aspect", "wide"}, false, {}, nullptr},
        {"empty config", {"--config="}, false, {}, nullptr},
    };
    for (const FlagRow& row : rows) {
        SCOPED_TRACE(row.name);
        // take_settings_flags removes what it recognises from the list it is given, so it works on
        // a copy of the constant row.
        std::vector<std::string> words = row.words;
        SettingsFlags flags;
        std::string problem;
        // A wrong result ends the test here, because the branch below would otherwise call a null
        // expect or judge words that were never fully read.
        ASSERT_EQ(take_settings_flags(words, flags, problem), row.ok) << problem;
        if (row.ok) {
            EXPECT_EQ(words, row.rest);
            row.expect(flags);
        } else {
            EXPECT_FALSE(problem.empty());
        }
    }
}

// A size given by flag replaces the file's size in the same fields, but the aspect does not: the
// flag's goes into flag_aspect and the file's stays readable in file_aspect.
TEST(Settings, FlagsGoOverTheFile) {
    Settings s;
    std::vector<std::string> problems;
    read_settings_text("[window]\nwidth = 1280\nheight = 960\naspect = square\n", s, problems);
    SettingsFlags flags;
    flags.window_set = true;
    flags.window_width = 640;
    flags.window_height = 480;
    flags.aspect = Aspect::kFourThree;
    flags.fullscreen = true;
    apply_settings_flags(flags, s);
    EXPECT_EQ(s.window_width, 640);
    EXPECT_EQ(s.window_height, 480);
    EXPECT_TRUE(s.fullscreen);
    EXPECT_EQ(s.flag_aspect, Aspect::kFourThree);
    EXPECT_EQ(s.file_aspect, Aspect::kSquare);
}

// Runs with XDG_CONFIG_HOME (and HOME) pointed at a scratch folder.
class SettingsFile : public ::testing::Test {
  protected:
    // Both resets make the test start like a fresh process, whatever an earlier test loaded.
    void SetUp() override {
        reset_platform_layer();
        reset_session();
        // The order of the names matters: TearDown puts them back by position, XDG_CONFIG_HOME
        // from saved_[0] and HOME from saved_[1].
        for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
            const char* v = std::getenv(name);
            // getenv gives null for a variable that is not set, and a std::string may not be built
            // from null. The text is copied because the setenv calls below may change what the
            // pointer leads to.
            saved_.push_back(v != nullptr ? v : "");
        }
        // The config folder is named but not made. Some tests need the program to create it,
        // others put a file in its place or check that it never appears.
        setenv("XDG_CONFIG_HOME", (dir_.path() + "/config").c_str(), 1);
        setenv("HOME", (dir_.path() + "/home").c_str(), 1);
    }
    void TearDown() override {
        setenv("XDG_CONFIG_HOME", saved_[0].c_str(), 1);
        setenv("HOME", saved_[1].c_str(), 1);
        reset_platform_layer();
        reset_session();
    }
    // GoogleTest builds a new fixture object for each test, so every test has a scratch folder of
    // its own.
    harness::ScratchDir dir_{"settings"};
    std::vector<std::string> saved_;
};

TEST_F(SettingsFile, PathFollowsXdgThenHome) {
    EXPECT_EQ(settings_file_path(), dir_.path() + "/config/quorvelt/quorvelt.cfg");
    // A relative XDG_CONFIG_HOME is passed over as if it were not set, so this path and the one
    // after unsetenv are the same.
    setenv("XDG_CONFIG_HOME", "relative/not/used", 1);
    EXPECT_EQ(settings_file_path(), dir_.path() + "/home/.config/quorvelt/quorvelt.cfg");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(settings_file_path(), dir_.path() + "/home/.config/quorvelt/quorvelt.cfg");
}

TEST_F(SettingsFile, FirstRunWritesTheDefaultsThenReadsThem) {
    std::vector<std::string> words = {"A"};
    // -1 means the program goes on. Any other result is an exit code, such as the 2 that a
    // malformed flag gives.
    EXPECT_EQ(load_settings(words), -1);
    const std::string path = dir_.path() + "/config/quorvelt/quorvelt.cfg";
    EXPECT_EQ(harness::read_file(path), default_settings_text());
    // Nothing else is left in the folder (no temporary file).
    EXPECT_EQ(access((path + ".new-" + std::to_string(getpid())).c_str(), F_OK), -1);
    EXPECT_EQ(user_session.settings.window_width, 960);
    // The player's own file is read, and never written over.
    ASSERT_TRUE(harness::write_file(path, "[window]\nwidth = 1600\nheight = 1200\n"));
    // The resets stand for a new start of the program within this one process. Without them the
    // values of the first load could pass for values read from the file.
    reset_platform_layer();
    reset_session();
    words = {"--fullscreen"};
    EXPECT_EQ(load_settings(words), -1);
    // The flag has been taken out of the words, as the program's own arguments must not contain
    // it.
    EXPECT_TRUE(words.empty());
    EXPECT_EQ(user_session.settings.window_width, 1600);
    EXPECT_TRUE(user_session.settings.fullscreen);
    EXPECT_EQ(harness::read_file(path), "[window]\nwidth = 1600\nheight = 1200\n");
}

TEST_F(SettingsFile, UnwritableFolderOrMissingFileStopsNothing) {
    // The configuration folder's place is taken by a file: nothing can be
    // made there, not even by root.
    ASSERT_TRUE(harness::write_file(dir_.path() + "/config", "a file"));
    std::vector<std::string> words;
    EXPECT_EQ(load_settings(words), -1);
    EXPECT_EQ(user_session.settings.window_width, 960);
    words = {"--config", dir_.path() + "/none.cfg", "--window", "800x600"};
    // A named file that is not there only means defaults, and --window is still put over them: 800
    // instead of 960.
    EXPECT_EQ(load_settings(words), -1);
    EXPECT_EQ(user_session.settings.window_width, 800);
    words = {"--window", "bad"};
    // Of the problems in this test only the malformed flag stops the program. Trouble with files
    // does not.
    EXPECT_EQ(load_settings(words), 2);
}

TEST_F(SettingsFile, NamedFileIsReadAndAHugeOneIsNot) {
    const std::string named = dir_.path() + "/mine.cfg";
    ASSERT_TRUE(harness::write_file(named, "[mouse]\nsensitivity = 3\n"));
    std::vector<std::string> words = {"--config", named};
    EXPECT_EQ(load_settings(words), -1);
    EXPECT_EQ(user_session.settings.mouse_sensitivity, 3.0);
    // The usual file is not written when another one is named.
    EXPECT_EQ(access((dir_.path() + "/config").c_str(), F_OK), -1);
    reset_platform_layer();
    reset_session();
    std::string huge = "[mouse]\nsensitivity = 3\n";
    // The file comes to 24 + 2097152 bytes, about twice the 1 MiB limit. Its first lines are
    // valid, so a sensitivity of 1.0 below shows that the file was refused whole and not read up
    // to the limit.
    huge += std::string(2 << 20, '#');
    ASSERT_TRUE(harness::write_file(named, huge));
    words = {"--config", named};
    EXPECT_EQ(load_settings(words), -1);
    EXPECT_EQ(user_session.settings.mouse_sensitivity, 1.0);
}

// The window's values written back into a file in place.
struct UpdateRow {
    const char* name;
    const char* text;
    std::vector<std::pair<std::string, std::string>> values;
    const char* expected;
};

// Only the text of the value is exchanged; the setting's spelling, its separator (= or :), its
// blanks and the comment behind it stay. A setting not found goes after the last setting of the
// section: with x = 40 and width = 1000, the width line is changed and x lands right below it,
// before the blank line. The same name in another section, such as width under [mouse], is not
// touched.
const UpdateRow kUpdates[] = {
    {"comments, spacing and other sections kept",
     "# mine\n[Window]\n  WIDTH=1280 ; my monitor\n# size above\nheight : 960\n[mouse]\n"
     "width = 5\n",
     {{"width", "1600"}, {"height", "1000"}},
     "# mine\n[Window]\n  WIDTH=1600 ; my monitor\n# size above\nheight : 1000\n[mouse]\n"
     "width = 5\n"},
    {"a missing key added after the section's last setting",
     "[window]\nwidth = 960\n\n# the mouse\n[mouse]\nsensitivity = 2\n",
     {{"x", "40"}, {"width", "1000"}},
     "[window]\nwidth = 1000\nx = 40\n\n# the mouse\n[mouse]\nsensitivity = 2\n"},
    {"a section without settings gets them under its title",
     "[mouse]\nsensitivity = 2\n[window]\n# nothing yet\n",
     {{"fullscreen", "yes"}},
     "[mouse]\nsensitivity = 2\n[window]\nfullscreen = yes\n# nothing yet\n"},
    {"a missing section added at the end",
     "[mouse]\nsensitivity = 2", // no line end on the last line
     {{"width", "800"}, {"height", "600"}},
     "[mouse]\nsensitivity = 2\n\n[window]\nwidth = 800\nheight = 600\n"},
    {"an empty file", "", {{"fullscreen", "no"}}, "[window]\nfullscreen = no\n"},
    {"bad lines left alone, a bad value replaced",
     "[window\n[window]\ngarbage here\nwidth = banana\n= 3\n;width = 1\n",
     {{"width", "1024"}},
     "[window\n[window]\ngarbage here\nwidth = 1024\n= 3\n;width = 1\n"},
    {"a key given twice: both lines, as the last one counts",
     "[window]\nx = 1\n[mouse]\n[window]\nx = 2\n",
     {{"x", "centered"}},
     "[window]\nx = centered\n[mouse]\n[window]\nx = centered\n"},
    {"Windows line ends kept",
     "[window]\r\nwidth = 960\r\n",
     {{"width", "1000"}, {"y", "5"}},
     "[window]\r\nwidth = 1000\r\ny = 5\r\n"},
    {"nothing to change", "[window]\nwidth = 960 \n", {}, "[window]\nwidth = 960 \n"},
    // The reader takes a section's name as it stands between the brackets:
    // a value written into "[ window ]" or "[window\r]" would not be read.
    {"blanks inside the brackets: another section",
     "[ window ]\nwidth = 960\n",
     {{"width", "1000"}},
     "[ window ]\nwidth = 960\n\n[window]\nwidth = 1000\n"},
    // A line with a blank first, after a setting, goes on with its value
    // for the reader: it is no section, and goes with the value replaced.
    {"an indented line goes on with the setting before it",
     "[window]\nwidth = 960\n  [mouse]\nx = 1\n",
     {{"width", "1000"}, {"y", "2"}},
     "[window]\nwidth = 1000\nx = 1\ny = 2\n"},
    {"an indented line after a setting not replaced stays",
     "[window]\nheight = 700\n\f more\n",
     {{"width", "1000"}},
     "[window]\nheight = 700\n\f more\nwidth = 1000\n"},
    {"a new setting is not put before a line that would go on with it",
     "[window]\nwidth = 960\n[keys]\n  ; a note\n[window]\n\f[keys]\n",
     {{"width", "1000"}, {"x", "3"}},
     "[window]\nwidth = 1000\n[keys]\n  ; a note\n[window]\n\f[keys]\n\n[window]\nx = 3\n"},
    {"nor before one behind blank lines and comments",
     "[window]\n\n# note\n\f[keys]\n",
     {{"x", "3"}},
     "[window]\n\n# note\n\f[keys]\n\n[window]\nx = 3\n"},
    {"a carriage return inside the brackets: another section",
     "[window\r]\nwidth = 960\n",
     {{"width", "1000"}},
     "[window\r]\nwidth = 960\n\n[window]\nwidth = 1000\n"},
};

TEST(SettingsKeep, ValuesAreSetInPlace) {
    for (const UpdateRow& row : kUpdates) {
        SCOPED_TRACE(row.name);
        const std::string out = set_settings_values(row.text, "window", row.values);
        EXPECT_EQ(out, row.expected);
        // What is written reads back as the values set.
        Settings s;
        // The problems are collected but not checked, since some rows contain bad lines on
        // purpose.
        std::vector<std::string> problems;
        // Comparing text alone would not notice a line that looks right but that the reader takes
        // as part of the value before it or as belonging to another section.
        read_settings_text(out, s, problems);
        for (const auto& v : row.values) {
            if (v.first == "width") {
                EXPECT_EQ(std::to_string(s.window_width), v.second);
            }
        }
    }
}

TEST(SettingsKeep, TheWholeWindowWhenAnyValueChangedNotSetByFlags) {
    Settings s; // the file said the defaults: 960 x 720, centred, windowed
    // A window equal to file_window gives an empty list, which is how a caller knows there is
    // nothing to write.
    WindowPlace now = s.file_window;
    EXPECT_TRUE(changed_window_values(s, now).empty());
    now.width = 100; // smaller than the file takes back
    now.height = 99999;
    now.y_set = true;
    now.y = -20;
    now.fullscreen = true;
    using Values = std::vector<std::pair<std::string, std::string>>;
    // Sizes are brought into the range the reader accepts before they are written: 100 becomes 320
    // and 99999 becomes 16384. Otherwise the next start would refuse the program's own lines. The
    // parentheses around Values are needed because the preprocessor would split the braces at
    // their commas.
    EXPECT_EQ(changed_window_values(s, now), (Values{{"width", "320"},
                                                     {"height", "16384"},
                                                     {"x", "centered"},
                                                     {"y", "-20"},
                                                     {"fullscreen", "yes"}}));
    s.size_from_flag = true;
    s.fullscreen_from_flag = true;
    // A size or full screen that came from a flag was meant for one run, so those values are left
    // out even though they differ from the file's.
    EXPECT_EQ(changed_window_values(s, now), (Values{{"x", "centered"}, {"y", "-20"}}));
    // A window placed by the file and back in the middle.
    s.file_window.x_set = true;
    s.file_window.x = 7;
    now.y_set = false;
    // x changed from 7 to centred. y matches the file again but is written along with it, and the
    // -20 still in now.y is ignored because y_set is false. The flag marks set above still hold
    // back the size and full screen.
    EXPECT_EQ(changed_window_values(s, now), (Values{{"x", "centered"}, {"y", "centered"}}));
    // One value changed: the whole window is written, so that the file
    // holds one window's values whoever ends last.
    Settings fresh;
    WindowPlace taller = fresh.file_window;
    taller.height = 540;
    EXPECT_EQ(changed_window_values(fresh, taller), (Values{{"width", "960"},
                                                            {"height", "540"},
                                                            {"x", "centered"},
                                                            {"y", "centered"},
                                                            {"fullscreen", "no"}}));
}

TEST_F(SettingsFile, WindowIsKeptInTheFileItCameFrom) {
    const std::string path = dir_.path() + "/config/quorvelt/quorvelt.cfg";
    std::vector<std::string> words;
    ASSERT_EQ(load_settings(words), -1); // the first run writes the defaults
    ASSERT_EQ(user_session.settings.keep_file, path);
    WindowPlace now = window_place_of(user_session.settings);
    // False here is no failure: it also means that nothing had to be written.
    EXPECT_FALSE(keep_window_settings(user_session.settings, now)); // unchanged: not written
    now.width = 1280;
    now.fullscreen = true;
    ASSERT_TRUE(keep_window_settings(user_session.settings, now));
    std::string expected = default_settings_text();
    // 11 and 15 are the lengths of the old texts, "width = 960" and "fullscreen = no". Height, x
    // and y are written as well, but with the values that already stand there, so the rest of the
    // default file must stay the same byte for byte.
    expected.replace(expected.find("width = 960"), 11, "width = 1280");
    expected.replace(expected.find("fullscreen = no"), 15, "fullscreen = yes");
    EXPECT_EQ(harness::read_file(path), expected);
    // The next run starts as the last one ended.
    reset_platform_layer();
    reset_session();
    ASSERT_EQ(load_settings(words), -1);
    EXPECT_EQ(user_session.settings.window_width, 1280);
    EXPECT_TRUE(user_session.settings.fullscreen);
    // A named file is kept too; --window leaves the size to the file.
    const std::string named = dir_.path() + "/mine.cfg";
    ASSERT_TRUE(harness::write_file(named, "# mine\n[window]\nwidth = 1000\n"));
    reset_platform_layer();
    reset_session();
    words = {"--config", named, "--window", "640x480"};
    ASSERT_EQ(load_settings(words), -1);
    now = window_place_of(user_session.settings);
    // The width differs from the 640 of the flag, yet the file keeps its 1000 and gets no height
    // line: --window takes the size out of the write-back even if the window is resized later.
    // Only x, y and fullscreen are added.
    now.width = 700;
    now.x_set = true;
    now.x = 12;
    ASSERT_TRUE(keep_window_settings(user_session.settings, now));
    EXPECT_EQ(harness::read_file(named),
              "# mine\n[window]\nwidth = 1000\nx = 12\ny = centered\nfullscreen = no\n");
}

TEST_F(SettingsFile, KeepingSkipsAFileThatCannotBeWritten) {
    // No folder can be made where a file stands: no settings file, nothing
    // kept, nothing stopped.
    ASSERT_TRUE(harness::write_file(dir_.path() + "/config", "a file"));
    std::vector<std::string> words;
    ASSERT_EQ(load_settings(words), -1);
    WindowPlace now = window_place_of(user_session.settings);
    // The window has to differ from the one loaded, or false would come back merely because
    // nothing changed. The two cases below use this same changed window.
    now.width = 1280;
    EXPECT_FALSE(keep_window_settings(user_session.settings, now));
    // A file that went away while the program ran is not made again.
    const std::string named = dir_.path() + "/gone.cfg";
    ASSERT_TRUE(harness::write_file(named, "[window]\n"));
    reset_platform_layer();
    reset_session();
    words = {"--config", named};
    ASSERT_EQ(load_settings(words), -1);
    ASSERT_EQ(unlink(named.c_str()), 0);
    EXPECT_FALSE(keep_window_settings(user_session.settings, now));
    EXPECT_EQ(access(named.c_str(), F_OK), -1);
    // A folder the program may not write in (root may write anywhere).
    if (geteuid() != 0) {
        const std::string folder = dir_.path() + "/locked";
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        ASSERT_TRUE(harness::write_file(folder + "/q.cfg", "[window]\n"));
        // Only the folder is locked, while the file in it stays writable. The write must still
        // fail, because it needs to create its temporary in the folder and rename it over the
        // file.
        ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
        reset_platform_layer();
        reset_session();
        words = {"--config", folder + "/q.cfg"};
        ASSERT_EQ(load_settings(words), -1);
        EXPECT_FALSE(keep_window_settings(user_session.settings, now));
        EXPECT_EQ(harness::read_file(folder + "/q.cfg"), "[window]\n");
        // Files can only be deleted from a folder that is writable, so the permission is given
        // back for the clean-up.
        chmod(folder.c_str(), 0755);
    }
}

// Only a regular file of at most 1 MiB is read: anything else is refused at
// once with its kind named (a named pipe is never opened so as to wait),
// the defaults are used, and nothing is written back into it.
TEST_F(SettingsFile, WhatIsNotASettingsFileIsRefusedAtOnce) {
    // make puts something of the given kind at the path, and said is the part of the warning that
    // names this kind.
    struct Row {
        const char* name;
        void (*make)(const std::string& path);
        const char* said;
    };
    const Row rows[] = {
        {"a named pipe", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
         "a named pipe, not read"},
        {"a link to /dev/zero",
         [](const std::string& p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); },
         "a character device, not read"},
        {"a directory", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); },
         "a directory, not read"},
        {"a huge file",
         [](const std::string& p) {
             ASSERT_TRUE(harness::write_file(p, "[window]\n"));
             // truncate makes the file 1 GiB long without writing the data, so the size check can
             // be tried at little cost in time or disk space.
             ASSERT_EQ(truncate(p.c_str(), off_t{1} << 30), 0);
         },
         "larger than 1 MiB, not read"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reset_platform_layer();
        reset_session();
        const std::string path = dir_.path() + "/special.cfg";
        row.make(path);
        std::vector<std::string> words = {"--config", path};
        testing::internal::CaptureStderr();
        // If the kind were not checked first, opening the pipe could wait for a writer for ever
        // and reading /dev/zero would never reach an end, so a fault here shows up as a test that
        // hangs.
        EXPECT_EQ(load_settings(words), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "QUORVELT: settings file " + path + ": " + row.said + ", defaults used\n");
        // An empty keep_file stands for no file to write the window back into.
        EXPECT_EQ(user_session.settings.keep_file, "");
        // The next row uses the same path, and its mkfifo, symlink or mkdir would fail if
        // something were still there. rm -rf copes with each kind, the directory included, and for
        // the link it removes the link and not the device.
        ASSERT_EQ(std::system(("rm -rf '" + path + "'").c_str()), 0);
    }
}

// The window is written back as editors save: into the file a link leads
// to (the link stays a link), with the file's own permissions.
TEST_F(SettingsFile, TheWindowGoesIntoTheFileALinkLeadsToWithItsMode) {
    struct Row {
        const char* name;
        bool through_link;
        mode_t mode;
    };
    const Row rows[] = {{"a link to a 0600 file", true, 0600},
                        {"a 0600 file", false, 0600},
                        {"a 0640 file", false, 0640}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reset_platform_layer();
        reset_session();
        const std::string real = dir_.path() + "/real.cfg";
        const std::string link = dir_.path() + "/link.cfg";
        // Files of the row before are cleared away. In the first row there are none, and the
        // failure of unlink is ignored.
        unlink(real.c_str());
        unlink(link.c_str());
        ASSERT_TRUE(harness::write_file(real, "[window]\nwidth = 1000\n"));
        // The mode is set explicitly, as the one a new file gets depends on the umask of whoever
        // runs the tests.
        ASSERT_EQ(chmod(real.c_str(), row.mode), 0);
        if (row.through_link) {
            // A relative target is looked up from the folder of the link, not from the working
            // directory, so the program has to resolve it the same way.
            ASSERT_EQ(symlink("real.cfg", link.c_str()), 0);
        }
        std::vector<std::string> words = {"--config", row.through_link ? link : real};
        ASSERT_EQ(load_settings(words), -1);
        WindowPlace now = window_place_of(user_session.settings);
        now.width = 1200;
        ASSERT_TRUE(keep_window_settings(user_session.settings, now));
        EXPECT_EQ(harness::read_file(real), "[window]\nwidth = 1200\nheight = 720\nx = "
                                            "centered\ny = centered\nfullscreen = no\n");
        struct stat st;
        ASSERT_EQ(stat(real.c_str(), &st), 0);
        // The mask drops the bits that tell the kind of file. A file put in place by renaming a
        // new one over it has the new one's mode, so the old mode must be carried over.
        EXPECT_EQ(st.st_mode & 07777, row.mode);
        if (row.through_link) {
            // lstat looks at the link itself, where stat would follow it. Renaming a temporary
            // over the link's own path would have left a plain file here.
            ASSERT_EQ(lstat(link.c_str(), &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
        }
    }
}

// A file given to --config that is not a settings file (a diary, the
// definitions) is read for what it holds, but never written into.
TEST_F(SettingsFile, OnlyASettingsFileGetsTheWindowWrittenBack) {
    struct Row {
        const char* name;
        const char* file;
        const char* text;
        bool written;
        const char* said; // the last line on standard error, after the path
    };
    // The definitions are refused by their name, although their text would read as settings. The
    // typo row is the opposite case: a line is faulty, but a section with a setting in it is
    // enough for a settings file, so the window is written.
    const Row rows[] = {
        {"a diary", "diary.txt", "Dear diary,\nit rained all day.\n", false,
         " does not read as a settings file; the window's size and place are not written back "
         "into it\n"},
        {"settings outside a section", "loose.cfg", "width = 1000\n", false,
         " does not read as a settings file; the window's size and place are not written back "
         "into it\n"},
        {"the definitions", "PIXELS.DEF", "[window]\nwidth = 1000\n", false,
         " is a file the program reads; the window's size and place are not written back into "
         "it\n"},
        {"a settings file with a typo", "typo.cfg", "[window]\nwidht = 1000\n", true,
         ": line 2: unknown setting 'widht' in [window], ignored\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reset_platform_layer();
        reset_session();
        const std::string path = dir_.path() + "/" + row.file;
        ASSERT_TRUE(harness::write_file(path, row.text));
        std::vector<std::string> words = {"--config", path};
        testing::internal::CaptureStderr();
        ASSERT_EQ(load_settings(words), -1);
        const std::string said = testing::internal::GetCapturedStderr();
        const std::string last = path + row.said;
        // Only the end is compared, since warnings about single lines may come before it. The size
        // check goes first because the subtraction is unsigned: with a shorter text it would wrap
        // round and compare would throw.
        EXPECT_TRUE(said.size() >= last.size() &&
                    said.compare(said.size() - last.size(), last.size(), last) == 0)
            << said;
        WindowPlace now = window_place_of(user_session.settings);
        // 1234 is neither the default 960 nor the 1000 in the rows, so a false below can only mean
        // that the file was refused.
        now.width = 1234;
        EXPECT_EQ(keep_window_settings(user_session.settings, now), row.written);
        EXPECT_EQ(harness::read_file(path) != row.text, row.written);
    }
}

// The file's control bytes (ESC, BEL) never reach the terminal as they are.
TEST_F(SettingsFile, ControlBytesInWarningsAreShownEscaped) {
    const std::string path = dir_.path() + "/bells.cfg";
    // The hex escape for ESC ends at the bracket, which is no hex digit. In the expected text both
    // control bytes appear as a backslash, x and two capital hex digits, while the printable [31m
    // after ESC stays as it is.
    ASSERT_TRUE(harness::write_file(path, "[mouse]\nbe\aep\x1b[31m = 1\n"));
    std::vector<std::string> words = {"--config", path};
    testing::internal::CaptureStderr();
    ASSERT_EQ(load_settings(words), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "QUORVELT: " + path +
                  ": line 2: unknown setting 'be\\x07ep\\x1B[31m' in [mouse], ignored\n");
}

// Temporaries of writes killed before their rename go at start-up; one of
// a process that still runs stays.
TEST_F(SettingsFile, StaleTemporariesOfProcessesThatAreGoneAreRemoved) {
    const std::string path = dir_.path() + "/config/quorvelt/quorvelt.cfg";
    // The folders above the file do not exist yet at this point, so a true result also shows that
    // write_settings_file makes them.
    ASSERT_TRUE(write_settings_file(path, default_settings_text()));
    // A child that ends at once provides a process number that was real and is now free.
    const pid_t child = fork();
    if (child == 0) {
        // _exit skips the exit handlers and does not flush the output buffers copied from the
        // parent, which would print their contents twice.
        _exit(0);
    }
    ASSERT_GT(child, 0);
    // The child must be waited for: until then it remains as a zombie, and its number still counts
    // as a process.
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const std::string dead = path + ".new-" + std::to_string(child);
    // The parent of the test process is a process other than this one that can be expected to run
    // throughout the test.
    const std::string alive = path + ".new-" + std::to_string(getppid());
    // What follows .new- is not a number here, so the name cannot be tied to a process and the
    // file must be left alone.
    const std::string other = path + ".new-old";
    for (const std::string& name : {dead, alive, other}) {
        ASSERT_TRUE(harness::write_file(name, "half"));
    }
    std::vector<std::string> words;
    ASSERT_EQ(load_settings(words), -1);
    EXPECT_EQ(access(dead.c_str(), F_OK), -1) << "the dead process's";
    EXPECT_EQ(access(alive.c_str(), F_OK), 0) << "a running process's";
    EXPECT_EQ(access(other.c_str(), F_OK), 0) << "not a temporary of this program";
}

// The write-back reads the file under the folder's lock: what another
// instance wrote while it held the lock is kept (its mouse setting), and
// this one's window written over its window.
TEST_F(SettingsFile, TheWriteBackReadsTheFileUnderTheLock) {
    const std::string path = dir_.path() + "/locked.cfg";
    ASSERT_TRUE(harness::write_file(path, "[window]\nwidth = 1000\nheight = 700\n"));
    std::vector<std::string> words = {"--config", path};
    ASSERT_EQ(load_settings(words), -1);
    const int folder = open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    // The lock is taken before the thread starts, so the write-back cannot get in first. flock
    // belongs to the opened folder and not to the process, so keep_window_settings, opening the
    // folder for itself, has to wait although it runs in the same program.
    ASSERT_EQ(flock(folder, LOCK_EX), 0);
    std::thread other([&] {
        // The other instance's write, done while it holds the lock.
        usleep(100000);
        harness::write_file(path,
                            "[window]\nwidth = 1000\nheight = 900\n\n[mouse]\nsensitivity = 2\n");
        flock(folder, LOCK_UN);
    });
    WindowPlace now = window_place_of(user_session.settings);
    now.width = 1280;
    const bool kept = keep_window_settings(user_session.settings, now);
    // The thread still uses the folder's descriptor to unlock, so it has to end before the
    // descriptor is closed.
    other.join();
    close(folder);
    EXPECT_TRUE(kept);
    // The height is 700, from the window this run loaded, and not the 900 written meanwhile. The
    // sensitivity of 2 can only come from reading the file after the lock was released.
    EXPECT_EQ(harness::read_file(path), "[window]\nwidth = 1280\nheight = 700\nx = centered\ny = "
                                        "centered\nfullscreen = no\n\n[mouse]\nsensitivity = 2\n");
}

// The numbers are USB keyboard usages: A to Z run from 4 to 29, the digits from 1 = 30 to 9 = 38
// with 0 after them at 39, and F1 starts at 58, so F11 is 68. Names are taken in any case. -1
// means that the name cannot be bound, which covers real keys such as F10 and F12 as well as
// unknown or empty names.
TEST(SettingsKeys, KeyNames) {
    struct Row {
        const char* name;
        int usage;
    };
    const Row rows[] = {{"a", 4},    {"Z", 29},      {"1", 30},  {"0", 39},   {"F1", 58},
                        {"f11", 68}, {"PageUp", 75}, {"up", 82}, {"F10", -1}, {"F12", -1},
                        {"", -1},    {"AB", -1},     {"Esc", -1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(key_usage_from_name(row.name), row.usage);
    }
}

} // namespace
