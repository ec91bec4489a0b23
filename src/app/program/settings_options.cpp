// The settings file through inih, and the settings flags of the command line.
#include "app/program/settings_options.h"

#include "platform/files.h"
#include "platform/session.h"
#include "platform/system.h"

#include <ini.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Reading {
    const std::string* text;
    size_t at;
    int line; // the line last handed to inih
    Settings* settings;
    std::vector<std::string>* problems;
    int foreign_lines; // lines no settings file has: not text, no setting
};

void tell(Reading& r, const std::string& problem) {
    r.problems->push_back("line " + std::to_string(r.line) + ": " + problem);
}

// True for a line inih takes as it is: blank, a comment, a [section] or a
// name = value (or name: value).
bool well_formed(const std::string& line) {
    size_t i = line.find_first_not_of(" \t\r");
    if (i == std::string::npos || line[i] == '#' || line[i] == ';') {
        return true;
    }
    if (line[i] == '[') {
        return line.find(']', i) != std::string::npos;
    }
    const size_t mark = line.find_first_of("=:", i);
    return mark != std::string::npos && mark > i;
}

// inih's line reader: hands it one line a call, and keeps the lines it
// could not read well (too long for it, or no setting) from it, telling why.
char* next_line(char* buffer, int size, void* stream) {
    Reading& r = *static_cast<Reading*>(stream);
    if (r.at >= r.text->size() || size < 2) {
        return nullptr;
    }
    size_t end = r.text->find('\n', r.at);
    const size_t next = end == std::string::npos ? r.text->size() : end + 1;
    if (end == std::string::npos) {
        end = r.text->size();
    }
    std::string line = r.text->substr(r.at, end - r.at);
    r.at = next;
    ++r.line;
    if (line.size() + 2 > static_cast<size_t>(size)) {
        tell(r, "longer than " + std::to_string(size - 2) + " characters");
        line.clear();
        ++r.foreign_lines;
    } else if (line.find('\0') != std::string::npos) {
        tell(r, "not text");
        line.clear();
        ++r.foreign_lines;
    } else if (!well_formed(line)) {
        tell(r, "not a setting (name = value) nor a [section]");
        line.clear();
        ++r.foreign_lines;
    }
    std::memcpy(buffer, line.c_str(), line.size());
    buffer[line.size()] = '\n';
    buffer[line.size() + 1] = '\0';
    return buffer;
}

int on_setting(void* user, const char* section, const char* name, const char* value) {
    Reading& r = *static_cast<Reading*>(user);
    const std::string problem = apply_setting(*r.settings, section, name, value);
    if (section[0] == '\0') {
        ++r.foreign_lines;
    }
    if (!problem.empty()) {
        tell(r, problem);
    }
    return 1;
}

bool parse_size(const std::string& text, int* width, int* height) {
    int w = 0;
    int h = 0;
    char x = 0;
    char rest = 0;
    if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X') ||
        w < 320 || h < 200 || w > 16384 || h > 16384) {
        return false;
    }
    *width = w;
    *height = h;
    return true;
}

// The text of a settings file, or false when it can't be read. Only a
// regular file is read: a named pipe or a device under the name is refused
// at once, never waited on.
bool read_whole(const std::string& path, std::string& text, bool& missing, std::string& problem) {
    const FileRead read = read_regular_file(path, kLargestSettingsFile, &text);
    missing = read.outcome == FileRead::kMissing;
    switch (read.outcome) {
    case FileRead::kRead:
        return true;
    case FileRead::kMissing:
    case FileRead::kUnopenable:
        problem = std::strerror(read.error);
        break;
    case FileRead::kNotRegular:
        problem = std::string(read.kind) + ", not read";
        break;
    case FileRead::kTooLarge:
        problem = "larger than 1 MiB, not read";
        break;
    case FileRead::kUnreadable:
        problem = "can't be read";
        break;
    }
    return false;
}

// A warning's text for the terminal: the control bytes a file may hold
// (ESC, BEL, carriage returns, DEL) are written as \xNN, so that a settings
// file can't move the cursor, ring or recolour the terminal. Other bytes,
// UTF-8 included, are left as they are.
std::string without_control_bytes(const std::string& text) {
    return escaped_text(text, false);
}

} // namespace

bool read_settings_text(const std::string& text, Settings& s, std::vector<std::string>& problems) {
    Reading r{&text, 0, 0, &s, &problems, 0};
    const int first_error = ini_parse_stream(next_line, &r, on_setting, &r);
    if (first_error > 0) {
        // next_line keeps every line inih would refuse; this is a safety net.
        problems.push_back("line " + std::to_string(first_error) + ": not understood");
        ++r.foreign_lines;
    }
    return r.foreign_lines == 0;
}

