// Runs the program headless on the scripted platform and writes the frames
// it is asked for as PNG files.
//
//     quorvelt_runner [--record FLIGHT.QRF] [--shots every N] <universe dir>
//                     <script file> [words...]
//     quorvelt_runner --play FLIGHT.QRF [--fast] [--keep-going] [--force]
//                     [--timedemo] [--shots every N] <universe dir>
//
// --record records the run as the program's --record does; --play replays a
// recording (its words come from it) in <universe dir>; --shots every N
// writes every Nth frame of the flight as frame-NNNNNN.png into the
// directory the runner was started in. --help lists the flags.
//
// The program runs in <universe dir> (nothing is copied: files it saves land
// there) with the given command-line words. Its messages go to standard
// output; the runner ends with the program's exit code (2 for a bad script,
// 3 when a frame asked for was never shown).
//
// The script is a text file of one command per line; '#' starts a comment.
// An input is given at a presented-frame number (frame 1 is the first frame
// shown; frame 0 fires at the first look at the input) or at a time of the
// virtual clock in milliseconds:
//
//     frame 10 key F4          a key: esc enter backspace tab space f1..f12
//                              up down left right pgup pgdn home end ins del
//                              ctrl+up ctrl+down ctrl+left ctrl+right, or one
//                              character (key a, key A, key *)
//     frame 10 key code 65     a character code
//     frame 10 key scan 72     an extended key by its scan code
//     frame 12 text hello      one keystroke per character of the rest of
//                              the line, all at once
//     frame 40 mouse 5 -3      mouse motion (right, toward the user)
//     frame 50 buttons 1       buttons down from now on (1 left, 2 right,
//                              4 middle; 0 releases them)
//     frame 60 flags +caps     shift and lock states: +/- caps, scroll, num,
//                              lshift, rshift, or =N to set the whole byte
//     frame 90 key esc
//     time 2500 quit           the window is closed
//     frame 30 shot out.png    write frame 30 as a PNG (path relative to the
//                              directory the runner was started in)
//
// Settings, anywhere in the file:
//
//     cost 27.5                virtual milliseconds each frame costs
//     limit 5000               end the run (as a window close) after this
//                              many frames; 0 = never (default 20000)
//     memory 200000            free memory the platform reports
//     quiet                    do not echo the program's messages
#include "app/program/options.h"
#include "app/recordings/flight_recording.h"
#include "harness/frame_image.h"
#include "harness/run_program.h"
#include "platform/keycodes.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct NamedKey {
    const char* name;
    uint8_t character;
    uint8_t scan;
};

constexpr NamedKey kNamedKeys[] = {
    {"esc", kKeyEscape, 0x01},
    {"enter", kKeyEnter, 0x1C},
    {"backspace", kKeyBackspace, 0x0E},
    {"tab", kKeyTab, 0x0F},
    {"space", ' ', 0x39},
    {"f1", 0, kScanF1},
    {"f2", 0, kScanF2},
    {"f3", 0, kScanF3},
    {"f4", 0, kScanF4},
    {"f5", 0, kScanF5},
    {"f6", 0, kScanF6},
    {"f7", 0, 65},
    {"f8", 0, 66},
    {"f9", 0, 67},
    {"f10", 0, 68},
    {"f11", 0, 133},
    {"f12", 0, 134},
    {"up", 0, kScanUp},
    {"down", 0, kScanDown},
    {"left", 0, kScanLeft},
    {"right", 0, kScanRight},
    {"pgup", 0, kScanPageUp},
    {"pgdn", 0, kScanPageDown},
    {"home", 0, 71},
    {"end", 0, 79},
    {"ins", 0, 82},
    {"del", 0, 83},
    {"ctrl+up", 0, kScanCtrlUp},
    {"ctrl+down", 0, kScanCtrlDown},
    {"ctrl+left", 0, 115},
    {"ctrl+right", 0, 116},
};

struct FlagName {
    const char* name;
    uint8_t bit;
};

constexpr FlagName kFlagNames[] = {
    {"rshift", kRightShift}, {"lshift", kLeftShift}, {"scroll", kScrollLock},
    {"num", kNumLock},       {"caps", kCapsLock},
};

std::string lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

bool parse_int(const std::string& text, long long* value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    *value = std::strtoll(text.c_str(), &end, 0);
    return errno == 0 && end != nullptr && *end == '\0';
}

bool parse_double(const std::string& text, double* value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    return end != nullptr && *end == '\0';
}

// Shots asked for: frame number and output path.
std::map<int, std::vector<std::string>> shots;

struct ScriptError {
    std::string message;
};

[[noreturn]] void fail(int line, const std::string& message) {
    throw ScriptError{"line " + std::to_string(line) + ": " + message};
}

