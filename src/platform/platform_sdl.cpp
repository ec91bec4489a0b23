// The desktop backend: the backend contract of platform.h over SDL2. This is
// the only file of the program that speaks to SDL.
//
// The window shows the 320 x 200 image at 4:3 (QUORVELT_ASPECT=square or the
// settings: square pixels) with nearest-neighbour scaling and black bars. Keys are read
// by position, as a US keyboard, and become keyboard-buffer keystrokes
// through the table of keymap.cpp. The mouse is held in relative mode while
// the window has it; Ctrl+F10 and focus loss let it go, a click takes it
// back (that click is not passed on). Game controllers, plugged in before
// or while the program runs, become keystrokes and mouse motion through
// controller_map.cpp.
#include "base/exit.h"
#include "platform/backend.h"
#include "platform/controller_map.h"
#include "platform/keymap.h"
#include "platform/overlay.h"
#include "platform/platform.h"
#include "platform/settings.h"
#include "platform/window_image.h"

#include <SDL.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The shortest time between two looks at the input.
constexpr uint64_t kInputLookNs = 1000000;

struct SdlState {
    bool video_ready;
    bool video_failed;
    SDL_Window* window;
    SDL_Renderer* renderer;
    SDL_Texture* texture;
    bool fullscreen;
    bool opened_once; // the settings' full screen is taken at the first open
    bool square_pixels;
    bool quit_requested;
    bool looked; // input was looked at once, at looked_ns
    uint64_t looked_ns;
    // The mouse: held (relative mode) or free; the first focus takes it.
    bool mouse_held;
    bool had_focus;
    uint8_t swallowed; // buttons whose press took the mouse back
    int32_t motion_x;  // motion since the last backend_read_mouse
    int32_t motion_y;
    double motion_carry_x; // fractions of a count left by the sensitivity
    double motion_carry_y;
    uint8_t buttons_down;
    uint8_t buttons_clicked; // pressed since the last backend_read_mouse
    // Without a graphics processor (OpenGL drawn in software, or no
    // renderer but SDL's own software one) the image is scaled here, straight
    // into the window's surface, and only the rows that changed are redrawn
    // and sent: scaling a streaming texture in software costs far more.
    bool use_surface;
    bool surface_stale; // the window's surface must be redrawn whole
    // While the window is minimised or unmapped nobody can see it: shows
    // only keep the image and palette, and the first show after it comes
    // back draws it whole.
    bool missed_show;
    uint8_t shown_image[kImageBytes];
    uint8_t shown_palette[768];
    ChangedRows changed_rows; // what the show being drawn changed
    bool have_image;
    uint32_t surface_colour[256]; // the palette in the surface's pixel format
    WindowScaler scaler;
    std::vector<SDL_Rect> changed; // the window rectangles a show changed
    uint32_t overlay_version;      // of the lines last drawn over the picture
    std::string caption;           // what the window's title says after the name
    // The game controllers open now, and what their buttons and sticks do.
    std::vector<SDL_GameController*> controllers;
    ControllerMap pad;
    // The window as the player last left it, kept in the settings file when
    // the program ends; where it opened, to tell whether it was moved.
    bool place_known;
    WindowPlace place;
    bool opened_known;
    int opened_x;
    int opened_y;
};

SdlState sdl;

volatile sig_atomic_t quit_signal = 0;

// The terminal as it was before backend_text_read_key put it into raw
// mode, while it is in raw mode.
termios saved_terminal;
volatile sig_atomic_t terminal_raw = 0;

// How long the program has, after SIGINT or SIGTERM, to reach its next look
// at the input and end there as Esc does; a frame or a start-up step that
// takes longer ends it at the deadline. Once a look has seen the request the
// deadline is off: the program is ending in order, and what it finishes on
// the way (a recording completed and renamed into place) is not cut off.
constexpr time_t kQuitDeadlineSeconds = 1;

// Ends the process at once, from a signal handler or from within the
// display library: the terminal goes back to how it was, and the code is
// that of an orderly quit. The window goes with the process; the keyboard
// byte is the program's own and needs nothing. Only async-signal-safe calls.
[[noreturn]] void end_at_once() {
    if (terminal_raw != 0) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
    }
    _exit(0);
}

// SIGINT and SIGTERM ask the program to end as Esc does, at its next look at
// the input. A second one, or the deadline, ends it at once.
void on_quit_signal(int) {
    if (quit_signal != 0) {
        end_at_once();
    }
    quit_signal = 1;
    itimerval deadline;
    std::memset(&deadline, 0, sizeof deadline);
    deadline.it_value.tv_sec = kQuitDeadlineSeconds;
    setitimer(ITIMER_REAL, &deadline, nullptr);
}

