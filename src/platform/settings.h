// The player's settings for the desktop program: the window, the mouse, the
// controllers and extra keys for the commands. The defaults are the program
// as it is without a settings file; only the desktop backend reads them, so
// scripted runs, recordings and saved situations see a setting only through
// the input it produces. The settings in force are the session's
// (user_session.settings, platform/session.h): a reset of the program keeps
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum class Aspect : uint8_t {
    kUnset, // as QUORVELT_ASPECT says, else 4:3
    kFourThree,
    kSquare,
};

// A key position (USB HID usage code) that gives a command's keystroke.
struct KeyBinding {
    int usage;
    uint8_t character;
    uint8_t scan;
};

// The window as the settings file gives it, or as it was when the program
// ended: its size and place when not in full screen, and full screen.
struct WindowPlace {
    int width = 960;
    int height = 720;
    bool x_set = false; // else centred
    int x = 0;
    bool y_set = false;
    int y = 0;
    bool fullscreen = false;
};

struct Settings {
    int window_width = 960;
    int window_height = 720;
    bool window_x_set = false; // else centred
    int window_x = 0;
    bool window_y_set = false;
    int window_y = 0;
    bool fullscreen = false;
    Aspect file_aspect = Aspect::kUnset; // from the settings file
    Aspect flag_aspect = Aspect::kUnset; // from --aspect, over everything
    double mouse_sensitivity = 1.0;      // multiplies the mouse motion
    bool swap_buttons = false;           // left and right mouse buttons
    int pad_dead_zone = 8000;            // of 0 .. 32767
    double pad_sensitivity = 1.0;
    std::vector<KeyBinding> bindings; // keys added to the commands' own
    bool confirmations = false;       // say what a key did over the picture
    // Seconds at the title without a key before the universe's attract
    // flight plays behind it; 0: never.
    int attract_seconds = 0;
    // Where the window is kept when the program ends (empty: nowhere), what
    // that file said of it, and what the command line set instead, which
    // is never written back.
    std::string keep_file;
    WindowPlace file_window;
    bool size_from_flag = false;
    bool fullscreen_from_flag = false;
};

// Sets `name` of `section` in `s` from its text `value` (section and name
// as the settings file spells them, without case). Returns an empty string,
// or what is wrong (then `s` is unchanged).
std::string apply_setting(Settings& s, const std::string& section, const std::string& name,
                          const std::string& value);

// The settings file the program writes on its first run: every setting at
// its default, each with a comment.
const std::string& default_settings_text();

// Where the settings file is: $XDG_CONFIG_HOME/quorvelt/quorvelt.cfg when
// XDG_CONFIG_HOME is an absolute path, else $HOME/.config/quorvelt/
// quorvelt.cfg; empty when neither can be told.
std::string settings_file_path();

// Settings files are small: one larger than this is not a settings file.
constexpr size_t kLargestSettingsFile = 1 << 20;

// Writes `text` to `path` through a temporary file made with O_EXCL beside
// the file and renamed over it, making the folders on the way. A path that
// is a symbolic link keeps its link: the file it leads to is replaced, with
// its permissions (a new file is 0644 less the umask). Never over a file
// the program reads from its folder (is_program_input_name). False (and
// nothing left behind) when it can't.
bool write_settings_file(const std::string& path, const std::string& text);

// Removes the temporaries ("<file>.new-<process>", regular files of this
// user) that settings writes killed before their rename left beside the
// settings file at `path`, those of processes that are gone. Called once
// at start-up, before the file is read.
void remove_stale_settings_files(const std::string& path);

// The usage code of a key named in the settings file ("F4", "D", "Space",
// "PageUp", ...), or -1.
int key_usage_from_name(const std::string& name);

// The window's settings as `s` holds them.
WindowPlace window_place_of(const Settings& s);

// A settings file's text with `values` (name, value) set in `section`: each
// line that sets one of them gets the new value, keeping its spacing and a
// trailing ; comment; a name without a line is added at the end of the
// section, a missing section at the end of the text. Every other line,
// comment and bad line is left as it is.
std::string set_settings_values(const std::string& text, const std::string& section,
                                const std::vector<std::pair<std::string, std::string>>& values);

// The [window] values to write for a window that is at `now` when the
// program ends: none when nothing differs from what the file said, else
// every value of the window but those the command line set (a window's
// values go back as a whole).
std::vector<std::pair<std::string, std::string>> changed_window_values(const Settings& s,
                                                                       const WindowPlace& now);

// Writes the changed window values into s.keep_file in place, as
// write_settings_file does. The read, the change and the write hold the
// settings folder's lock, so that two instances ending together leave the
// file as the later one changed the earlier one's. False, and the file
// untouched, when nothing changed, there is no such file, it is not a
// regular file of at most kLargestSettingsFile bytes, or it can't be read
// or written.
bool keep_window_settings(const Settings& s, const WindowPlace& now);
