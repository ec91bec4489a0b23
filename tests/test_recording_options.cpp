// The flags of recording, replaying and flying with a ghost.
#include "recording_test_support.h"

using namespace recording_tests;

// ---------------------------------------------------------------------------
// The flags
// ---------------------------------------------------------------------------

TEST(Options, TheFlagsComeBeforeTheWordsOfTheProgram) {
    using A = Options::Action;
    // One command line and what parse_options must make of it. Rows that expect kError or kHelp
    // are compared by action and error only, so their other columns are mere fillers. In the flags
    // column a letter that is missing counts as much as one that is there: "f" demands fast on and
    // timedemo, keep_going and force off.
    struct Row {
        const char* name;
        std::vector<std::string> args;
        A action;
        std::string recording;
        std::vector<std::string> words;
        const char* flags; // f fast, t timedemo, k keep-going, F force
        int shots;
        const char* error;
    };
    // Error texts are compared whole, so rewording a message means changing its row too. Some rows
    // also pin when a rule may be judged: --fast alone is refused, yet --fast before --play is
    // accepted, so the parser can't refuse --fast until it has seen the remaining flags.
    const Row rows[] = {
        {"no flag: the words as they are",
         {"120", "pixels", "300", "objects"},
         A::kRun,
         "",
         {"120", "pixels", "300", "objects"},
         "",
         0,
         ""},
        {"a letter", {"A"}, A::kRun, "", {"A"}, "", 0, ""},
        {"no words", {}, A::kRun, "", {}, "", 0, ""},
        {"a single dash is a word", {"-"}, A::kRun, "", {"-"}, "", 0, ""},
        {"record",
         {"--record", "f.qrf", "5", "pixels", "5", "objects"},
         A::kRecord,
         "f.qrf",
         {"5", "pixels", "5", "objects"},
         "",
         0,
         ""},
        {"play with every replay flag",
         {"--play", "f.qrf", "--fast", "--timedemo", "--keep-going", "--force"},
         A::kPlay,
         "f.qrf",
         {},
         "ftkF",
         0,
         ""},
        {"flags in any order", {"--fast", "--play", "f.qrf"}, A::kPlay, "f.qrf", {}, "f", 0, ""},
        {"-- ends the flags",
         {"--record", "f.qrf", "--", "--odd"},
         A::kRecord,
         "f.qrf",
         {"--odd"},
         "",
         0,
         ""},
        {"flags after the first word are words",
         {"A", "--fast"},
         A::kRun,
         "",
         {"A", "--fast"},
         "",
         0,
         ""},
        {"shots", {"--shots", "every", "10", "d", "s"}, A::kRun, "", {"d", "s"}, "", 10, ""},
        {"help wins", {"--play", "f.qrf", "--help"}, A::kHelp, "", {}, "", 0, ""},
        {"an unknown flag", {"--fly"}, A::kError, "", {}, "", 0, "unknown flag --fly"},
        {"record without a file",
         {"--record"},
         A::kError,
         "",
         {},
         "",
         0,
         "--record needs the name of a recording file"},
        {"record and play",
         {"--record", "a", "--play", "b"},
         A::kError,
         "",
         {},
         "",
         0,
         "--play after --record: one recording at a time"},
        {"fast without play", {"--fast", "A"}, A::kError, "", {}, "", 0, "--fast goes with --play"},
        {"force while recording",
         {"--record", "a", "--force"},
         A::kError,
         "",
         {},
         "",
         0,
         "--force goes with --play"},
        {"shots without every",
         {"--shots", "10"},
         A::kError,
         "",
         {},
         "",
         0,
         "--shots needs 'every N' with N a whole number from 1 up"},
        {"ghost without a file",
         {"--ghost"},
         A::kError,
         "",
         {},
         "",
         0,
         "--ghost needs the name of a recording file"},
        {"two ghosts",
         {"--ghost", "a", "--ghost", "b"},
         A::kError,
         "",
         {},
         "",
         0,
         "--ghost after --ghost: one ghost at a time"},
        {"a ghost while recording",
         {"--record", "a", "--ghost", "b"},
         A::kError,
         "",
         {},
         "",
         0,
         "--ghost does not go with --record: a replay would show no ghost"},
        {"a ghost in a replay",
         {"--ghost", "a", "--play", "b"},
         A::kError,
         "",
         {},
         "",
         0,
         "--ghost does not go with --play: a replay draws its own frames"},
        {"shots every 0",
         {"--shots", "every", "0"},
         A::kError,
         "",
         {},
         "",
         0,
         "--shots needs 'every N' with N a whole number from 1 up"},
        {"live definitions while recording",
         {"--live", "--record", "a"},
         A::kError,
         "",
         {},
         "",
         0,
         "--live does not go with --record: a replay would not see the edits of PIXELS.DEF"},
        {"live definitions in a replay",
         {"--play", "a", "--live"},
         A::kError,
         "",
         {},
         "",
         0,
         "--live does not go with --play: a replay flies with the files it was recorded with"},
    };
    // The rows share the same checks, so a failure is told apart only by the row name in the
    // trace.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Options o = parse_options(row.args);
        EXPECT_EQ(o.action, row.action);
        // Compared for rows that succeed too: their error must be empty.
        EXPECT_EQ(o.error, row.error);
        // The remaining fields are not pinned once flying is off the table. The help row, for one,
        // expects no recording although --play f.qrf was read before --help.
        if (row.action == A::kError || row.action == A::kHelp) {
            continue;
        }
        EXPECT_EQ(o.recording, row.recording);
        EXPECT_EQ(o.words, row.words);
        // The search minds case, which keeps f (fast) apart from F (force).
        const std::string flags = row.flags;
        EXPECT_EQ(o.fast, flags.find('f') != std::string::npos);
        EXPECT_EQ(o.timedemo, flags.find('t') != std::string::npos);
        EXPECT_EQ(o.keep_going, flags.find('k') != std::string::npos);
        EXPECT_EQ(o.force, flags.find('F') != std::string::npos);
        // 0 stands for no --shots at all. It can't be mistaken for a given value, since "every 0"
        // is refused.
        EXPECT_EQ(o.shots_every, row.shots);
    }
    // Row has no column for the ghost or for live, so both are checked here by hand. The ghost
    // takes the one argument after its flag, which leaves "B" as the first word.
    const Options ghosted = parse_options({"--ghost", "g.qrf", "B"});
    EXPECT_EQ(ghosted.action, A::kRun);
    EXPECT_EQ(ghosted.ghost, "g.qrf");
    EXPECT_EQ(ghosted.words, std::vector<std::string>{"B"});
    // Live stays off unless its flag is given.
    EXPECT_FALSE(ghosted.live);
    // Live definitions fly with a ghost, and never change the words.
    const Options live = parse_options({"--live", "--ghost", "g.qrf", "--", "--live"});
    EXPECT_EQ(live.action, A::kRun);
    EXPECT_TRUE(live.live);
    EXPECT_EQ(live.ghost, "g.qrf");
    // The first --live sets the flag; the second comes after "--" and is kept as a plain word, so
    // exactly one is left here.
    EXPECT_EQ(live.words, std::vector<std::string>{"--live"});
    // The argument picks between two help texts: with false the text lists --live and leaves out
    // --shots, with true the other way round. That fits the desktop program, which refuses --shots
    // as a flag of quorvelt_runner.
    EXPECT_NE(options_help(false).find("--live"), std::string::npos);
    EXPECT_EQ(options_help(true).find("--live"), std::string::npos);
    EXPECT_EQ(options_help(true).find("--shots every N") != std::string::npos, true);
    // Searches for the bare flag, so a mention of --shots in any wording would fail, while the
    // text for true must show it together with its "every N".
    EXPECT_EQ(options_help(false).find("--shots"), std::string::npos);
    EXPECT_NE(options_help(true).find("--shots every N"), std::string::npos);
}
