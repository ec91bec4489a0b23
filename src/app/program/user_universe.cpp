// The user's own universe folder for the installed program, made and kept
// up to date from the installed sample universe.
#include "app/program/user_universe.h"

#include "platform/files.h"
#include "platform/session.h"
#include "platform/settings.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The name must be longer than the tail, so a file named just ".atm" does not count as a panorama.
bool ends_with_any_case(const std::string& name, const char* tail) {
    const size_t n = std::strlen(tail);
    return name.size() > n && same_dos_name(name.substr(name.size() - n), tail);
}

// "/usr/bin/quorvelt" gives "/usr/bin", "/quorvelt" gives "/" and a bare "quorvelt" gives ".", so
// the result can be followed by "/" and a name.
std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The empty string stands for a folder that getcwd can't tell.
std::string current_folder() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

// stat follows links, so a link to a regular file counts as one. `st` is filled whenever stat
// succeeds, and callers read the file's time from it only after true.
bool is_regular_file(const std::string& path, struct stat* st) {
    return stat(path.c_str(), st) == 0 && S_ISREG(st->st_mode);
}

// True when anything at all is in the current folder under `name` (DOS
// matching): a folder or a pipe named PIXELS.DEF is the current folder's
// own business, reported by start-up as it always was.
bool has_entry(const std::string& name) {
    struct stat st;
    // lstat looks at the entry itself, so even a link that leads nowhere counts as present.
    return lstat(resolve_dos_name(name).c_str(), &st) == 0;
}

// Every folder on the way to `folder`, as mkdir -p makes them (new ones for
// this user only, as the XDG folders are meant to be). False with the
// reason when one can't be made or is not a folder.
bool make_folders(const std::string& folder, std::string* problem) {
    // The search starts at 1 to pass over the leading slash: "/a/b" makes "/a", then "/a/b". When
    // no slash is left, the step is the whole path and the loop ends after it.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string step = slash == std::string::npos ? folder : folder.substr(0, slash);
        // EEXIST is accepted because the upper folders are usually there already. It also comes
        // back when the name belongs to a plain file, which is why the finished path is looked at
        // again below.
        if (!step.empty() && mkdir(step.c_str(), 0700) != 0 && errno != EEXIST) {
            *problem = std::strerror(errno);
            return false;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) {
        *problem = std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *problem = std::strerror(ENOTDIR);
        return false;
    }
    return true;
}

// The largest world file copied: far above any panorama or definitions.
constexpr size_t kLargestWorldFile = size_t{1} << 30;

// Every outcome but a full read becomes false, so a file over the size limit is treated like one
// that can't be read.
bool read_whole_file(const std::string& path, std::string* bytes) {
    return read_regular_file(path, kLargestWorldFile, bytes).outcome == FileRead::kRead;
}

// The sample's world files, sorted so that the notes come in one order.
std::vector<std::string> sample_world_files(const std::string& sample) {
    std::vector<std::string> names;
    DIR* dir = opendir(sample.c_str());
    // A sample folder that can't be opened gives an empty list, and the refresh then copies
    // nothing.
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat st;
        if (is_sample_world_file(name) && is_regular_file(sample + "/" + name, &st)) {
            names.push_back(name);
        }
    }
    closedir(dir);
    // readdir promises no order.
    std::sort(names.begin(), names.end());
    return names;
}

// Writes `bytes` under `name` in the current folder through the platform's
// atomic write, then gives it the time `when` (as cp -p does).
bool copy_in(const std::string& name, const std::string& bytes, const struct timespec& when) {
    if (!write_file_atomic(name, bytes.data(), bytes.size())) {
        return false;
    }
    // Both the access and the modification time are set, and only after the write, which would
    // otherwise leave the present time on the file. A failure here is not reported: the contents
    // are in place by then.
    const struct timespec times[2] = {when, when};
    utimensat(AT_FDCWD, name.c_str(), times, 0);
    return true;
}

} // namespace

bool is_sample_world_file(const std::string& name) {
    return same_dos_name(name, "PIXELS.DEF") || same_dos_name(name, "ATTRACT.QRF") ||
           ends_with_any_case(name, ".atm");
}

bool take_universe_flag(std::vector<std::string>& words, std::string& folder,
                        std::string& problem) {
    // The remaining words are gathered apart and assigned at the end, so `words` is unchanged
    // whenever this returns false. `folder` may already hold the first value by then.
    std::vector<std::string> rest;
    bool seen = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--") {
            // The "--" itself is kept along with all that follows it, so a --universe after it
            // stays an ordinary word.
            rest.insert(rest.end(), words.begin() + static_cast<std::ptrdiff_t>(i), words.end());
            break;
        }
        std::string value;
        if (word == "--universe") {
            if (i + 1 >= words.size() || words[i + 1].empty()) {
                problem = "--universe needs the name of a folder";
                return false;
            }
            // The next word is taken whatever it looks like, even one that starts with a dash, and
            // the index moves past it so that it is not read again.
            value = words[++i];
        } else if (word.rfind("--universe=", 0) == 0) {
            value = word.substr(std::strlen("--universe="));
            if (value.empty()) {
                problem = "--universe needs the name of a folder";
                return false;
            }
        } else {
            rest.push_back(word);
            continue;
        }
        if (seen) {
            problem = "--universe after --universe: one universe at a time";
            return false;
        }
        seen = true;
        folder = value;
    }
    words = rest;
    return true;
}

