// Program-wide helpers: the orderly end, the zero-filling allocator, the
// pseudo-random generator, standard output, the reset of all state and the
// program itself (start-up, then the main loop).
#include "driver/program.h"

#include "deflang/compiler.h"
#include "deflang/interpreter.h"
#include "deflang/reader.h"
#include "driver/controls.h"
#include "driver/main_loop.h"
#include "driver/platform.h"
#include "driver/startup.h"
#include "render/backdrop.h"
#include "render/view.h"
#include "world/docking.h"
#include "world/generation.h"
#include "world/objects.h"
#include "world/world.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

// One generator for the whole program; 1 until it is seeded.
static uint32_t rng_state = 1;

void end_program(int code) {
    throw ProgramExit{code};
}

void* alloc_zeroed(uint32_t bytes) {
    // A zero-byte request still gets a real block: callers never see null.
    void* block = std::calloc(1, bytes != 0 ? bytes : 1);
    if (block == nullptr) {
        out_printf("\nMissing MS-DOS memory for %lu bytes.\n", static_cast<unsigned long>(bytes));
        end_program(1);
    }
    return block;
}

void seed_random(uint16_t seed) {
    rng_state = seed;
}

int16_t next_random() {
    rng_state = rng_state * 22695477u + 1u;
    return static_cast<int16_t>((rng_state >> 16) & 0x7FFF);
}

uint32_t random_state() {
    return rng_state;
}

void set_random_state(uint32_t state) {
    rng_state = state;
}

uint16_t truncate_to_16_bits(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    // fmod is exact, so even values far beyond 32 bits keep the right low bits.
    double low = std::fmod(std::trunc(value), 65536.0);
    if (low < 0) {
        low += 65536.0;
    }
    return static_cast<uint16_t>(low);
}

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
    char small[1024];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n > 0 && static_cast<size_t>(n) < sizeof small) {
        backend_write_text(small, static_cast<size_t>(n));
    } else if (n > 0) {
        // Longer than the stack buffer: format again into a block of the
        // right size rather than cut the text.
        char* large = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
        if (large != nullptr) {
            std::vsnprintf(large, static_cast<size_t>(n) + 1, format, again);
            backend_write_text(large, static_cast<size_t>(n));
            std::free(large);
        }
    }
    va_end(again);
}

int program_main(const std::vector<std::string>& words) {
    try {
        run_startup(words);
        run_main_loop();
    } catch (const ProgramExit& exit) {
        return exit.code;
    }
}