void on_quit_deadline(int) {
    end_at_once();
}

// The program has seen the request to end: the deadline is off.
void cancel_quit_deadline() {
    itimerval none;
    std::memset(&none, 0, sizeof none);
    setitimer(ITIMER_REAL, &none, nullptr);
}

struct SignalSetup {
    SignalSetup() {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = on_quit_signal;
        sigemptyset(&action.sa_mask);
        // No SA_RESTART: a read of the terminal returns when a signal comes.
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
        action.sa_handler = on_quit_deadline;
        sigaction(SIGALRM, &action, nullptr);
    }
};
SignalSetup signal_setup;

// Called by Xlib when the connection to the X server is gone (the server
// ended, the window was killed). Xlib's own handler calls exit, whose exit
// handlers (SDL_Quit) then wait on the dead connection for ever; this one
// ends the process at once, as a closed window ends the program, code 0.
int on_display_lost(void*) {
    static const char kMessage[] = "QUORVELT: the connection to the display was lost\n";
    ssize_t written = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    (void)written;
    end_at_once();
}

// Puts on_display_lost in place when SDL drives an X display. Xlib is
// reached through the dynamic linker, as SDL itself may load it, so that
// the program neither builds nor links against it.
void watch_x_connection() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) {
        return;
    }
    using IoErrorHandler = int (*)(void*);
    using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
    void* symbol = dlsym(RTLD_DEFAULT, "XSetIOErrorHandler");
    if (symbol == nullptr) {
        if (void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD)) {
            symbol = dlsym(xlib, "XSetIOErrorHandler");
        }
    }
    if (symbol != nullptr) {
        reinterpret_cast<SetIoErrorHandler>(symbol)(on_display_lost);
    }
}

// True when SDL runs on a driver that shows nothing (no display was found
// and it fell back to one) although the user did not name it in
// SDL_VIDEODRIVER.
bool fell_back_to_no_display() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr) {
        return false;
    }
    bool shows_nothing = false;
    for (const char* name : {"offscreen", "dummy", "evdev"}) {
        shows_nothing = shows_nothing || SDL_strcasecmp(driver, name) == 0;
    }
    if (!shows_nothing) {
        return false;
    }
    // SDL_VIDEODRIVER may name several drivers, separated by commas.
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const size_t length = std::strlen(driver);
    for (const char* p = asked; p != nullptr && *p != '\0';) {
        const char* comma = std::strchr(p, ',');
        const size_t n = comma != nullptr ? static_cast<size_t>(comma - p) : std::strlen(p);
        if (n == length && SDL_strncasecmp(p, driver, n) == 0) {
            return false;
        }
        p = comma != nullptr ? comma + 1 : nullptr;
    }
    return true;
}

// Notes the window as it is now: full screen or not, and while it is not in
// full screen (where it has the desktop's size) its size, and its place on
// each axis it was moved along since it opened.
void note_window_place() {
    if (sdl.window == nullptr || !sdl.place_known) {
        return;
    }
    sdl.place.fullscreen = sdl.fullscreen;
    if (sdl.fullscreen) {
        return;
    }
    int w = 0;
    int h = 0;
    int x = 0;
    int y = 0;
    SDL_GetWindowSize(sdl.window, &w, &h);
    SDL_GetWindowPosition(sdl.window, &x, &y);
    sdl.place.width = w;
    sdl.place.height = h;
    if (!sdl.opened_known) {
        return;
    }
    if (x != sdl.opened_x) {
        sdl.place.x_set = true;
        sdl.place.x = x;
    }
    if (y != sdl.opened_y) {
        sdl.place.y_set = true;
        sdl.place.y = y;
    }
}

// Where the window opened, once it is shown in a window (not full screen).
void note_opened_place() {
    if (sdl.window == nullptr || sdl.fullscreen || sdl.opened_known) {
        return;
    }
    SDL_GetWindowPosition(sdl.window, &sdl.opened_x, &sdl.opened_y);
    sdl.opened_known = true;
}

// The window's size, place and full screen into the settings file when
// they changed. A file that can't be written is left as it is.
void keep_window() {
    try {
        note_window_place();
        if (sdl.place_known) {
            keep_window_settings(settings, sdl.place);
        }
    } catch (...) {
        // Out of memory: the file stays as it was.
    }
}

// At the end of a program that still has its window (the usual ends close
// it first, and keep it there: after SIGINT or SIGTERM the deadline may end
// the process before it returns from main).
void keep_window_at_exit() {
    keep_window();
}

