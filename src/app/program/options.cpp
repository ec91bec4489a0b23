// The program's own flags.
#include "app/program/options.h"

#include <cerrno>
#include <cstdlib>

// Turns command-line words into an Options: flags are read left to right up to the first word that
// is not one, the rest is kept for the program, and flags that exclude or need each other are
// checked after the scan, so their order does not matter. An error comes back as an Options with
// action kError and a message; nothing is printed or thrown here. The help text is built
// separately and has to be kept in step with the flags by hand.
static bool parse_count(const std::string& text, int* value) {
    // strtol would skip leading blanks and take a sign, so " 5" and "+5" are ruled out here by
    // asking for a digit first.
    if (text.empty() || text[0] < '0' || text[0] > '9') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    // errno catches a number too big for long, *end catches a tail as in "12x", and the upper
    // limit makes the cast to int lossless. On failure *value is left untouched.
    if (errno != 0 || *end != '\0' || v < 1 || v > 1000000) {
        return false;
    }
    *value = static_cast<int>(v);
    return true;
}

// Starts from a fresh Options, so nothing read before the error reaches the caller.
static Options refused(const std::string& why) {
    Options options;
    options.action = Options::Action::kError;
    options.error = why;
    return options;
}

Options parse_options(const std::vector<std::string>& args) {
    Options options;
    bool help = false;
    bool version = false;
    bool play_flag = false; // --fast, --timedemo, --keep-going or --force seen
    // Holds the last replay flag seen, the one the error message names.
    std::string play_flag_name;
    size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--") {
            ++i;
            break;
        }
        // The first word without two leading dashes ends the flags for good: in "A --fast" both
        // words go to the program, and so does a word like "-x".
        if (word.size() < 2 || word.compare(0, 2, "--") != 0) {
            break;
        }
        if (word == "--record" || word == "--play") {
            // kRun doubles as "no recording flag yet", so a second --record or --play is refused,
            // whether it repeats the first or not.
            if (options.action != Options::Action::kRun) {
                return refused(word + " after --" +
                               (options.action == Options::Action::kRecord ? "record" : "play") +
                               ": one recording at a time");
            }
            // The next word is taken as the name whatever it looks like: "--play --fast" names a
            // file "--fast".
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                return refused(word + " needs the name of a recording file");
            }
            options.action = word == "--record" ? Options::Action::kRecord : Options::Action::kPlay;
            options.recording = args[++i];
        } else if (word == "--fast" || word == "--timedemo" || word == "--keep-going" ||
                   word == "--force") {
            // Binds to the one member the word stands for. The last case needs no test, since the
            // enclosing condition lets only these four words in.
            bool& flag = word == "--fast"         ? options.fast
                         : word == "--timedemo"   ? options.timedemo
                         : word == "--keep-going" ? options.keep_going
                                                  : options.force;
            flag = true;
            play_flag = true;
            play_flag_name = word;
        } else if (word == "--ghost") {
            if (!options.ghost.empty()) {
                return refused("--ghost after --ghost: one ghost at a time");
            }
            if (i + 1 >= args.size()) {
                return refused("--ghost needs the name of a recording file");
            }
            options.ghost = args[++i];
        } else if (word == "--live") {
            options.live = true;
        } else if (word == "--shots") {
            // The size test comes first and keeps both look-aheads in range. For "--shots every
            // 10" at i = 0 three words are needed; i becomes 2 and the loop's own step moves on to
            // 3.
            if (i + 2 >= args.size() || args[i + 1] != "every" ||
                !parse_count(args[i + 2], &options.shots_every)) {
                return refused("--shots needs 'every N' with N a whole number from 1 up");
            }
            i += 2;
        } else if (word == "--help") {
            help = true;
        } else if (word == "--version") {
            version = true;
        } else {
            return refused("unknown flag " + word);
        }
    }
    // i is now at the first program word, past a "--" if there was one. "--record F.QRF 5 pixels"
    // stops at i = 2 and leaves "5" and "pixels"; with flags alone the list is empty.
    options.words.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    // Comes before the combination checks, so "--help --fast" still gives the help. An unknown
    // flag or a missing name has already returned from inside the loop, even after --help.
    if (help || version) {
        // --help says more than --version, so it wins when both are given.
        Options h;
        h.action = help ? Options::Action::kHelp : Options::Action::kVersion;
        return h;
    }
    if (!options.ghost.empty() && options.action == Options::Action::kPlay) {
        return refused("--ghost does not go with --play: a replay draws its own frames");
    }
    // A replay shows no ghost, so the frames of a flight recorded with one
    // would not be the frames replayed.
    if (!options.ghost.empty() && options.action == Options::Action::kRecord) {
        return refused("--ghost does not go with --record: a replay would show no ghost");
    }
    // A recording holds the files as they were at its start: the edits of a
    // live flight would not be replayed.
    if (options.live && options.action == Options::Action::kRecord) {
        return refused("--live does not go with --record: a replay would not see the edits "
                       "of PIXELS.DEF");
    }
    if (options.live && options.action == Options::Action::kPlay) {
        return refused("--live does not go with --play: a replay flies with the files it was "
                       "recorded with");
    }
    // Tested only now because --play may come after its flags: "--fast --play F.QRF" is accepted.
    if (play_flag && options.action != Options::Action::kPlay) {
        return refused(play_flag_name + " goes with --play");
    }
    return options;
}

