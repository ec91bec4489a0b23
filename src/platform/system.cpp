/*
 * Formats printf-style text and hands it to the backend, noting whether the last byte left the
 * line open. Ordinary prints and fatal messages share that one path, so text_line_open answers for
 * both. Failed allocations end in fatal_error, which settles the display before it prints and then
 * ends the program.
 */
#include "platform/system.h"

#include "base/exit.h"
#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/session.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

struct SystemState {
    bool line_open; // the last character printed was not a line end
};
static SystemState system_state;

// `length` must be at least 1, since the last byte is read; write_formatted calls it only when n >
// 0. Text ending in "\r" counts as open.
static void write_text(const char* text, size_t length) {
    backend_write_text(text, length);
    system_state.line_open = text[length - 1] != '\n';
}

// Formats into a stack buffer, or into a block of the right size when the
// text is longer, rather than cut it.
static void write_formatted(const char* format, va_list args) {
    char small[1024];
    va_list again;
    // The first vsnprintf uses up `args`, so a second pass needs its own copy.
    va_copy(again, args);
    int n = std::vsnprintf(small, sizeof small, format, args);
    // 1023 characters still fit with their terminator; at 1024 the buffer holds a cut text.
    if (n > 0 && static_cast<size_t>(n) < sizeof small) {
        write_text(small, static_cast<size_t>(n));
    } else if (n > 0) {
        // Plain malloc, because alloc_zeroed would report a failure through fatal_error and so
        // come back here.
        char* large = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
        if (large != nullptr) {
            std::vsnprintf(large, static_cast<size_t>(n) + 1, format, again);
            write_text(large, static_cast<size_t>(n));
            std::free(large);
        }
    }
    va_end(again);
}

void out_printf(const char* format, ...) {
    if (user_session.text_output_held || user_session.startup_text_held) {
        return;
    }
    va_list args;
    va_start(args, format);
    write_formatted(format, args);
    va_end(args);
}

void* alloc_zeroed(uint32_t bytes) {
    // A zero-byte request still gets a real block: callers never see null.
    void* block = std::calloc(1, bytes != 0 ? bytes : 1);
    if (block == nullptr) {
        fatal_error(FatalScreen::kAsIs, 1, "\nMissing MS-DOS memory for %lu bytes.\n",
                    static_cast<unsigned long>(bytes));
    }
    return block;
}

void fatal_error(FatalScreen screen, int code, const char* format, ...) {
    if (screen == FatalScreen::kTextMode) {
        set_text_mode();
    } else if (screen == FatalScreen::kLeaveGraphics) {
        leave_graphics(false);
    }
    if (!user_session.text_output_held) {
        va_list args;
        va_start(args, format);
        write_formatted(format, args);
        va_end(args);
    }
    end_program(code);
}

bool text_line_open() {
    return system_state.line_open;
}

void reset_system_state() {
    system_state = SystemState{};
}

std::string escaped_text(const std::string& text, bool ascii_only) {
    std::string out;
    for (const char ch : text) {
        // Where char is signed, a byte such as 0xE9 would be negative and pass for a control byte.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 32 || c == 127 || (ascii_only && c > 126)) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        } else {
            out += ch;
        }
    }
    return out;
}
