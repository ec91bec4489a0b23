// Not built yet: placeholder so that the program links while this module is written.
#include "driver/platform_scripted.h"
#include "driver/platform.h"
#include "driver/program.h"

// Answers the backend contract with fixed values and adds the scripted namespace, whose
// run_program runs the whole program from a clean state and hands back its exit code.
void backend_open_window() {}
void backend_close_window() {}
void backend_show(const uint8_t*, const uint8_t*, bool) {}
bool backend_poll_events() { return false; }
// Writes all three outputs, so the caller's variables are never left unset.
void backend_read_mouse(int32_t* dx, int32_t* dy, uint8_t* b) { *dx = 0; *dy = 0; *b = 0; }
uint64_t backend_clock_ns() { return 0; }
void backend_sleep_ns(uint64_t) {}
void backend_write_text(const char*, size_t) {}
int backend_text_read_key() { return 0; }
// 1073741824 bytes, which is 1 GiB.
uint64_t backend_free_memory() { return 1u << 30; }
const char* backend_own_file() { return nullptr; }

namespace scripted {
void reset() {}
void add_input(const Input&) {}
void key_at_frame(int, uint8_t, uint8_t) {}
void keys_at_frame(int, const std::string&) {}
void flags_at_frame(int, uint8_t, uint8_t) {}
void mouse_at_frame(int, int32_t, int32_t) {}
void buttons_at_frame(int, uint8_t) {}
void quit_at_frame(int) {}
void set_frame_cost_ms(double) {}
void set_free_memory(uint64_t) {}
void set_echo(bool) {}
void capture_frame(int) {}
void set_frame_limit(int) {}
int frames_presented() { return 0; }
uint64_t now_ms() { return 0; }
double now_ms_exact() { return 0; }
// Static because output() returns a reference that must outlive the call.
static std::string empty;
const std::string& output() { return empty; }
// One byte for each of 320 x 200 pixels; last_palette shares the block, as a palette needs only
// 768 bytes.
static uint8_t blank[64000];
const uint8_t* last_image() { return blank; }
const uint8_t* last_palette() { return blank; }
bool window_open() { return false; }
int window_opens() { return 0; }
std::vector<uint8_t> captured_image(int) { return {}; }
std::vector<uint8_t> captured_palette(int) { return {}; }
uint64_t total_sleep_ns() { return 0; }
// Both resets come first, so nothing carries over from an earlier run; program_main turns a thrown
// ProgramExit into the returned code.
int run_program(const std::vector<std::string>& words) {
    reset();
    reset_program_state();
    return program_main(words);
}
} // namespace scripted
