// Program-wide helpers: the orderly end of the program, the zero-filling
// allocator, the one pseudo-random generator and the reset of all state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Thrown by end_program; main (and every scripted run) catches it and
// returns the code. Core code never calls exit.
struct ProgramExit {
    int code;
};

// Ends the program with the given exit code by throwing ProgramExit.
[[noreturn]] void end_program(int code);

// Returns a block of `bytes` zero bytes. When the memory can't be had,
// prints "\nMissing MS-DOS memory for %lu bytes.\n" and ends with code 1.
void* alloc_zeroed(uint32_t bytes);

// The generator shared by generation, effects and explosions: 32-bit state,
// state = state * 22695477 + 1, result bits 16..30. State is 1 before seeding.
void seed_random(uint16_t seed);
int16_t next_random();
uint32_t random_state();
void set_random_state(uint32_t state);

// A real number truncated toward zero and cut to its low 16 bits, as a
// 16-bit store of the truncated value keeps them (70000 gives 4464, -1 gives
// 65535). Infinities and NaN give 0.
uint16_t truncate_to_16_bits(double value);

// Puts every global of every module back to its start value. Every test and
// every scripted run begins with it.
void reset_program_state();

// Prints to standard output (through the platform: the terminal for the SDL
// program, a capture buffer for scripted runs). printf-style.
void out_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The whole program: start-up, then the main loop. `words` are the
// command-line words after the program name. Returns the exit code.
int program_main(const std::vector<std::string>& words);
