// What the program asks of its system besides the screen and the keys:
// standard output, memory, and the one way a fatal error ends the program.
#pragma once

#include <cstdint>
#include <string>

// Prints to standard output (through the backend: the terminal for the SDL
// program, a capture buffer for scripted runs). printf-style.
void out_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// While the session holds the text output (user_session.text_output_held,
// platform/session.h), out_printf and fatal_error print nothing: a flight
// played for show behind the title says nothing on the terminal. While it
// holds only the start-up's text (user_session.startup_text_held), out_printf
// prints nothing and fatal_error still prints.

// Whether the text printed last left its line open: it did not end in a
// line end (a progress line ends in "\r", to be printed over). A message
// that must stand on its own line begins with "\n" then.
bool text_line_open();

// `text` (quoted from a file) fit for a terminal: the bytes it would act on,
// control bytes and DEL, written as \xNN; with `ascii_only` every byte
// above 126 as well, for a message that must be plain ASCII.
std::string escaped_text(const std::string& text, bool ascii_only);

// Returns a block of `bytes` zero bytes. When the memory can't be had,
// prints "\nMissing MS-DOS memory for %lu bytes.\n" and ends with code 1.
void* alloc_zeroed(uint32_t bytes);

// What a fatal error does with the display before it prints.
enum class FatalScreen {
    kAsIs,          // nothing (before graphics, or already in text mode)
    kTextMode,      // set_text_mode
    kLeaveGraphics, // leave_graphics without the fade
};

// The program's one fatal-error routine: leaves the display as `screen`
// says, prints the message (printf-style) to standard output and ends the
// program with `code` (printing nothing while the session holds the text
// output). Every start-up error and every error in PIXELS.DEF
// ends here.
[[noreturn]] void fatal_error(FatalScreen screen, int code, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

void reset_system_state();