bool init_video() {
    if (sdl.video_ready) {
        return true;
    }
    if (sdl.video_failed) {
        return false;
    }
    // The program keeps its own signal handlers.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    // One motion count per unit the mouse reports, whatever the window size.
    SDL_SetHint(SDL_HINT_MOUSE_RELATIVE_SCALING, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        sdl.video_failed = true;
        return false;
    }
    // Without controller support the program runs on keyboard and mouse.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "QUORVELT: no game controllers: %s\n", SDL_GetError());
    }
    std::atexit(SDL_Quit);
    // Before SDL_Quit (the later handler runs first), while the window is.
    std::atexit(keep_window_at_exit);
    watch_x_connection();
    sdl.video_ready = true;
    return true;
}

uint8_t button_bit(uint8_t sdl_button) {
    switch (sdl_button) {
    case SDL_BUTTON_LEFT:
        return settings.swap_buttons ? 2 : 1;
    case SDL_BUTTON_RIGHT:
        return settings.swap_buttons ? 1 : 2;
    case SDL_BUTTON_MIDDLE:
        return 4;
    default:
        return 0;
    }
}

void hold_mouse() {
    sdl.mouse_held = true;
    SDL_SetRelativeMouseMode(SDL_TRUE);
}

void free_mouse() {
    sdl.mouse_held = false;
    sdl.buttons_down = 0;
    sdl.swallowed = 0;
    SDL_SetRelativeMouseMode(SDL_FALSE);
}

// The colour of the lines over the picture, and how thick they are drawn
// for a picture `w` window pixels wide.
constexpr uint8_t kOverlayRed = 150;
constexpr uint8_t kOverlayGreen = 255;
constexpr uint8_t kOverlayBlue = 210;
int overlay_thickness(int w) {
    const int t = w / 480;
    return t < 1 ? 1 : t;
}

// Draws the overlay's lines into 32-bit `pixels` over the picture at `place`.
void draw_overlay_pixels(uint32_t* pixels, int pitch, int width, int height, PixelRect place,
                         uint32_t colour) {
    const int t = overlay_thickness(place.w);
    const float sx = static_cast<float>(place.w) / kScreenWidth;
    const float sy = static_cast<float>(place.h) / kScreenHeight;
    for (const OverlaySegment& s : window_overlay.segments) {
        const float x1 = place.x + s.x1 * sx;
        const float y1 = place.y + s.y1 * sy;
        const float x2 = place.x + s.x2 * sx;
        const float y2 = place.y + s.y2 * sy;
        const float dx = x2 - x1;
        const float dy = y2 - y1;
        const int steps = static_cast<int>(std::fmax(std::fabs(dx), std::fabs(dy))) + 1;
        for (int i = 0; i <= steps; ++i) {
            const int cx = static_cast<int>(x1 + dx * i / steps);
            const int cy = static_cast<int>(y1 + dy * i / steps);
            for (int oy = 0; oy < t; ++oy) {
                for (int ox = 0; ox < t; ++ox) {
                    const int px = cx + ox;
                    const int py = cy + oy;
                    if (px >= 0 && py >= 0 && px < width && py < height) {
                        uint32_t* row = reinterpret_cast<uint32_t*>(
                            reinterpret_cast<uint8_t*>(pixels) + py * pitch);
                        row[px] = colour;
                    }
                }
            }
        }
    }
}

// Where the image goes in a window of out_w x out_h.
SDL_Rect image_rect(int out_w, int out_h) {
    const PixelRect place = image_place(out_w, out_h, sdl.square_pixels);
    return SDL_Rect{place.x, place.y, place.w, place.h};
}