// With own_file "/usr/bin/quorvelt" and sample_from_bin "../share/quorvelt" the path tried is
// "/usr/bin/../share/quorvelt", which realpath turns into "/usr/share/quorvelt". The result must
// be absolute because it is used after the current folder has changed.
std::string installed_sample_folder(const std::string& own_file,
                                    const std::string& sample_from_bin) {
    if (own_file.empty() || own_file[0] != '/' || sample_from_bin.empty()) {
        return "";
    }
    const std::string sample = folder_of(own_file) + "/" + sample_from_bin;
    char real[PATH_MAX];
    struct stat st;
    // realpath fails when the folder does not exist, so the check for PIXELS.DEF only ever sees a
    // resolved path.
    if (realpath(sample.c_str(), real) == nullptr ||
        !is_regular_file(std::string(real) + "/PIXELS.DEF", &st)) {
        return "";
    }
    return real;
}

std::string user_universe_folder(const std::string& xdg_data_home, const std::string& home) {
    // A relative XDG_DATA_HOME is passed over as if unset, and HOME is tried next.
    if (!xdg_data_home.empty() && xdg_data_home[0] == '/') {
        return xdg_data_home + "/quorvelt";
    }
    if (!home.empty() && home[0] == '/') {
        return home + "/.local/share/quorvelt";
    }
    return "";
}

// The caller must already have made `folder` current: files are read and written here by bare
// name, and `folder` itself only appears in the notes. Trouble with one file adds a note and the
// loop goes on to the next.
std::vector<std::string> refresh_from_sample(const std::string& sample, const std::string& folder,
                                             bool refresh, bool* has_def) {
    std::vector<std::string> notes;
    for (const std::string& name : sample_world_files(sample)) {
        struct stat from;
        if (!is_regular_file(sample + "/" + name, &from)) {
            continue;
        }
        const std::string here = resolve_dos_name(name);
        struct stat to;
        // lstat makes a link at this name count as present but not as a regular file, so a link
        // put here by the user is never replaced.
        const bool present = lstat(here.c_str(), &to) == 0;
        // A present file is passed over unless refreshing is asked for and the sample is strictly
        // newer, by seconds first and nanoseconds on a tie. A copy bearing the sample's own time
        // is therefore left alone until the sample changes.
        if (present && !(refresh && S_ISREG(to.st_mode) &&
                         (from.st_mtim.tv_sec > to.st_mtim.tv_sec ||
                          (from.st_mtim.tv_sec == to.st_mtim.tv_sec &&
                           from.st_mtim.tv_nsec > to.st_mtim.tv_nsec)))) {
            continue;
        }
        std::string bytes;
        if (!read_whole_file(sample + "/" + name, &bytes)) {
            notes.push_back(name + " of the sample universe " + sample + " can't be read: " +
                            std::strerror(errno));
            continue;
        }
        // What is replaced may be the user's own edit, made before the
        // sample changed: it is kept beside, one generation back.
        std::string old;
        const bool readable = present && read_whole_file(here, &old);
        // Equal contents need neither a copy nor a .old file. The file keeps its older time, so
        // the two are read and compared again at the next start.
        if (readable && old == bytes) {
            continue;
        }
        // The old contents must be stored before the new ones are written. If that fails the file
        // stays as it is, since going on would lose the user's edit.
        if (readable && !write_file_atomic(here + ".old", old.data(), old.size())) {
            notes.push_back("can't keep " + here + " as " + here + ".old in " + folder +
                            ", so it is not refreshed: " + std::strerror(errno));
            continue;
        }
        // A replacement goes to the name found here, so that a file spelt in another case is not
        // joined by a second one in the sample's spelling.
        if (!copy_in(present ? here : name, bytes, from.st_mtim)) {
            notes.push_back("can't write " + name + " into " + folder + ": " +
                            std::strerror(errno));
        } else if (present) {
            notes.push_back(here + " in " + folder +
                            " refreshed from the sample universe (the one it replaced is " +
                            here + ".old)");
        }
    }
    *has_def = has_entry("PIXELS.DEF");
    return notes;
}

