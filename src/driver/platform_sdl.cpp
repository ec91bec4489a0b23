// Not built yet: placeholder so that the program links while this module is written.
#include "driver/platform.h"
#include <SDL.h>
#include <cstdio>

// Backs the clock and sleep with SDL and text output with stdout.
void backend_open_window() {}
void backend_close_window() {}
void backend_show(const uint8_t*, const uint8_t*, bool) {}
bool backend_poll_events() { return false; }
void backend_read_mouse(int32_t* dx, int32_t* dy, uint8_t* b) { *dx = 0; *dy = 0; *b = 0; }
// Milliseconds scaled up, so the clock moves in steps of 1000000 ns.
uint64_t backend_clock_ns() { return SDL_GetTicks64() * 1000000ull; }
// The division drops the fraction: 8500000 ns sleeps 8 ms.
void backend_sleep_ns(uint64_t ns) { SDL_Delay(static_cast<Uint32>(ns / 1000000)); }
// Flushed so that buffered text shows at once.
void backend_write_text(const char* t, size_t n) { std::fwrite(t, 1, n, stdout); std::fflush(stdout); }
int backend_text_read_key() { return 0; }
uint64_t backend_free_memory() { return 1u << 30; }
const char* backend_own_file() { return nullptr; }
