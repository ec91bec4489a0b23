// The universe the installed desktop program flies when the current folder
// holds none: a folder of the user's own, made from the sample universe
// installed beside the program and kept up to date with it.
//
// Only a program that finds its sample at <its own folder>/<sample_from_bin>
// does this; the program in the build tree, the tests and every scripted run
// never come here, and a folder that holds PIXELS.DEF is always flown as it
// is.
#pragma once

#include "app/program/options.h"

#include <string>
#include <vector>

// The world files of a universe that come from the sample: PIXELS.DEF, the
// panoramas (*.atm) and the attract flight ATTRACT.QRF. Saves, notes and
// snapshots are never among them.
bool is_sample_world_file(const std::string& name);

// Takes --universe DIR (or --universe=DIR) out of `words`, up to a word
// "--", leaving every other word in its order. False, with what is wrong in
// `problem`, when it has no folder or comes twice.
bool take_universe_flag(std::vector<std::string>& words, std::string& folder,
                        std::string& problem);

struct UniverseRequest {
    std::string named;           // --universe DIR, "" when none
    std::string own_file;        // the program's own file (its real path)
    std::string sample_from_bin; // the sample's folder seen from the program's ("../share/quorvelt")
    std::string xdg_data_home;   // $XDG_DATA_HOME, "" when unset
    std::string home;            // $HOME, "" when unset
};

struct UniverseChoice {
    // The folder made current, absolute; "" when the program stays where it
    // was started.
    std::string folder;
    // True when the folder is the user's own, chosen without --universe:
    // the program says so once.
    bool implicit = false;
    // Why no folder was chosen though one was wanted (the user's folder
    // could not be made or entered, --universe could not be entered); ""
    // otherwise. The program stays where it was started then.
    std::string problem;
    // Lines for standard error: files refreshed from the sample, files that
    // could not be.
    std::vector<std::string> notes;
};

// The installed sample universe's folder, absolute, when the program's own
// file `own_file` has one at `sample_from_bin` from its folder (a folder
// with a regular PIXELS.DEF); "" otherwise.
std::string installed_sample_folder(const std::string& own_file,
                                    const std::string& sample_from_bin);

// The user's universe folder: $XDG_DATA_HOME/quorvelt when that is an
// absolute path, else $HOME/.local/share/quorvelt; "" when neither is set.
std::string user_universe_folder(const std::string& xdg_data_home, const std::string& home);

// Brings `folder` (the current folder) up to date with `sample`, as
// scripts/run.sh brings play/ up to date: a world file of the sample is
// copied when missing, and, when `refresh`, also when the sample's is newer
// and differs; the file it replaces is kept as <name>.old. A copy takes the
// sample's time, so that a later sample is seen as newer. Returns the notes
// to print; false in `has_def` when PIXELS.DEF is missing afterwards.
std::vector<std::string> refresh_from_sample(const std::string& sample, const std::string& folder,
                                             bool refresh, bool* has_def);

// Chooses and enters the universe folder for a flight, as described above:
// --universe DIR is made when missing, filled from the installed sample
// where it lacks a world file, and entered; without it, a current folder
// with anything under the name PIXELS.DEF is left as it is, and otherwise
// the installed program makes, refreshes and enters the user's folder.
UniverseChoice choose_universe(const UniverseRequest& request);

// The words of a run from the menu (none): a new universe the first time,
// the situation saved in QUORVELT.SIT once there is one (the title first
// either way).
std::vector<std::string> menu_words(const std::vector<std::string>& words);

// `path` made absolute against `folder` (unchanged when already absolute or
// empty).
std::string absolute_path(const std::string& folder, const std::string& path);

// The desktop program's step before a flight (not for --help or a refused
// flag): chooses the universe as choose_universe does for this program
// (its own file from /proc/self/exe, the sample at QUORVELT_SAMPLE_FROM_BIN
// from it), says on standard error what it did, turns the files the options
// and settings name into absolute paths when the folder changed, and gives
// a run from the menu its words. Returns -1 to go on, or the exit code.
int enter_universe(Options& options, const std::string& named);

// For --help.
std::string universe_help();