// Entering the folder comes before filling it, because the refresh works on the current folder. An
// empty `folder` together with an empty `problem` means that the program flies where it was
// started.
UniverseChoice choose_universe(const UniverseRequest& request) {
    UniverseChoice choice;
    const std::string sample = installed_sample_folder(request.own_file, request.sample_from_bin);
    const std::string start = current_folder();
    std::string reason;
    bool has_def = false;
    if (!request.named.empty()) {
        const std::string folder = absolute_path(start, request.named);
        // make_folders gives its reason in `reason`. If that is empty the folder was made and
        // chdir failed, so errno holds the cause.
        if (!make_folders(folder, &reason) || chdir(folder.c_str()) != 0) {
            choice.problem = "can't fly the universe in " + folder + ": " +
                             (reason.empty() ? std::strerror(errno) : reason);
            return choice;
        }
        choice.folder = folder;
        // A folder named on the command line is the user's world: only what
        // it lacks comes from the sample.
        if (!sample.empty()) {
            // Without refreshing, files already here are kept even when the sample's are newer.
            choice.notes = refresh_from_sample(sample, folder, false, &has_def);
        }
        return choice;
    }
    // A program without an installed sample stops here, as does one started where the name
    // PIXELS.DEF is taken, before any folder is made.
    if (sample.empty() || has_entry("PIXELS.DEF")) {
        return choice;
    }
    const std::string folder = user_universe_folder(request.xdg_data_home, request.home);
    if (folder.empty()) {
        choice.problem = "no folder for a universe of your own: neither XDG_DATA_HOME nor HOME "
                         "is set";
        return choice;
    }
    if (!make_folders(folder, &reason) || chdir(folder.c_str()) != 0) {
        choice.problem = "can't make the universe folder " + folder + ": " +
                         (reason.empty() ? std::strerror(errno) : reason);
        return choice;
    }
    choice.notes = refresh_from_sample(sample, folder, true, &has_def);
    if (!has_def) {
        // A folder without PIXELS.DEF can't be flown, so the program returns to where it started.
        // The notes are kept, since they tell which copy failed.
        if (chdir(start.c_str()) != 0) {
            choice.notes.push_back("can't go back to " + start + ": " + std::strerror(errno));
        }
        choice.problem = "can't make the universe folder " + folder +
                         ": PIXELS.DEF could not be put into it";
        return choice;
    }
    choice.folder = folder;
    choice.implicit = true;
    return choice;
}

// The current folder is searched for the saved situation, so this must run after the universe
// folder has been entered. Words given by the user pass through unchanged.
std::vector<std::string> menu_words(const std::vector<std::string>& words) {
    if (!words.empty() || has_entry("QUORVELT.SIT")) {
        return words;
    }
    return {"120", "pixels", "300", "objects"};
}

std::string absolute_path(const std::string& folder, const std::string& path) {
    if (path.empty() || path[0] == '/') {
        return path;
    }
    // The parts are only joined, not tidied: "../b" against "/a" becomes "/a/../b".
    return folder + "/" + path;
}

// An unset variable and an empty one both come out as "", and the folder choice treats them alike.
static std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

int enter_universe(Options& options, const std::string& named) {
    UniverseRequest request;
    request.named = named;
    char own[PATH_MAX];
    // readlink writes no closing zero, so the string is built from the length it returns. On
    // failure own_file stays empty, and no installed sample is looked for.
    const ssize_t n = readlink("/proc/self/exe", own, sizeof own - 1);
    if (n > 0) {
        request.own_file.assign(own, static_cast<size_t>(n));
    }
    request.sample_from_bin = QUORVELT_SAMPLE_FROM_BIN;
    request.xdg_data_home = environment("XDG_DATA_HOME");
    request.home = environment("HOME");
    // This must be taken before choose_universe, which may change the current folder. Relative
    // file names given by the user are meant from here.
    const std::string start = current_folder();
    const UniverseChoice choice = choose_universe(request);
    for (const std::string& note : choice.notes) {
        std::fprintf(stderr, "quorvelt: %s\n", note.c_str());
    }
    if (!choice.problem.empty()) {
        std::fprintf(stderr, "quorvelt: %s\n", choice.problem.c_str());
        // A folder named on the command line must be flown or nothing; the
        // user's own is only a convenience, and start-up then says what it
        // always said of a folder without PIXELS.DEF.
        return named.empty() ? -1 : 1;
    }
    // The current folder did not change, so the options keep their relative names and the words
    // are not replaced.
    if (choice.folder.empty()) {
        return -1;
    }
    if (choice.implicit) {
        std::fprintf(stderr, "quorvelt: flying the universe in %s\n", choice.folder.c_str());
    }
    // A recording "f.qrf" given in "/tmp" becomes "/tmp/f.qrf"; left relative, it would be looked
    // for in the universe folder. Empty names stay empty.
    options.recording = absolute_path(start, options.recording);
    options.ghost = absolute_path(start, options.ghost);
    user_session.settings.keep_file = absolute_path(start, user_session.settings.keep_file);
    if (options.action == Options::Action::kRun) {
        options.words = menu_words(options.words);
    }
    return -1;
}

std::string universe_help() {
    return "  --universe DIR     fly the universe in DIR (made when missing; what it\n"
           "                     lacks of the sample universe is put in)\n"
           "Installed, started where there is no PIXELS.DEF and without --universe,\n"
           "the program flies its own universe in $XDG_DATA_HOME/quorvelt\n"
           "(~/.local/share/quorvelt), made from the installed sample and brought up\n"
           "to date with it; saves, notes and snapshots there are never touched.\n";
}
