// The settings' values, names and default file.
#include "platform/settings.h"

#include "platform/files.h"
#include "platform/keycodes.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Folds only ASCII A to Z, whatever the locale; other bytes pass through as they are.
std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// Leaves *out alone when the word isn't recognised, as the two number parsers below also do.
bool parse_bool(const std::string& value, bool* out) {
    const std::string v = lower(value);
    if (v == "yes" || v == "true" || v == "on" || v == "1") {
        *out = true;
        return true;
    }
    if (v == "no" || v == "false" || v == "off" || v == "0") {
        *out = false;
        return true;
    }
    return false;
}

bool parse_int(const std::string& value, long low, long high, int* out) {
    // strtol reads an empty string as 0 with nothing left over, which would otherwise pass as a
    // valid number.
    if (value.empty()) {
        return false;
    }
    // strtol sets errno on overflow but doesn't clear it on success, so an old error would make a
    // good number fail.
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(value.c_str(), &end, 10);
    // The end check refuses trailing text: "12px" stops at the p. Both bounds are inclusive and
    // must fit in an int for the cast below.
    if (errno != 0 || *end != '\0' || n < low || n > high) {
        return false;
    }
    *out = static_cast<int>(n);
    return true;
}

bool parse_factor(const std::string& value, double* out) {
    if (value.empty()) {
        return false;
    }
    char* end = nullptr;
    const double d = std::strtod(value.c_str(), &end);
    // The isfinite test is what stops "nan", which would slip past both comparisons. 0 is refused,
    // 100 is accepted.
    if (*end != '\0' || !std::isfinite(d) || d <= 0.0 || d > 100.0) {
        return false;
    }
    *out = d;
    return true;
}

// Names are kept in lower case because key_usage_from_name lowers its input before comparing.
struct NamedKey {
    const char* name;
    int usage;
};

// Keys a command can be given, by the names the settings file uses.
const NamedKey kNamedKeys[] = {
    {"f1", 58},     {"f2", 59},     {"f3", 60},     {"f4", 61},        {"f5", 62},
    {"f6", 63},     {"f7", 64},     {"f8", 65},     {"f9", 66},        {"f11", 68},
    {"space", 44},  {"enter", 40},  {"tab", 43},    {"backspace", 42}, {"insert", 73},
    {"home", 74},   {"pageup", 75}, {"delete", 76}, {"end", 77},       {"pagedown", 78},
    {"right", 79},  {"left", 80},   {"down", 81},   {"up", 82},        {"minus", 45},
    {"equals", 46}, {"comma", 54},  {"period", 55}, {"slash", 56},     {"semicolon", 51},
};

// The character and scan pair is copied into a KeyBinding by apply_key. Names must be lower case
// here, since apply_setting passes the name already lowered.
struct Command {
    const char* name;
    uint8_t character;
    uint8_t scan;
};

// The commands that can be given a key, with the keystroke they stand for.
const Command kCommands[] = {
    {"spin", 0, kScanF1},          {"lead", 0, kScanF2},
    {"extr", 0, kScanF3},          {"dock", 0, kScanF4},
    {"orig", 0, kScanF5},          {"snapshot", 0, kScanF6},
    {"pick_up", 0, kScanPageUp},   {"put_down", 0, kScanPageDown},
    {"thrust_up", 0, kScanCtrlUp}, {"thrust_cut", 0, kScanCtrlDown},
    {"mouse_look", 'm', 0x32},
};

// Expects a lowered name and returns an empty string for success, otherwise the text to show. A
// field is written only once its value has parsed.
std::string apply_window(Settings& s, const std::string& name, const std::string& value) {
    if (name == "width") {
        return parse_int(value, 320, 16384, &s.window_width)
                   ? ""
                   : "width must be a whole number from 320 to 16384";
    }
    if (name == "height") {
        return parse_int(value, 200, 16384, &s.window_height)
                   ? ""
                   : "height must be a whole number from 200 to 16384";
    }
    if (name == "x" || name == "y") {
        // References let one branch serve both axes: the flag and the number must belong to the
        // same one.
        bool& set = name == "x" ? s.window_x_set : s.window_y_set;
        int& place = name == "x" ? s.window_x : s.window_y;
        if (lower(value) == "centered" || lower(value) == "centred") {
            // Only the flag is cleared; the old number stays in place and means nothing while the
            // flag is false.
            set = false;
            return "";
        }
        int n = 0;
        if (!parse_int(value, -100000, 100000, &n)) {
            return name + " must be a position in pixels, or centered";
        }
        set = true;
        place = n;
        return "";
    }
    if (name == "fullscreen") {
        return parse_bool(value, &s.fullscreen) ? "" : "fullscreen must be yes or no";
    }
    if (name == "aspect") {
        if (value == "4:3") {
            s.file_aspect = Aspect::kFourThree;
        } else if (lower(value) == "square") {
            s.file_aspect = Aspect::kSquare;
        } else {
            return "aspect must be 4:3 or square";
        }
        return "";
    }
    return "unknown setting '" + name + "' in [window]";
}