// Draws the changed parts of the shown image (all of it when `changed` is
// null) into the window's surface and sends what changed to the screen. A
// stale surface (new, resized, uncovered) is redrawn whole, black bars
// included.
void draw_surface_rows(const ChangedRows* changed) {
    SDL_Surface* surface = SDL_GetWindowSurface(sdl.window);
    if (surface == nullptr || surface->format->BytesPerPixel != 4 || !sdl.have_image) {
        return;
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        return;
    }
    const bool whole_window = sdl.surface_stale;
    if (whole_window) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        changed = nullptr;
    }
    const WindowPixels window{static_cast<uint32_t*>(surface->pixels), surface->pitch, surface->w,
                              surface->h};
    const PixelRect place = image_place(surface->w, surface->h, sdl.square_pixels);
    const std::vector<PixelRect>& rects =
        sdl.scaler.draw(sdl.shown_image, sdl.surface_colour, changed, window, place);
    if (!window_overlay.segments.empty()) {
        draw_overlay_pixels(static_cast<uint32_t*>(surface->pixels), surface->pitch, surface->w,
                            surface->h, place,
                            SDL_MapRGB(surface->format, kOverlayRed, kOverlayGreen, kOverlayBlue));
    }
    sdl.changed.clear();
    for (const PixelRect& r : rects) {
        sdl.changed.push_back(SDL_Rect{r.x, r.y, r.w, r.h});
    }
    if (SDL_MUSTLOCK(surface)) {
        SDL_UnlockSurface(surface);
    }
    if (whole_window) {
        SDL_UpdateWindowSurface(sdl.window);
    } else if (!sdl.changed.empty()) {
        SDL_UpdateWindowSurfaceRects(sdl.window, sdl.changed.data(),
                                     static_cast<int>(sdl.changed.size()));
    }
    sdl.surface_stale = false;
}

// The palette in the pixel format of the window's surface.
void map_surface_colours() {
    SDL_Surface* surface = SDL_GetWindowSurface(sdl.window);
    if (surface == nullptr) {
        return;
    }
    for (int i = 0; i < 256; ++i) {
        const uint8_t* c = sdl.shown_palette + 3 * i;
        sdl.surface_colour[i] = SDL_MapRGB(surface->format, widen_component(c[0]),
                                           widen_component(c[1]), widen_component(c[2]));
    }
}

// Draws the image into the window, scaled to fit with black bars.
void render() {
    if (sdl.use_surface) {
        if (sdl.window != nullptr) {
            sdl.surface_stale = true;
            map_surface_colours();
            draw_surface_rows(nullptr);
        }
        return;
    }
    if (sdl.renderer == nullptr) {
        return;
    }
    int out_w = 0;
    int out_h = 0;
    SDL_GetRendererOutputSize(sdl.renderer, &out_w, &out_h);
    const SDL_Rect dst = image_rect(out_w, out_h);
    SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
    SDL_RenderClear(sdl.renderer);
    SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, &dst);
    if (!window_overlay.segments.empty()) {
        SDL_SetRenderDrawColor(sdl.renderer, kOverlayRed, kOverlayGreen, kOverlayBlue, 255);
        const int t = overlay_thickness(dst.w);
        const float sx = static_cast<float>(dst.w) / kScreenWidth;
        const float sy = static_cast<float>(dst.h) / kScreenHeight;
        for (const OverlaySegment& s : window_overlay.segments) {
            for (int oy = 0; oy < t; ++oy) {
                for (int ox = 0; ox < t; ++ox) {
                    SDL_RenderDrawLineF(sdl.renderer, dst.x + s.x1 * sx + ox,
                                        dst.y + s.y1 * sy + oy, dst.x + s.x2 * sx + ox,
                                        dst.y + s.y2 * sy + oy);
                }
            }
        }
    }
    SDL_RenderPresent(sdl.renderer);
}

// True when OpenGL here is drawn by the processor (Mesa's llvmpipe and
// softpipe, or another software rasteriser): its renderer would then scale
// every frame in software. Asked once, with a small hidden window.
bool opengl_in_software() {
    static int answer = -1;
    if (answer >= 0) {
        return answer == 1;
    }
    answer = 0;
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (probe == nullptr) {
        return false;
    }
    if (SDL_GLContext context = SDL_GL_CreateContext(probe)) {
        using GetString = const unsigned char* (*)(unsigned int);
        auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
        constexpr unsigned int kGlRenderer = 0x1F01;
        const char* name = get_string != nullptr
                               ? reinterpret_cast<const char*>(get_string(kGlRenderer))
                               : nullptr;
        if (name != nullptr) {
            for (const char* soft :
                 {"llvmpipe", "softpipe", "Software Rasterizer", "SWR", "swrast"}) {
                if (std::strstr(name, soft) != nullptr) {
                    answer = 1;
                }
            }
        }
        SDL_GL_DeleteContext(context);
    }
    SDL_DestroyWindow(probe);
    return answer == 1;
}

