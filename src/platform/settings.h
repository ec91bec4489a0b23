// The player's settings for the desktop program: the window, the mouse, the
// controllers and extra keys for the commands. The defaults are the program
// as it is without a settings file; only the desktop backend reads them, so
// scripted runs, recordings and saved situations see a setting only through
// the input it produces.
#pragma once

#include <cstdint>
#include <string>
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
};

extern Settings settings;

void reset_settings_state();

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

// Writes `text` to `path` through a temporary file renamed over it, making
// the folders on the way. False (and nothing left behind) when it can't.
bool write_settings_file(const std::string& path, const std::string& text);

// The usage code of a key named in the settings file ("F4", "D", "Space",
// "PageUp", ...), or -1.
int key_usage_from_name(const std::string& name);