// Returns like apply_window. A command can hold several keys: "dock = D" followed by "dock = E"
// leaves both bound.
std::string apply_key(Settings& s, const std::string& name, const std::string& value) {
    for (const Command& c : kCommands) {
        if (name != c.name) {
            continue;
        }
        const int usage = key_usage_from_name(value);
        if (usage < 0) {
            return "unknown key '" + value + "' for " + name;
        }
        // A key gives one command at most, so the later line wins: "dock = D" and then "spin = D"
        // leaves D giving spin.
        for (KeyBinding& b : s.bindings) {
            if (b.usage == usage) {
                b.character = c.character;
                b.scan = c.scan;
                return "";
            }
        }
        s.bindings.push_back(KeyBinding{usage, c.character, c.scan});
        return "";
    }
    return "unknown command '" + name + "' in [keys]";
}

} // namespace

int key_usage_from_name(const std::string& name) {
    const std::string n = lower(name);
    if (n.size() == 1 && n[0] >= 'a' && n[0] <= 'z') {
        // USB HID numbers the letters in a row from 4, so "D" gives 4 + 3 = 7.
        return 4 + (n[0] - 'a');
    }
    if (n.size() == 1 && n[0] >= '1' && n[0] <= '9') {
        // The digits run from 1 at 30 to 9 at 38, and 0 comes after 9, which is why it has its own
        // case below.
        return 30 + (n[0] - '1');
    }
    if (n == "0") {
        return 39;
    }
    // A name missing from the table, such as "f10", falls through to -1, which apply_key reports
    // as an unknown key.
    for (const NamedKey& k : kNamedKeys) {
        if (n == k.name) {
            return k.usage;
        }
    }
    return -1;
}

// Picks the parser by section and name, with the range for each number given at the call. The
// lowered forms are used for matching, while most messages quote the name as the player spelled
// it.
std::string apply_setting(Settings& s, const std::string& section, const std::string& name,
                          const std::string& value) {
    const std::string sec = lower(section);
    const std::string key = lower(name);
    // The parsers write into this copy, so a refused value can't leave the caller's settings half
    // changed.
    Settings changed = s;
    std::string problem;
    const char* kFactor = " must be a number above 0, at most 100";
    if (sec == "window") {
        problem = apply_window(changed, key, value);
    } else if (sec == "mouse" && key == "sensitivity") {
        problem = parse_factor(value, &changed.mouse_sensitivity) ? "" : name + kFactor;
    } else if (sec == "mouse" && key == "swap_buttons") {
        problem = parse_bool(value, &changed.swap_buttons) ? "" : name + " must be yes or no";
    } else if (sec == "controller" && key == "dead_zone") {
        problem = parse_int(value, 0, 32000, &changed.pad_dead_zone)
                      ? ""
                      : name + " must be a whole number from 0 to 32000";
    } else if (sec == "controller" && key == "sensitivity") {
        problem = parse_factor(value, &changed.pad_sensitivity) ? "" : name + kFactor;
    } else if (sec == "display" && key == "confirmations") {
        problem = parse_bool(value, &changed.confirmations) ? "" : name + " must be yes or no";
    } else if (sec == "display" && key == "attract") {
        problem = parse_int(value, 0, 3600, &changed.attract_seconds)
                      ? ""
                      : name + " must be a whole number of seconds from 0 (never) to 3600";
    } else if (sec == "keys") {
        problem = apply_key(changed, key, value);
    } else if (sec.empty()) {
        problem = "'" + name + "' is outside a [section]";
    } else if (sec == "mouse" || sec == "controller" || sec == "display") {
        // Reached only when a known section has no such name; [window] and [keys] report their own
        // unknown names.
        problem = "unknown setting '" + name + "' in [" + section + "]";
    } else {
        problem = "unknown section [" + section + "]";
    }
    if (problem.empty()) {
        s = changed;
    }
    return problem;
}