void toggle_fullscreen() {
    if (sdl.window == nullptr) {
        return;
    }
    // The windowed size and place before full screen takes the desktop's.
    note_window_place();
    sdl.fullscreen = !sdl.fullscreen;
    SDL_SetWindowFullscreen(sdl.window, sdl.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    note_opened_place();
    render();
}

void key_down(const SDL_KeyboardEvent& key) {
    const SDL_Scancode code = key.keysym.scancode;
    const Uint16 mod = key.keysym.mod;
    const bool first = key.repeat == 0;
    KeyFlagChange change;
    if (key_down_flag_change(static_cast<int>(code), first, &change)) {
        platform_change_key_flags(change);
        return;
    }
    if ((code == kUsageReturn || code == kUsageKeypadEnter) && (mod & KMOD_ALT) != 0) {
        if (first) {
            toggle_fullscreen();
        }
        return;
    }
    if (code == kUsageF10 && (mod & KMOD_CTRL) != 0) {
        if (first) {
            free_mouse();
        }
        return;
    }
    unsigned modifiers = 0;
    if ((mod & KMOD_SHIFT) != 0) {
        modifiers |= kModShift;
    }
    if ((mod & KMOD_CTRL) != 0) {
        modifiers |= kModCtrl;
    }
    if ((mod & KMOD_ALT) != 0) {
        modifiers |= kModAlt;
    }
    if (modifiers == 0) {
        // A key the settings add to a command gives that command's keystroke.
        for (const KeyBinding& binding : settings.bindings) {
            if (binding.usage == static_cast<int>(code)) {
                platform_push_keystroke(binding.character, binding.scan);
                return;
            }
        }
    }
    uint8_t character = 0;
    uint8_t scan = 0;
    // Held keys repeat: every repeat is one more keystroke.
    if (translate_key(static_cast<int>(code), modifiers, keyboard_flags(), &character, &scan)) {
        platform_push_keystroke(character, scan);
    }
}

void key_up(const SDL_KeyboardEvent& key) {
    KeyFlagChange change;
    if (key_up_flag_change(static_cast<int>(key.keysym.scancode), &change)) {
        platform_change_key_flags(change);
    }
}

void window_event(const SDL_WindowEvent& event) {
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        sdl.quit_requested = true;
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        if (!sdl.had_focus) {
            sdl.had_focus = true;
            hold_mouse();
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        free_mouse();
        // Key releases may go to another window now.
        platform_change_key_flags(kFocusLostFlagChange);
        break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        render();
        break;
    default:
        break;
    }
}

// Mouse motion times the sensitivity; at 1 the counts pass as they come.
void add_mouse_motion(int32_t xrel, int32_t yrel) {
    const double factor = settings.mouse_sensitivity;
    if (factor == 1.0) {
        sdl.motion_x += xrel;
        sdl.motion_y += yrel;
        return;
    }
    sdl.motion_carry_x += xrel * factor;
    sdl.motion_carry_y += yrel * factor;
    const double whole_x = std::trunc(sdl.motion_carry_x);
    const double whole_y = std::trunc(sdl.motion_carry_y);
    sdl.motion_carry_x -= whole_x;
    sdl.motion_carry_y -= whole_y;
    sdl.motion_x += static_cast<int32_t>(whole_x);
    sdl.motion_y += static_cast<int32_t>(whole_y);
}

// SDL's controller numbering is the one controller_map.h takes.
constexpr bool same_number(int sdl_value, int pad_value) {
    return sdl_value == pad_value;
}
static_assert(same_number(SDL_CONTROLLER_BUTTON_A, kPadA) &&
                  same_number(SDL_CONTROLLER_BUTTON_START, kPadStart) &&
                  same_number(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kPadLeftShoulder) &&
                  same_number(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kPadDpadRight),
              "controller buttons");
static_assert(same_number(SDL_CONTROLLER_AXIS_LEFTX, kPadLeftX) &&
                  same_number(SDL_CONTROLLER_AXIS_LEFTY, kPadLeftY) &&
                  same_number(SDL_CONTROLLER_AXIS_TRIGGERLEFT, kPadTriggerLeft) &&
                  same_number(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, kPadTriggerRight),
              "controller axes");

// Passes on what the controllers gave, as the keyboard and mouse pass theirs.
void pass_pad_output(PadOutput& out) {
    for (const PadKeystroke& key : out.keys) {
        platform_push_keystroke(key.character, key.scan);
    }
    sdl.motion_x += out.dx;
    sdl.motion_y += out.dy;
    out = PadOutput{};
}

void controller_added(int device_index) {
    SDL_GameController* pad = SDL_GameControllerOpen(device_index);
    if (pad == nullptr) {
        std::fprintf(stderr, "QUORVELT: can't use game controller %d: %s\n", device_index,
                     SDL_GetError());
        return;
    }
    for (SDL_GameController* open : sdl.controllers) {
        if (open == pad) {
            return; // already open: SDL counts the opens, one close is enough
        }
    }
    sdl.controllers.push_back(pad);
}

// A controller pulled out: nothing it held stays held (a button held on
// another one must be pressed again to repeat).
void controller_removed(SDL_JoystickID id) {
    for (size_t i = 0; i < sdl.controllers.size(); ++i) {
        SDL_Joystick* stick = SDL_GameControllerGetJoystick(sdl.controllers[i]);
        if (stick != nullptr && SDL_JoystickInstanceID(stick) == id) {
            SDL_GameControllerClose(sdl.controllers[i]);
            sdl.controllers.erase(sdl.controllers.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    pad_release_all(sdl.pad);
}

void controller_event(const SDL_Event& event) {
    PadOutput out;
    const uint64_t now = backend_clock_ns();
    switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
        controller_added(event.cdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        controller_removed(event.cdevice.which);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        pad_button(sdl.pad, event.cbutton.button, event.type == SDL_CONTROLLERBUTTONDOWN, now, out);
        break;
    case SDL_CONTROLLERAXISMOTION:
        pad_axis(sdl.pad, event.caxis.axis, event.caxis.value, now, out);
        break;
    default:
        break;
    }
    pass_pad_output(out);
}

void handle_event(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        sdl.quit_requested = true;
        break;
    case SDL_WINDOWEVENT:
        window_event(event.window);
        break;
    case SDL_KEYDOWN:
        key_down(event.key);
        break;
    case SDL_KEYUP:
        key_up(event.key);
        break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
        controller_event(event);
        break;
    case SDL_MOUSEMOTION:
        if (sdl.mouse_held) {
            add_mouse_motion(event.motion.xrel, event.motion.yrel);
        }
        break;
    case SDL_MOUSEBUTTONDOWN: {
        const uint8_t bit = button_bit(event.button.button);
        if (!sdl.mouse_held) {
            hold_mouse();
            sdl.swallowed |= bit;
        } else {
            sdl.buttons_down |= bit;
            sdl.buttons_clicked |= bit;
        }
        break;
    }
    case SDL_MOUSEBUTTONUP: {
        const uint8_t bit = button_bit(event.button.button);
        if ((sdl.swallowed & bit) != 0) {
            sdl.swallowed &= static_cast<uint8_t>(~bit);
        } else {
            sdl.buttons_down &= static_cast<uint8_t>(~bit);
        }
        break;
    }
    default:
        break;
    }
}

void close_window() {
    if (sdl.window == nullptr) {
        return;
    }
    keep_window();
    free_mouse();
    if (sdl.texture != nullptr) {
        SDL_DestroyTexture(sdl.texture);
    }
    if (sdl.renderer != nullptr) {
        SDL_DestroyRenderer(sdl.renderer);
    }
    SDL_DestroyWindow(sdl.window);
    sdl.caption.clear();
    sdl.use_surface = false;
    sdl.have_image = false;
    sdl.texture = nullptr;
    sdl.renderer = nullptr;
    sdl.window = nullptr;
    sdl.had_focus = false;
    sdl.motion_x = 0;
    sdl.motion_y = 0;
    sdl.buttons_clicked = 0;
}

[[noreturn]] void window_failed(const char* what) {
    std::fprintf(stderr, "QUORVELT: can't %s: %s\n", what, SDL_GetError());
    close_window();
    end_program(1);
}

} // namespace

void backend_open_window() {
    if (sdl.window != nullptr) {
        return;
    }
    if (!init_video()) {
        window_failed("start the video");
    }
    // Without a display SDL may fall back to a driver that shows nothing:
    // the program would wait for keys nobody can give. Only a driver named
    // on purpose (SDL_VIDEODRIVER=dummy) runs without one. Exit code 1, as
    // for a window that can't be opened.
    if (fell_back_to_no_display()) {
        std::fprintf(
            stderr, "no display found: set DISPLAY, or SDL_VIDEODRIVER=dummy to run without one\n");
        end_program(1);
    }
    // Decided before the window exists, so that it is made for its path
    // (the window surface must not be an OpenGL texture drawn in software).
    const bool software_gl = opengl_in_software();
    if (software_gl) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    // --aspect, then QUORVELT_ASPECT, then the settings file.
    const char* aspect = std::getenv("QUORVELT_ASPECT");
    if (settings.flag_aspect != Aspect::kUnset) {
        sdl.square_pixels = settings.flag_aspect == Aspect::kSquare;
    } else if (aspect != nullptr) {
        sdl.square_pixels = std::strcmp(aspect, "square") == 0;
    } else {
        sdl.square_pixels = settings.file_aspect == Aspect::kSquare;
    }
    if (!sdl.opened_once) {
        // Later opens keep what Alt+Enter made of it.
        sdl.opened_once = true;
        sdl.fullscreen = settings.fullscreen;
        sdl.place = window_place_of(settings);
        sdl.place_known = true;
    }
    sdl.pad.tuning.dead_zone = settings.pad_dead_zone;
    sdl.pad.tuning.sensitivity = settings.pad_sensitivity;
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (sdl.fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    const int x = settings.window_x_set ? settings.window_x : SDL_WINDOWPOS_CENTERED;
    const int y = settings.window_y_set ? settings.window_y : SDL_WINDOWPOS_CENTERED;
    sdl.window =
        SDL_CreateWindow("QUORVELT", x, y, settings.window_width, settings.window_height, flags);
    if (sdl.window == nullptr) {
        window_failed("open the window");
    }
    sdl.opened_known = false;
    note_opened_place();
    sdl.use_surface = software_gl;
    if (!sdl.use_surface) {
        // Not tied to the display's refresh: the program paces itself.
        sdl.renderer = SDL_CreateRenderer(sdl.window, -1, 0);
        SDL_RendererInfo info;
        if (sdl.renderer != nullptr && SDL_GetRendererInfo(sdl.renderer, &info) == 0 &&
            (info.flags & SDL_RENDERER_SOFTWARE) != 0) {
            // SDL's own software renderer: the window's surface does better.
            SDL_DestroyRenderer(sdl.renderer);
            sdl.renderer = nullptr;
            sdl.use_surface = true;
        }
    }
    if (sdl.use_surface) {
        SDL_Surface* surface = SDL_GetWindowSurface(sdl.window);
        if (surface == nullptr || surface->format->BytesPerPixel != 4) {
            // An unusual surface format: let a renderer deal with it.
            sdl.use_surface = false;
        }
    }
    if (!sdl.use_surface) {
        if (sdl.renderer == nullptr) {
            sdl.renderer = SDL_CreateRenderer(sdl.window, -1, 0);
        }
        if (sdl.renderer == nullptr) {
            sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_SOFTWARE);
        }
        if (sdl.renderer == nullptr) {
            window_failed("draw into the window");
        }
        sdl.texture = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
        if (sdl.texture == nullptr) {
            window_failed("make the screen image");
        }
        SDL_SetTextureScaleMode(sdl.texture, SDL_ScaleModeNearest);
    }
    sdl.have_image = false;
    sdl.surface_stale = true;
    render();
}

void backend_close_window() {
    close_window();
}

void backend_show(const uint8_t* image, const uint8_t* palette, bool) {
    if (sdl.window != nullptr &&
        (SDL_GetWindowFlags(sdl.window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0) {
        // Colouring and scaling an image nobody sees is most of what a
        // frame costs: keep it for when the window comes back (an expose
        // draws what is kept).
        std::memcpy(sdl.shown_image, image, kImageBytes);
        std::memcpy(sdl.shown_palette, palette, sizeof sdl.shown_palette);
        sdl.have_image = true;
        sdl.missed_show = true;
        return;
    }
    if (sdl.missed_show) {
        sdl.missed_show = false;
        sdl.surface_stale = true;
    }
    if (sdl.window != nullptr && window_overlay.caption != sdl.caption) {
        sdl.caption = window_overlay.caption;
        const std::string title =
            sdl.caption.empty() ? std::string("QUORVELT") : "QUORVELT - " + sdl.caption;
        SDL_SetWindowTitle(sdl.window, title.c_str());
    }
    if (!window_overlay.segments.empty() || window_overlay.version != sdl.overlay_version) {
        // Lines over the picture cross rows that did not change: redraw all.
        sdl.overlay_version = window_overlay.version;
        sdl.surface_stale = true;
    }
    if (sdl.use_surface) {
        if (sdl.window == nullptr) {
            return;
        }
        // Only the rows that differ from what the window shows are drawn;
        // a new palette or a fresh surface redraws everything.
        const bool all = sdl.surface_stale || !sdl.have_image ||
                         std::memcmp(sdl.shown_palette, palette, sizeof sdl.shown_palette) != 0;
        const bool any = all || find_changed_rows(sdl.shown_image, image, sdl.changed_rows);
        std::memcpy(sdl.shown_image, image, kImageBytes);
        sdl.have_image = true;
        if (all) {
            std::memcpy(sdl.shown_palette, palette, sizeof sdl.shown_palette);
            map_surface_colours();
            draw_surface_rows(nullptr);
        } else if (any) {
            draw_surface_rows(&sdl.changed_rows);
        }
        return;
    }
    if (sdl.texture == nullptr) {
        return;
    }
    // The palette holds 6-bit components; widen them to 8 bits once per
    // entry, then look every screen byte up.
    uint32_t colour[256];
    for (int i = 0; i < 256; ++i) {
        const uint32_t r = widen_component(palette[3 * i + 0]);
        const uint32_t g = widen_component(palette[3 * i + 1]);
        const uint32_t b = widen_component(palette[3 * i + 2]);
        colour[i] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(sdl.texture, nullptr, &pixels, &pitch) != 0) {
        return;
    }
    for (int y = 0; y < kScreenHeight; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
        const uint8_t* src = image + y * kScreenWidth;
        for (int x = 0; x < kScreenWidth; ++x) {
            row[x] = colour[src[x]];
        }
    }
    SDL_UnlockTexture(sdl.texture);
    render();
}

bool backend_poll_events() {
    if (sdl.video_ready) {
        // A frame asks for input several times within a few microseconds,
        // and every look is a trip to the display server: look again only
        // when a millisecond has passed since the last one.
        const uint64_t now = backend_clock_ns();
        if (!sdl.looked || now - sdl.looked_ns >= kInputLookNs) {
            sdl.looked = true;
            sdl.looked_ns = now;
            SDL_PumpEvents();
            SDL_Event event;
            while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
                handle_event(event);
            }
            // Held controller buttons repeat and a held stick keeps moving.
            PadOutput out;
            pad_tick(sdl.pad, now, out);
            pass_pad_output(out);
        }
    }
    if (quit_signal != 0) {
        cancel_quit_deadline();
        return true;
    }
    return sdl.quit_requested;
}

void backend_read_mouse(int32_t* dx, int32_t* dy, uint8_t* buttons) {
    *dx = sdl.motion_x;
    *dy = sdl.motion_y;
    *buttons = static_cast<uint8_t>(sdl.buttons_down | sdl.buttons_clicked);
    sdl.motion_x = 0;
    sdl.motion_y = 0;
    sdl.buttons_clicked = 0;
}

uint64_t backend_clock_ns() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

void backend_sleep_ns(uint64_t ns) {
    timespec wait;
    wait.tv_sec = static_cast<time_t>(ns / 1000000000ull);
    wait.tv_nsec = static_cast<long>(ns % 1000000000ull);
    timespec left;
    while (nanosleep(&wait, &left) != 0 && errno == EINTR && quit_signal == 0) {
        wait = left;
    }
}

void backend_write_text(const char* text, size_t length) {
    std::fwrite(text, 1, length, stdout);
    std::fflush(stdout);
}

int backend_text_read_key() {
    if (!isatty(STDIN_FILENO)) {
        return 0;
    }
    termios saved;
    if (tcgetattr(STDIN_FILENO, &saved) != 0) {
        return 0;
    }
    termios raw = saved;
    // One key, no echo; Ctrl+C still interrupts.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Kept for a signal that ends the program while the terminal is raw.
    saved_terminal = saved;
    terminal_raw = 1;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
        terminal_raw = 0;
        return 0;
    }
    unsigned char key = 0;
    const ssize_t n = read(STDIN_FILENO, &key, 1);
    // The rest of a multi-byte key (arrows send several) is dropped.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    terminal_raw = 0;
    return n == 1 ? key : 0;
}

uint64_t backend_free_memory() {
    if (FILE* f = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        unsigned long long kb = 0;
        bool found = false;
        while (std::fgets(line, sizeof line, f) != nullptr) {
            if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
                found = true;
                break;
            }
        }
        std::fclose(f);
        if (found) {
            return static_cast<uint64_t>(kb) * 1024u;
        }
    }
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    if (pages > 0 && page_size > 0) {
        return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
    }
    // Nothing to measure by: let the program run.
    return UINT64_MAX;
}

const char* backend_own_file() {
    static const char kSelf[] = "/proc/self/exe";
    return access(kSelf, R_OK) == 0 ? kSelf : nullptr;
}

uint8_t backend_lock_flags() {
    if (!init_video()) {
        return 0;
    }
    SDL_PumpEvents();
    const SDL_Keymod mod = SDL_GetModState();
    uint8_t flags = 0;
    if ((mod & KMOD_CAPS) != 0) {
        flags |= kCapsLock;
    }
    if ((mod & KMOD_NUM) != 0) {
        flags |= kNumLock;
    }
    if ((mod & KMOD_SCROLL) != 0) {
        flags |= kScrollLock;
    }
    return flags;
}
