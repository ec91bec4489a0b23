// The desktop backend's parts, one file each, as SDL ports split theirs:
// platform_sdl.cpp (starting SDL, the signals, the clock, sleeping, the
// terminal, memory), platform_sdl_video.cpp (the window and the picture),
// platform_sdl_input.cpp (the keyboard, the mouse and the window's events,
// handed to the keyboard's sink of backend.h) and
// platform_sdl_controller.cpp (game controllers). This header is what they
// ask of each other; it names SDL's types without including SDL, which only
// the platform_sdl*.cpp files do (scripts/check_layers.sh).
#pragma once

#include <cstdint>

union SDL_Event;

// platform_sdl.cpp

// Starts SDL's video (and, when it can, its controllers) once; false when
// it can't. The program's own signal handlers stay.
bool sdl_init_video();
// False on an X display without a window manager, which would leave a
// window asked for full screen at its size while SDL draws for the
// screen's; true elsewhere.
bool sdl_window_manager_runs();
// True once sdl_init_video succeeded.
bool sdl_video_started();
// True when SIGINT, SIGTERM or SIGHUP asked the program to end; the deadline that
// would end it at once is off from then on.
bool sdl_quit_signalled();

// platform_sdl_video.cpp

// Draws the shown image into the window again, black bars included.
void sdl_render();
// Alt+Enter: desktop full screen on or off.
void sdl_toggle_fullscreen();
// The window's size, place and full screen into the settings file when
// they changed (at the end of a program that still has its window).
void sdl_keep_window();

// platform_sdl_input.cpp

// The window closed: the mouse is let go, and nothing counted for it stays.
void sdl_input_window_closed();
// Mouse motion from elsewhere (a controller's stick), counted as the
// mouse's.
void sdl_add_motion(int32_t dx, int32_t dy);

// platform_sdl_controller.cpp

// Handles `event` when it is a controller's (plugged in, pulled out, a
// button, an axis); false for any other event.
bool sdl_controller_event(const SDL_Event& event);
// Held buttons repeat and a held stick keeps moving: called at every look
// at the input, `now` on the backend's clock.
void sdl_controller_tick(uint64_t now);
// The settings' dead zone and sensitivity, taken at every opening of the
// window.
void sdl_tune_controllers();
