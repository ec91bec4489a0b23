// Not built yet: placeholder so that the program links while this module is written.
#include "driver/program.h"
#include "driver/platform.h"
#include "deflang/compiler.h"
#include "deflang/interpreter.h"
#include "deflang/reader.h"
#include "driver/controls.h"
#include "driver/main_loop.h"
#include "driver/startup.h"
#include "render/backdrop.h"
#include "render/view.h"
#include "world/docking.h"
#include "world/generation.h"
#include "world/objects.h"
#include "world/world.h"
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

static uint32_t rng_state = 1;

void end_program(int code) { throw ProgramExit{code}; }
void* alloc_zeroed(uint32_t bytes) { return std::calloc(1, bytes ? bytes : 1); }
void seed_random(uint16_t seed) { rng_state = seed; }
int16_t next_random() {
    rng_state = rng_state * 22695477u + 1u;
    return static_cast<int16_t>((rng_state >> 16) & 0x7FFF);
}
uint32_t random_state() { return rng_state; }
void set_random_state(uint32_t state) { rng_state = state; }
void reset_program_state() {
    rng_state = 1;
    reset_platform_state();
    reset_startup_state();
    reset_loop_state();
    reset_controls_state();
    reset_reader_state();
    reset_definition_tables();
    reset_interpreter_state();
    reset_view_state();
    reset_backdrop_state();
    reset_world_state();
    reset_generation_state();
    reset_docking_state();
    reset_objects_state();
}
void out_printf(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n > 0) {
        backend_write_text(buffer, static_cast<size_t>(n) < sizeof buffer ? n : sizeof buffer - 1);
    }
}
int program_main(const std::vector<std::string>&) { return 0; }