bool take_settings_flags(std::vector<std::string>& words, SettingsFlags& flags,
                         std::string& problem) {
    std::vector<std::string> rest;
    for (size_t i = 0; i < words.size(); ++i) {
        std::string flag = words[i];
        std::string value;
        bool has_value = false;
        const size_t equals = flag.find('=');
        if (flag.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = flag.substr(equals + 1);
            flag = flag.substr(0, equals);
            has_value = true;
        }
        const bool takes_value = flag == "--window" || flag == "--aspect" || flag == "--config";
        if (flag == "--fullscreen" && !has_value) {
            flags.fullscreen = true;
            continue;
        }
        if (!takes_value) {
            rest.push_back(words[i]);
            continue;
        }
        if (!has_value) {
            if (i + 1 >= words.size()) {
                problem = flag + " needs a value";
                return false;
            }
            value = words[++i];
        }
        if (flag == "--window") {
            if (!parse_size(value, &flags.window_width, &flags.window_height)) {
                problem = "--window takes WIDTHxHEIGHT, at least 320x200: not '" + value + "'";
                return false;
            }
            flags.window_set = true;
        } else if (flag == "--aspect") {
            if (value == "square") {
                flags.aspect = Aspect::kSquare;
            } else if (value == "4:3") {
                flags.aspect = Aspect::kFourThree;
            } else {
                problem = "--aspect takes square or 4:3: not '" + value + "'";
                return false;
            }
        } else {
            if (value.empty()) {
                problem = "--config needs a file name";
                return false;
            }
            flags.config_file = value;
        }
    }
    words = rest;
    return true;
}

void apply_settings_flags(const SettingsFlags& flags, Settings& s) {
    if (flags.fullscreen) {
        s.fullscreen = true;
        s.fullscreen_from_flag = true;
    }
    if (flags.window_set) {
        s.window_width = flags.window_width;
        s.window_height = flags.window_height;
        s.size_from_flag = true;
    }
    s.flag_aspect = flags.aspect;
}

int load_settings(std::vector<std::string>& words) {
    Settings& settings = user_session.settings;
    SettingsFlags flags;
    std::string problem;
    if (!take_settings_flags(words, flags, problem)) {
        std::fprintf(stderr, "QUORVELT: %s\n", problem.c_str());
        return 2;
    }
    // The desktop program confirms what keys did unless the file says no.
    settings.confirmations = true;
    // And plays the universe's attract flight after half a minute at the
    // title.
    settings.attract_seconds = 30;
    const bool named = !flags.config_file.empty();
    const std::string path = named ? flags.config_file : settings_file_path();
    if (!path.empty()) {
        remove_stale_settings_files(path);
        std::string text;
        bool missing = false;
        if (read_whole(path, text, missing, problem)) {
            std::vector<std::string> problems;
            const bool settings_file = read_settings_text(text, settings, problems);
            for (const std::string& p : problems) {
                std::fprintf(stderr, "QUORVELT: %s: %s, ignored\n",
                             without_control_bytes(path).c_str(),
                             without_control_bytes(p).c_str());
            }
            if (settings_file && is_program_input_name(path)) {
                std::fprintf(stderr,
                             "QUORVELT: %s is a file the program reads; the window's size and "
                             "place are not written back into it\n",
                             without_control_bytes(path).c_str());
            } else if (settings_file) {
                settings.keep_file = path;
            } else {
                // Some other text (a diary given to --config by mistake):
                // the window is never written into it.
                std::fprintf(stderr,
                             "QUORVELT: %s does not read as a settings file; the window's size "
                             "and place are not written back into it\n",
                             without_control_bytes(path).c_str());
            }
        } else if (missing && !named) {
            // The first run: the defaults, for the player to change. A
            // folder that can't be written keeps the program from nothing.
            if (write_settings_file(path, default_settings_text())) {
                settings.keep_file = path;
            }
        } else {
            std::fprintf(stderr, "QUORVELT: settings file %s: %s, defaults used\n",
                         without_control_bytes(path).c_str(), problem.c_str());
        }
    }
    // The window as the file left it: what the program writes back when it
    // ends is compared with this.
    settings.file_window = window_place_of(settings);
    apply_settings_flags(flags, settings);
    return -1;
}

std::string settings_help() {
    const std::string path = settings_file_path();
    return "  --fullscreen       start in full screen (Alt+Enter switches)\n"
           "  --window WxH       the window's size, at least 320x200\n"
           "  --aspect square    square pixels (--aspect 4:3: as a monitor of the time)\n"
           "  --config FILE      read the settings from FILE\n"
           "  F8 (a key)         turns the confirmations over the picture off and on\n"
           "  attract = N        (in [display] of the file) after N seconds at the title\n"
           "                     without a key, ATTRACT.QRF beside PIXELS.DEF plays\n"
           "                     behind it; any key returns (0: never; 30 unless set)\n"
           "Settings file: " +
           (path.empty() ? std::string("none (neither XDG_CONFIG_HOME nor HOME is set)") : path) +
           "\n";
}
