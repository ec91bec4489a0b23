// The program's own flags (--record, --play, ...), read from the front of
// the command line before the words of the program (the counts or the
// situation letter), which go on to program_main unchanged.
#pragma once

#include <string>
#include <vector>

struct Options {
    enum class Action {
        kRun,     // no flag: the program as it always runs
        kRecord,  // --record FILE
        kPlay,    // --play FILE
        kHelp,    // --help
        kVersion, // --version
        kError,   // a flag the parser refused: `error` says why
    };
    Action action = Action::kRun;
    std::string recording;          // the file of --record or --play
    bool fast = false;              // --fast: no pacing
    bool timedemo = false;          // --timedemo: no pacing, then the frame rate
    bool keep_going = false;        // --keep-going: on past a desync
    bool force = false;             // --force: other files, or a cut-off recording
    std::string ghost;              // --ghost FILE: draw that flight's craft
    bool live = false;              // --live: PIXELS.DEF compiled again when it changes
    int shots_every = 0;            // --shots every N (the headless runner only)
    std::vector<std::string> words; // everything after the flags
    std::string error;
};

// Exit codes of a replay (a recording run ends with the program's own code).
constexpr int kExitUsage = 2;               // a flag refused
constexpr int kExitDesync = 3;              // the replay differed from the recording
constexpr int kExitBadRecording = 4;        // the recording can't be replayed
constexpr int kExitFilesDiffer = 5;         // the files here are not the recorded ones
constexpr int kExitRecordingNotWritten = 6; // the recording could not be written

// Reads the flags at the front of `args`: every word from the first one
// that does not begin with "--" on (or after a word "--") is a word of the
// program. With no flag at all, the action is kRun and `words` is `args`.
// The words after --play are left for the caller to judge (the program
// takes none, the headless runner its directory).
Options parse_options(const std::vector<std::string>& args);

// The program's version, as the build names it ("0.1.0").
const char* program_version();

// The text --help prints. `runner`: the headless runner's usage (its
// directory and script words, and --shots).
std::string options_help(bool runner);