scripted::Input parse_key(int line, std::istringstream& in) {
    scripted::Input input;
    input.kind = scripted::Input::kKey;
    std::string what;
    in >> what;
    if (what.empty()) {
        fail(line, "key needs a name");
    }
    if (what == "code" || what == "scan") {
        std::string number;
        long long v = 0;
        in >> number;
        if (!parse_int(number, &v) || v < 0 || v > 255) {
            fail(line, "key " + what + " needs a number 0..255");
        }
        input.character = what == "code" ? static_cast<uint8_t>(v) : 0;
        input.scan = what == "scan" ? static_cast<uint8_t>(v) : 0;
        return input;
    }
    if (what.size() == 1) {
        input.character = static_cast<uint8_t>(what[0]);
        return input;
    }
    const std::string name = lower(what);
    for (const NamedKey& key : kNamedKeys) {
        if (name == key.name) {
            input.character = key.character;
            input.scan = key.scan;
            return input;
        }
    }
    fail(line, "unknown key '" + what + "'");
}

void parse_flags(int line, std::istringstream& in, scripted::Input* input) {
    input->kind = scripted::Input::kFlags;
    std::string token;
    bool any = false;
    while (in >> token) {
        any = true;
        if (token[0] == '=') {
            long long v = 0;
            if (!parse_int(token.substr(1), &v) || v < 0 || v > 255) {
                fail(line, "flags =N needs a number 0..255");
            }
            input->flags_clear = 0xFF;
            input->flags_set = static_cast<uint8_t>(v);
            continue;
        }
        const std::string name = lower(token.substr(1));
        const FlagName* flag = nullptr;
        for (const FlagName& f : kFlagNames) {
            if (name == f.name) {
                flag = &f;
            }
        }
        if ((token[0] != '+' && token[0] != '-') || flag == nullptr) {
            fail(line, "unknown flag '" + token + "'");
        }
        if (token[0] == '+') {
            input->flags_set |= flag->bit;
            input->flags_clear &= static_cast<uint8_t>(~flag->bit);
        } else {
            input->flags_clear |= flag->bit;
            input->flags_set &= static_cast<uint8_t>(~flag->bit);
        }
    }
    if (!any) {
        fail(line, "flags needs +name, -name or =N");
    }
}

void parse_line(int line, const std::string& text, const std::string& start_dir) {
    std::istringstream in(text);
    std::string word;
    if (!(in >> word) || word[0] == '#') {
        return;
    }
    word = lower(word);
    std::string value;
    if (word == "quiet") {
        scripted::set_echo(false);
        return;
    }
    if (word == "cost" || word == "limit" || word == "memory") {
        in >> value;
        double v = 0;
        if (!parse_double(value, &v) || v < 0) {
            fail(line, word + " needs a number");
        }
        if (word == "cost") {
            scripted::set_frame_cost_ms(v);
        } else if (word == "limit") {
            scripted::set_frame_limit(static_cast<int>(v));
        } else {
            scripted::set_free_memory(static_cast<uint64_t>(v));
        }
        return;
    }
    if (word != "frame" && word != "time") {
        fail(line, "expected frame, time or a setting, not '" + word + "'");
    }
    long long when = 0;
    in >> value;
    if (!parse_int(value, &when) || when < 0) {
        fail(line, word + " needs a number");
    }
    scripted::Input input;
    if (word == "frame") {
        input.frame = static_cast<int>(when);
    } else {
        input.frame = -1;
        input.time_ms = static_cast<uint64_t>(when);
    }
    std::string action;
    in >> action;
    action = lower(action);
    if (action == "key") {
        scripted::Input key = parse_key(line, in);
        key.frame = input.frame;
        key.time_ms = input.time_ms;
        scripted::add_input(key);
    } else if (action == "text") {
        std::string rest;
        std::getline(in, rest);
        if (!rest.empty() && rest[0] == ' ') {
            rest.erase(0, 1);
        }
        input.kind = scripted::Input::kKey;
        for (char c : rest) {
            input.character = static_cast<uint8_t>(c);
            scripted::add_input(input);
        }
    } else if (action == "mouse") {
        std::string x;
        std::string y;
        long long dx = 0;
        long long dy = 0;
        in >> x >> y;
        if (!parse_int(x, &dx) || !parse_int(y, &dy)) {
            fail(line, "mouse needs two numbers");
        }
        input.kind = scripted::Input::kMouseMove;
        input.dx = static_cast<int32_t>(dx);
        input.dy = static_cast<int32_t>(dy);
        scripted::add_input(input);
    } else if (action == "buttons") {
        long long b = 0;
        in >> value;
        if (!parse_int(value, &b) || b < 0 || b > 7) {
            fail(line, "buttons needs a number 0..7");
        }
        input.kind = scripted::Input::kButtons;
        input.buttons = static_cast<uint8_t>(b);
        scripted::add_input(input);
    } else if (action == "flags") {
        parse_flags(line, in, &input);
        scripted::add_input(input);
    } else if (action == "quit") {
        input.kind = scripted::Input::kQuit;
        scripted::add_input(input);
    } else if (action == "shot") {
        if (word != "frame") {
            fail(line, "shot is given by frame");
        }
        std::string path;
        in >> path;
        if (path.empty()) {
            fail(line, "shot needs a file name");
        }
        if (path[0] != '/') {
            path = start_dir + "/" + path;
        }
        shots[input.frame].push_back(path);
    } else {
        fail(line, "unknown action '" + action + "'");
    }
}