// Built on the first call and kept for the whole run, so the reference stays valid. Names and
// values here must be ones apply_setting accepts. The text turns confirmations on and sets attract
// to 30, while a fresh Settings has them off and 0.
const std::string& default_settings_text() {
    static const std::string text =
        "# QUORVELT settings. Lines starting with # or ; are comments.\n"
        "# The command line overrides them: --fullscreen, --window WxH,\n"
        "# --aspect square, --config FILE.\n"
        "\n"
        "[window]\n"
        "width = 960\n"
        "height = 720\n"
        "# A position in pixels from the top left of the desktop, or centered.\n"
        "x = centered\n"
        "y = centered\n"
        "fullscreen = no\n"
        "# 4:3 as a monitor of the time showed it, or square pixels.\n"
        "aspect = 4:3\n"
        "\n"
        "[mouse]\n"
        "# Multiplies the mouse motion: 2 turns the view twice as far.\n"
        "sensitivity = 1\n"
        "# yes: the right button acts as the left and the left as the right.\n"
        "swap_buttons = no\n"
        "\n"
        "[controller]\n"
        "# How far the left stick must go (of 32767) before the view turns.\n"
        "dead_zone = 8000\n"
        "# Multiplies how fast the left stick turns the view.\n"
        "sensitivity = 1\n"
        "\n"
        "[display]\n"
        "# A line over the picture for two seconds saying what a key did (a save,\n"
        "# a restore, a snapshot, x, i, e, Tab, Caps Lock). Never in the picture,\n"
        "# its snapshots or recordings.\n"
        "confirmations = yes\n"
        "# Seconds at the title without a key before a flight recorded in the\n"
        "# universe's folder (ATTRACT.QRF) plays behind it; any key returns to\n"
        "# the title. 0: never.\n"
        "attract = 30\n"
        "\n"
        "[keys]\n"
        "# A key added to a command (its own key keeps working), for example\n"
        "#   dock = D\n"
        "# Commands: spin, lead, extr, dock, orig, snapshot, pick_up, put_down,\n"
        "# thrust_up, thrust_cut, mouse_look. Keys: A-Z, 0-9, F1-F9, F11, Space,\n"
        "# Enter, Tab, Backspace, Insert, Home, PageUp, Delete, End, PageDown,\n"
        "# Up, Down, Left, Right, Minus, Equals, Comma, Period, Slash, Semicolon.\n";
    return text;
}

std::string settings_file_path() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // The slash test passes over an empty or relative value and falls back to HOME.
    if (xdg != nullptr && xdg[0] == '/') {
        return std::string(xdg) + "/quorvelt/quorvelt.cfg";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.config/quorvelt/quorvelt.cfg";
    }
    return "";
}

namespace {

// The temporary a settings write makes beside the file: the file's name,
// ".new-" and the process's number, so that a write killed before its
// rename is known by its dead process.
constexpr char kSettingsTemporary[] = ".new-";

// Holds the settings folder's lock while it lives: a read-modify-write of
// the file is never interleaved with another instance's. Waits at most two
// seconds for it; without it (a folder that takes no locks, or an instance
// that holds on) the write goes ahead as before.
class FolderLock {
  public:
    explicit FolderLock(const std::string& path) {
        fd_ = open(folder_of_path(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) {
            return;
        }
        for (int attempt = 0; attempt < 200; ++attempt) {
            if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) {
                break;
            }
            usleep(10000);
        }
        close(fd_);
        fd_ = -1;
    }
    ~FolderLock() {
        if (fd_ >= 0) {
            close(fd_); // the lock goes with the descriptor
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

  private:
    int fd_ = -1;
};

// Writes the file, its folders made first; the caller holds the lock.
bool write_settings_locked(const std::string& path, const std::string& text) {
    ReplacingFile file;
    ReplaceRules rules;
    rules.temporary_suffix = kSettingsTemporary + std::to_string(getpid());
    rules.through_link = true;
    rules.new_mode = 0644;
    if (!begin_replacing_file(&file, path, rules).empty()) {
        return false;
    }
    if (!write_replacing_file(&file, text.data(), text.size())) {
        abandon_replacing_file(&file);
        return false;
    }
    return finish_replacing_file(&file).empty();
}

bool make_folders_of(const std::string& path) {
    // Every folder on the way, as mkdir -p makes them.
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return true;
}

} // namespace

bool write_settings_file(const std::string& path, const std::string& text) {
    if (is_program_input_name(path) || !make_folders_of(path)) {
        return false;
    }
    FolderLock lock(path);
    return write_settings_locked(path, text);
}

void remove_stale_settings_files(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    const std::string file = real != nullptr ? std::string(real) : path;
    std::free(real);
    const std::string folder = folder_of_path(file);
    const size_t slash = file.rfind('/');
    const std::string prefix =
        (slash == std::string::npos ? file : file.substr(slash + 1)) + kSettingsTemporary;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    std::vector<std::string> stale;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size() ||
            name.size() > prefix.size() + 9) {
            continue;
        }
        const std::string digits = name.substr(prefix.size());
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits[0] == '0') {
            continue;
        }
        const pid_t pid = static_cast<pid_t>(std::strtol(digits.c_str(), nullptr, 10));
        // Only a write whose process is gone; a running instance's stays.
        if (pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH) {
            stale.push_back(folder + "/" + name);
        }
    }
    closedir(dir);
    for (const std::string& name : stale) {
        struct stat st;
        if (lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()) {
            unlink(name.c_str());
        }
    }
}

