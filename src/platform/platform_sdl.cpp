// The desktop backend: the backend contract of backend.h over SDL2, in four
// files (platform_sdl.h); these, and no other file of the program, speak to
// SDL. This one starts SDL and keeps what is not the window, the keyboard,
// the mouse or a controller: the signals that end the program, the clock,
// sleeping, the terminal's key, free memory and the program's own file.
//
// The window shows the 320 x 200 image at 4:3 (QUORVELT_ASPECT=square or the
// settings: square pixels) with nearest-neighbour scaling and black bars. Keys are read
// by position, as a US keyboard, and become keyboard-buffer keystrokes
// through the table of keymap.cpp. The mouse is held in relative mode while
// the window has it; Ctrl+F10 and focus loss let it go, a click takes it
// back (that click is not passed on). Game controllers, plugged in before
// or while the program runs, become keystrokes and mouse motion through
// controller_map.cpp.
#include "platform/platform_sdl.h"
#include "platform/backend.h"
#include "platform/session.h"

#include <SDL.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

namespace {

// SDL's video: started, or failed to start.
struct SdlStart {
    bool video_ready;
    bool video_failed;
};

SdlStart core;

volatile sig_atomic_t quit_signal = 0;

// The terminal as it was before backend_text_read_key put it into raw
// mode, while it is in raw mode.
termios saved_terminal;
volatile sig_atomic_t terminal_raw = 0;

// How long the program has, after SIGINT, SIGTERM or SIGHUP, to reach its
// next look at the input and end there as Esc does; a frame or a start-up
// step that takes longer ends it at the deadline. Once a look has seen the
// request the deadline is off: the program is ending in order, and what it
// finishes on the way is not cut off. While a recording is written there is
// no deadline at all (user_session.quit_deadline_held): the program ends at
// its next look however long the frame, and only a second signal cuts it.
constexpr time_t kQuitDeadlineSeconds = 1;

// Ends the process at once, from a signal handler or from within the
// display library: the terminal goes back to how it was, and the code is
// that of an orderly quit, or the session's code for an end that cuts short
// what the program was writing. The window goes with the process; the
// keyboard byte is the program's own and needs nothing. Only
// async-signal-safe calls.
[[noreturn]] void end_at_once() {
    if (terminal_raw != 0) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
    }
    _exit(user_session.cut_short_code);
}

// A command that never looks at the input ends by the signal itself, so
// that the shell sees it interrupted (130 for SIGINT, 143 for SIGTERM).
void end_by_signal(int signal_number) {
    if (terminal_raw != 0) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
    }
    signal(signal_number, SIG_DFL);
    // Held while this handler runs; delivered, and fatal, when it returns.
    raise(signal_number);
}

// SIGINT, SIGTERM and SIGHUP ask the program to end as Esc does, at its next
// look at the input. A second one, or the deadline, ends it at once.
void on_quit_signal(int signal_number) {
    if (user_session.signals_end_at_once != 0) {
        end_by_signal(signal_number);
        return;
    }
    if (quit_signal != 0) {
        end_at_once();
    }
    quit_signal = signal_number;
    if (user_session.quit_deadline_held != 0) {
        return;
    }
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

// Standard input, output or error closed when the program starts (`>&-`):
// /dev/null takes the number, so that no file the program opens later (a
// recording, a save) gets it and receives the program's messages.
void fill_closed_standard_streams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            if (null >= 0 && null != fd) {
                dup2(null, fd);
                close(null);
            }
        }
    }
}

struct SignalSetup {
    SignalSetup() {
        fill_closed_standard_streams();
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = on_quit_signal;
        sigemptyset(&action.sa_mask);
        // No SA_RESTART: a read of the terminal returns when a signal comes.
        // A hang-up (the terminal closed) ends the program as SIGTERM does.
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGHUP, &action, nullptr);
        action.sa_handler = on_quit_deadline;
        sigaction(SIGALRM, &action, nullptr);
        // A reader of the output gone (a pipe into `head`) only loses text:
        // the write fails, and the program goes on to end in order.
        action.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &action, nullptr);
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