// Writes the shots of a frame as it is shown, so that a long run with many
// shots holds none of them; those left in `shots` were never shown. Paths
// that could not be written are noted.
std::vector<std::string> unwritten_shots;

void take_shots(int frame, const uint8_t* image, const uint8_t* palette) {
    auto shot = shots.find(frame);
    if (shot == shots.end()) {
        return;
    }
    for (const std::string& path : shot->second) {
        if (!harness::write_png(path, image, palette)) {
            unwritten_shots.push_back(path);
        }
    }
    shots.erase(shot);
}

} // namespace

// Writes every `every`th frame of the flight as frame-NNNNNN.png into `dir`.
static void write_shots_every(int every, const std::string& dir, int* result) {
    set_frame_observer(
        [every, dir, result](uint32_t frame, const uint8_t* image, const uint8_t* palette) {
            if (frame % static_cast<uint32_t>(every) != 0) {
                return;
            }
            char name[32];
            std::snprintf(name, sizeof name, "/frame-%06u.png", frame);
            const std::string path = dir + name;
            if (!harness::write_png(path, image, palette)) {
                std::fprintf(stderr, "quorvelt_runner: can't write %s\n", path.c_str());
                *result = 3;
            }
        });
}

int main(int argc, char** argv) {
    Options options = parse_options(std::vector<std::string>(argv + 1, argv + argc));
    if (options.action == Options::Action::kHelp) {
        std::printf("%s", options_help(true).c_str());
        return 0;
    }
    if (options.action == Options::Action::kVersion) {
        std::printf("quorvelt_runner %s\n", program_version());
        return 0;
    }
    if (options.action == Options::Action::kError) {
        std::fprintf(stderr, "quorvelt_runner: %s (--help lists the flags)\n",
                     options.error.c_str());
        return 2;
    }
    if (options.live) {
        std::fprintf(stderr, "quorvelt_runner: --live is the desktop program's: its edits come "
                             "while it flies in real time\n");
        return 2;
    }
    const std::vector<std::string> rest = options.words;
    const bool play = options.action == Options::Action::kPlay;
    if (rest.size() < (play ? 1u : 2u) || (play && rest.size() > 1)) {
        std::fprintf(stderr, "usage: quorvelt_runner <universe dir> <script file> [words...]\n"
                             "       quorvelt_runner --play FLIGHT.QRF [flags] <universe dir>\n");
        return 2;
    }
    char cwd[4096];
    const std::string start_dir = getcwd(cwd, sizeof cwd) ? cwd : ".";
    if (!options.recording.empty() && options.recording[0] != '/') {
        options.recording = start_dir + "/" + options.recording;
    }
    int shot_result = 0;
    if (options.shots_every > 0) {
        write_shots_every(options.shots_every, start_dir, &shot_result);
    }
    if (play) {
        if (chdir(rest[0].c_str()) != 0) {
            std::fprintf(stderr, "quorvelt_runner: can't enter %s\n", rest[0].c_str());
            return 2;
        }
        scripted::reset();
        scripted::set_echo(true);
        scripted::set_frame_limit(0);
        scripted::start_run();
        const int code = run_flight(options);
        return code != 0 ? code : shot_result;
    }
    const char* script_name = rest[1].c_str();
    std::ifstream script(script_name);
    if (!script) {
        std::fprintf(stderr, "quorvelt_runner: can't read %s\n", script_name);
        return 2;
    }
    scripted::reset();
    scripted::set_echo(true);
    try {
        std::string text;
        int line = 0;
        while (std::getline(script, text)) {
            ++line;
            if (!text.empty() && text.back() == '\r') {
                text.pop_back();
            }
            parse_line(line, text, start_dir);
        }
    } catch (const ScriptError& e) {
        std::fprintf(stderr, "quorvelt_runner: %s: %s\n", script_name, e.message.c_str());
        return 2;
    }
    if (chdir(rest[0].c_str()) != 0) {
        std::fprintf(stderr, "quorvelt_runner: can't enter %s\n", rest[0].c_str());
        return 2;
    }
    const std::vector<std::string> words(rest.begin() + 2, rest.end());
    scripted::observe_frames(take_shots);
    int code;
    if (options.action == Options::Action::kRecord || options.shots_every > 0) {
        options.words = words;
        scripted::start_run();
        code = run_flight(options);
    } else {
        code = harness::run_program(words);
    }
    scripted::observe_frames(nullptr);
    int result = code != 0 ? code : shot_result;
    for (const auto& shot : shots) {
        for (size_t i = 0; i < shot.second.size(); ++i) {
            std::fprintf(stderr, "quorvelt_runner: frame %d was never shown (%d frames)\n",
                         shot.first, scripted::frames_presented());
        }
        result = 3;
    }
    for (const std::string& path : unwritten_shots) {
        std::fprintf(stderr, "quorvelt_runner: can't write %s\n", path.c_str());
        result = 3;
    }
    return result;
}