// Copies field by field, so a new WindowPlace field needs its line here as well.
WindowPlace window_place_of(const Settings& s) {
    WindowPlace p;
    p.width = s.window_width;
    p.height = s.window_height;
    p.x_set = s.window_x_set;
    p.x = s.window_x;
    p.y_set = s.window_y_set;
    p.y = s.window_y;
    p.fullscreen = s.fullscreen;
    return p;
}

namespace {

// Blanks as the reader (inih) skips them: every byte isspace takes.
bool blank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

size_t first_not_blank(const std::string& text, size_t from = 0) {
    while (from < text.size() && blank(text[from])) {
        ++from;
    }
    return from;
}

std::string trimmed(const std::string& text) {
    size_t first = first_not_blank(text);
    size_t last = text.size();
    while (last > first && blank(text[last - 1])) {
        --last;
    }
    return text.substr(first, last - first);
}

// The section a "[name]" line opens, or false for any other line. The name
// is taken as the reader (inih) takes it: everything between the brackets,
// blanks and all, so that a value is written only into a section that is
// read back ("[ window ]" and "[window\r]" are other sections than
// "[window]" to the reader).
bool section_line(const std::string& line, std::string* name) {
    const size_t first = first_not_blank(line);
    if (first == line.size() || line[first] != '[') {
        return false;
    }
    const size_t close = line.find(']', first);
    if (close == std::string::npos) {
        return false;
    }
    *name = lower(line.substr(first + 1, close - first - 1));
    return true;
}

// For a "name = value" (or "name: value") line: where its value starts and
// ends (before a trailing ; comment and blanks), and its name, blanks and
// comments told as the reader tells them.
bool setting_line(const std::string& line, std::string* name, size_t* value_start,
                  size_t* value_end) {
    const size_t first = first_not_blank(line);
    if (first == line.size() || line[first] == '#' || line[first] == ';' || line[first] == '[') {
        return false;
    }
    const size_t mark = line.find_first_of("=:", first);
    if (mark == std::string::npos || mark == first) {
        return false;
    }
    *name = lower(trimmed(line.substr(first, mark - first)));
    const size_t start = first_not_blank(line, mark + 1);
    size_t end = line.size();
    for (size_t i = start; i < line.size(); ++i) {
        if (line[i] == ';' && i > start && blank(line[i - 1])) {
            end = i;
            break;
        }
    }
    while (end > start && blank(line[end - 1])) {
        --end;
    }
    *value_start = start;
    *value_end = end;
    return true;
}

// True for a line the reader takes as going on with the value of the
// setting before it: after a setting of the same section, it begins with a
// blank and holds more than blanks and a comment.
bool continuation_line(const std::string& line, bool after_setting) {
    const size_t first = first_not_blank(line);
    return after_setting && first > 0 && first < line.size() && line[first] != '#' &&
           line[first] != ';';
}

} // namespace