// A function of Xlib, which SDL loads itself; null when Xlib is not loaded.
void* xlib_function(const char* name) {
    void* symbol = dlsym(RTLD_DEFAULT, name);
    if (symbol == nullptr) {
        if (void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD)) {
            symbol = dlsym(xlib, name);
        }
    }
    return symbol;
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
    void* symbol = xlib_function("XSetIOErrorHandler");
    if (symbol != nullptr) {
        reinterpret_cast<SetIoErrorHandler>(symbol)(on_display_lost);
    }
}

// Whether an EWMH window manager runs on the X display: the root window
// names its check window (_NET_SUPPORTING_WM_CHECK). Asked on a connection
// of its own, with Xlib's types written out as its ABI has them.
bool x_window_manager_runs() {
    using XID = unsigned long;
    using OpenDisplay = void* (*)(const char*);
    using CloseDisplay = int (*)(void*);
    using DefaultRootWindow = XID (*)(void*);
    using InternAtom = XID (*)(void*, const char*, int);
    using GetWindowProperty = int (*)(void*, XID, XID, long, long, int, XID, XID*, int*,
                                      unsigned long*, unsigned long*, unsigned char**);
    using Free = int (*)(void*);
    auto open = reinterpret_cast<OpenDisplay>(xlib_function("XOpenDisplay"));
    auto close = reinterpret_cast<CloseDisplay>(xlib_function("XCloseDisplay"));
    auto root_of = reinterpret_cast<DefaultRootWindow>(xlib_function("XDefaultRootWindow"));
    auto intern = reinterpret_cast<InternAtom>(xlib_function("XInternAtom"));
    auto get_property = reinterpret_cast<GetWindowProperty>(xlib_function("XGetWindowProperty"));
    auto free = reinterpret_cast<Free>(xlib_function("XFree"));
    if (open == nullptr || close == nullptr || root_of == nullptr || intern == nullptr ||
        get_property == nullptr || free == nullptr) {
        // Nothing to ask with: take the usual case.
        return true;
    }
    void* display = open(nullptr);
    if (display == nullptr) {
        return true;
    }
    constexpr int kTrue = 1;
    constexpr int kFalse = 0;
    constexpr XID kWindowType = 33; // XA_WINDOW
    constexpr int kSuccess = 0;
    bool runs = false;
    const XID check = intern(display, "_NET_SUPPORTING_WM_CHECK", kTrue);
    if (check != 0) {
        XID type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (get_property(display, root_of(display), check, 0, 1, kFalse, kWindowType, &type,
                         &format, &items, &after, &data) == kSuccess) {
            runs = type == kWindowType && items == 1;
        }
        if (data != nullptr) {
            free(data);
        }
    }
    close(display);
    return runs;
}

} // namespace

bool sdl_window_manager_runs() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) {
        // Wayland's compositor and the others put a window in full screen
        // themselves.
        return true;
    }
    static const bool runs = x_window_manager_runs();
    return runs;
}

bool sdl_init_video() {
    if (core.video_ready) {
        return true;
    }
    if (core.video_failed) {
        return false;
    }
    // The program keeps its own signal handlers.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    // One motion count per unit the mouse reports, whatever the window size.
    SDL_SetHint(SDL_HINT_MOUSE_RELATIVE_SCALING, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        core.video_failed = true;
        return false;
    }
    // Without controller support the program runs on keyboard and mouse.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "QUORVELT: no game controllers: %s\n", SDL_GetError());
    }
    std::atexit(SDL_Quit);
    // Before SDL_Quit (the later handler runs first), while the window is:
    // at the end of a program that still has its window (the usual ends
    // close it first, and keep it there: after SIGINT, SIGTERM or SIGHUP the
    // deadline may end the process before it returns from main).
    std::atexit(sdl_keep_window);
    watch_x_connection();
    core.video_ready = true;
    return true;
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

// A failed write (the reader of a pipe gone, a full disk) loses the text and
// nothing else: the next write tries again.
void backend_write_text(const char* text, size_t length) {
    std::fwrite(text, 1, length, stdout);
    if (std::fflush(stdout) != 0) {
        std::clearerr(stdout);
    }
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
bool sdl_video_started() {
    return core.video_ready;
}

bool sdl_quit_signalled() {
    if (quit_signal == 0) {
        return false;
    }
    cancel_quit_deadline();
    return true;
}
