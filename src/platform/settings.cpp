// The settings' values, names and default file.
#include "platform/settings.h"

#include "platform/keycodes.h"

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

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
    if (value.empty()) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(value.c_str(), &end, 10);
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
    if (*end != '\0' || !std::isfinite(d) || d <= 0.0 || d > 100.0) {
        return false;
    }
    *out = d;
    return true;
}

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
        bool& set = name == "x" ? s.window_x_set : s.window_y_set;
        int& place = name == "x" ? s.window_x : s.window_y;
        if (lower(value) == "centered" || lower(value) == "centred") {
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

std::string apply_key(Settings& s, const std::string& name, const std::string& value) {
    for (const Command& c : kCommands) {
        if (name != c.name) {
            continue;
        }
        const int usage = key_usage_from_name(value);
        if (usage < 0) {
            return "unknown key '" + value + "' for " + name;
        }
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
        return 4 + (n[0] - 'a');
    }
    if (n.size() == 1 && n[0] >= '1' && n[0] <= '9') {
        return 30 + (n[0] - '1');
    }
    if (n == "0") {
        return 39;
    }
    for (const NamedKey& k : kNamedKeys) {
        if (n == k.name) {
            return k.usage;
        }
    }
    return -1;
}

std::string apply_setting(Settings& s, const std::string& section, const std::string& name,
                          const std::string& value) {
    const std::string sec = lower(section);
    const std::string key = lower(name);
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
        problem = "unknown setting '" + name + "' in [" + section + "]";
    } else {
        problem = "unknown section [" + section + "]";
    }
    if (problem.empty()) {
        s = changed;
    }
    return problem;
}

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
    if (xdg != nullptr && xdg[0] == '/') {
        return std::string(xdg) + "/quorvelt/quorvelt.cfg";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.config/quorvelt/quorvelt.cfg";
    }
    return "";
}

bool write_settings_file(const std::string& path, const std::string& text) {
    // Every folder on the way, as mkdir -p makes them.
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
    }
    const std::string temporary = path + ".new-" + std::to_string(getpid());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (ok && done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0;
        done += ok ? static_cast<size_t>(n) : 0;
    }
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        unlink(temporary.c_str());
    }
    return ok;
}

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

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return "";
    }
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The section a "[name]" line opens, or false for any other line.
bool section_line(const std::string& line, std::string* name) {
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] != '[') {
        return false;
    }
    const size_t close = line.find(']', first);
    if (close == std::string::npos) {
        return false;
    }
    *name = lower(trimmed(line.substr(first + 1, close - first - 1)));
    return true;
}

// For a "name = value" (or "name: value") line: where its value starts and
// ends (before a trailing ; comment and spaces), and its name.
bool setting_line(const std::string& line, std::string* name, size_t* value_start,
                  size_t* value_end) {
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#' || line[first] == ';' ||
        line[first] == '[') {
        return false;
    }
    const size_t mark = line.find_first_of("=:", first);
    if (mark == std::string::npos || mark == first) {
        return false;
    }
    *name = lower(trimmed(line.substr(first, mark - first)));
    size_t start = line.find_first_not_of(" \t", mark + 1);
    if (start == std::string::npos) {
        start = line.size();
    }
    size_t end = line.size();
    for (size_t i = start; i < line.size(); ++i) {
        if (line[i] == ';' && i > start && (line[i - 1] == ' ' || line[i - 1] == '\t')) {
            end = i;
            break;
        }
    }
    while (end > start &&
           (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\r')) {
        --end;
    }
    *value_start = start;
    *value_end = end;
    return true;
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
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string& line = lines[i];
        size_t body_end = line.size();
        if (body_end > 0 && line[body_end - 1] == '\n') {
            --body_end;
        }
        const std::string body = line.substr(0, body_end);
        std::string name;
        if (section_line(body, &name)) {
            in_section = name == wanted;
            if (in_section) {
                insert_at = i + 1;
            }
            continue;
        }
        size_t start = 0;
        size_t end = 0;
        if (!in_section || !setting_line(body, &name, &start, &end)) {
            continue;
        }
        insert_at = i + 1;
        for (size_t v = 0; v < values.size(); ++v) {
            if (lower(values[v].first) == name) {
                found[v] = true;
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
    if (insert_at == std::string::npos) {
        // No such section: a new one at the end.
        std::string result = text;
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
    FILE* f = std::fopen(s.keep_file.c_str(), "rb");
    if (f == nullptr) {
        return false;
    }
    std::string text;
    char chunk[4096];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        text.append(chunk, n);
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        return false;
    }
    const std::string changed = set_settings_values(text, "window", values);
    return changed != text && write_settings_file(s.keep_file, changed);
}