std::string set_settings_values(const std::string& text, const std::string& section,
                                const std::vector<std::pair<std::string, std::string>>& values) {
    if (values.empty()) {
        return text;
    }
    const std::string wanted = lower(section);
    const std::string newline = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    // The lines, each with its own line end (the last may have none).
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        const size_t next = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(at, next - at));
        at = next;
    }
    std::vector<bool> found(values.size(), false);
    std::string current;
    bool in_section = false;
    size_t insert_at = std::string::npos; // after the section's last setting
    bool after_setting = false;           // a line with a blank first goes on with it
    bool replaced_before = false;         // the setting it goes on with was replaced
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string& line = lines[i];
        size_t body_end = line.size();
        if (body_end > 0 && line[body_end - 1] == '\n') {
            --body_end;
        }
        const std::string body = line.substr(0, body_end);
        std::string name;
        if (continuation_line(body, after_setting)) {
            // Part of the value before: replaced with it when that was.
            if (in_section) {
                insert_at = i + 1;
                if (replaced_before) {
                    line.clear();
                }
            }
            continue;
        }
        if (section_line(body, &name)) {
            in_section = name == wanted;
            after_setting = false;
            if (in_section) {
                insert_at = i + 1;
            }
            continue;
        }
        size_t start = 0;
        size_t end = 0;
        if (!setting_line(body, &name, &start, &end)) {
            continue;
        }
        after_setting = true;
        replaced_before = false;
        if (!in_section) {
            continue;
        }
        insert_at = i + 1;
        for (size_t v = 0; v < values.size(); ++v) {
            if (lower(values[v].first) == name) {
                found[v] = true;
                replaced_before = true;
                line = body.substr(0, start) + values[v].second + body.substr(end) +
                       line.substr(body_end);
            }
        }
    }
    std::string added;
    for (size_t v = 0; v < values.size(); ++v) {
        if (!found[v]) {
            added += values[v].first + " = " + values[v].second + newline;
        }
    }
    if (added.empty()) {
        std::string result;
        for (const std::string& line : lines) {
            result += line;
        }
        return result;
    }
    // A line that begins with a blank would go on with the value of a
    // setting put before it: then the settings go into a new section at
    // the end, as when there is no such section (the later one counts).
    // Blank lines and comments between do not end a value.
    bool next_goes_on = false;
    for (size_t i = insert_at; insert_at != std::string::npos && i < lines.size(); ++i) {
        std::string next = lines[i];
        if (!next.empty() && next.back() == '\n') {
            next.pop_back();
        }
        const size_t first = first_not_blank(next);
        if (first == next.size() || next[first] == ';' || next[first] == '#') {
            continue;
        }
        next_goes_on = continuation_line(next, true);
        break;
    }
    if (insert_at == std::string::npos || next_goes_on) {
        std::string result;
        for (const std::string& line : lines) {
            result += line;
        }
        if (!result.empty() && result.back() != '\n') {
            result += newline;
        }
        if (!result.empty()) {
            result += newline;
        }
        return result + "[" + section + "]" + newline + added;
    }
    if (insert_at > 0 && !lines[insert_at - 1].empty() && lines[insert_at - 1].back() != '\n') {
        lines[insert_at - 1] += newline;
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert_at), added);
    std::string result;
    for (const std::string& line : lines) {
        result += line;
    }
    return result;
}

std::vector<std::pair<std::string, std::string>> changed_window_values(const Settings& s,
                                                                       const WindowPlace& now) {
    std::vector<std::pair<std::string, std::string>> values;
    const WindowPlace& was = s.file_window;
    // A window's values go back as a whole: when any of them changed, all
    // of them but those the command line set are written, so that two
    // instances ending one after the other leave the values of one window,
    // never the width of one and the height of the other.
    // Kept within what the file takes back.
    const int width = now.width < 320 ? 320 : now.width > 16384 ? 16384 : now.width;
    const int height = now.height < 200 ? 200 : now.height > 16384 ? 16384 : now.height;
    const bool resized = !s.size_from_flag && (width != was.width || height != was.height);
    const bool moved = now.x_set != was.x_set || (now.x_set && now.x != was.x) ||
                       now.y_set != was.y_set || (now.y_set && now.y != was.y);
    const bool switched = !s.fullscreen_from_flag && now.fullscreen != was.fullscreen;
    if (!resized && !moved && !switched) {
        return values;
    }
    if (!s.size_from_flag) {
        values.emplace_back("width", std::to_string(width));
        values.emplace_back("height", std::to_string(height));
    }
    values.emplace_back("x", now.x_set ? std::to_string(now.x) : "centered");
    values.emplace_back("y", now.y_set ? std::to_string(now.y) : "centered");
    if (!s.fullscreen_from_flag) {
        values.emplace_back("fullscreen", now.fullscreen ? "yes" : "no");
    }
    return values;
}

bool keep_window_settings(const Settings& s, const WindowPlace& now) {
    if (s.keep_file.empty()) {
        return false;
    }
    const auto values = changed_window_values(s, now);
    if (values.empty()) {
        return false;
    }
    if (is_program_input_name(s.keep_file)) {
        return false;
    }
    // Read, changed and written under the folder's lock: two instances
    // ending together each change the file as the other left it.
    FolderLock lock(s.keep_file);
    std::string text;
    if (read_regular_file(s.keep_file, kLargestSettingsFile, &text).outcome != FileRead::kRead) {
        return false;
    }
    const std::string changed = set_settings_values(text, "window", values);
    return changed != text && write_settings_locked(s.keep_file, changed);
}
