// The settings file and the command-line flags that override it, for the
// desktop program (the scripted runs never read them).
#pragma once

#include "platform/settings.h"

#include <string>
#include <vector>

// Reads settings text into `s`, line by line: a line that is not a setting
// this program knows is left out and told in `problems` as "line N: what is
// wrong". Everything else still counts. True when the text reads as a
// settings file: every line blank, a comment, a [section] or a setting
// within a section (a setting the program does not know still counts; a
// line of prose does not).
bool read_settings_text(const std::string& text, Settings& s, std::vector<std::string>& problems);

// What the command line asks of the settings.
struct SettingsFlags {
    bool fullscreen = false;
    bool window_set = false;
    int window_width = 0;
    int window_height = 0;
    Aspect aspect = Aspect::kUnset;
    std::string config_file; // --config: read this in place of the usual file
};

// Takes --fullscreen, --window WxH, --aspect square|4:3 and --config FILE
// (also written --flag=value) out of `words`, leaving every other word in
// its order. False, with what is wrong in `problem`, on a flag without a
// good value.
bool take_settings_flags(std::vector<std::string>& words, SettingsFlags& flags,
                         std::string& problem);

// Puts the flags over `s`.
void apply_settings_flags(const SettingsFlags& flags, Settings& s);

// The desktop program's settings into `settings`: the flags out of `words`,
// then the settings file (written with its defaults on the first run where
// it is missing; problems reported on standard error), then the flags over
// it. The file read (or written) is the one the window is kept in when the
// program ends. Returns -1 to go on, or the exit code for a bad command
// line.
int load_settings(std::vector<std::string>& words);

// For --help: the flags, and where the settings file is.
std::string settings_help();