const char* program_version() {
    return QUORVELT_VERSION;
}

// `runner` changes only the text: the usage lines, --live for the one program and --shots for the
// other. parse_options has no such switch and reads both flags in either case.
std::string options_help(bool runner) {
    std::string text;
    if (runner) {
        text += "Usage: quorvelt_runner [flags] <universe dir> <script file> [words...]\n"
                "       quorvelt_runner --play FLIGHT.QRF [replay flags] <universe dir>\n";
    } else {
        text += "Usage: quorvelt [flags] <n> pixels <n> objects\n"
                "       quorvelt [flags] [<situation letter>]\n"
                "       quorvelt --play FLIGHT.QRF [replay flags]\n";
    }
    // Adjacent literals join into one string, so each line needs its own \n, and the blanks that
    // align the descriptions are typed by hand.
    text += "\nFlags (before the program's words):\n"
            "  --record FLIGHT.QRF  fly as usual and record the flight into FLIGHT.QRF\n"
            "  --play FLIGHT.QRF    replay a recorded flight (its words come from it)\n"
            "  --ghost FLIGHT.QRF   fly as usual with that flight's craft\n"
            "                       marked where it was by a diamond (orange-red\n"
            "                       over the window)\n";
    if (!runner) {
        text += "  --live               fly as usual, and compile PIXELS.DEF again each\n"
                "                       time it is saved, the world kept; a definition\n"
                "                       that no longer compiles stays as it was and the\n"
                "                       error is shown until it is mended\n";
    }
    text += "Replay flags:\n"
            "  --fast               as fast as possible, not at the recorded pace\n"
            "  --timedemo           as fast as possible, then print frames, seconds\n"
            "                       and frames per second\n"
            "  --keep-going         go on past a desync and report every checkpoint\n"
            "                       that differs\n"
            "  --force              replay a recording made with other files, or one\n"
            "                       that was cut off, all the same\n";
    if (runner) {
        text += "  --shots every N      write every Nth frame of the flight as\n"
                "                       frame-NNNNNN.png into the directory the runner\n"
                "                       was started in (with or without a recording)\n";
    }
    // The exit codes are plain text here; whatever returns them has to agree with this list.
    text += "  --help               this text\n"
            "  --version            the program's name and version\n"
            "  --                   ends the flags: the words after it are the\n"
            "                       program's, whatever they look like\n"
            "\nExit codes of a replay: 0 the same flight (or stopped with Esc), 3 it\n"
            "differs from the recording, 4 the recording can't be replayed, 5 the files\n"
            "here are not those it was recorded with.\n";
    return text;
}
