// The program's one pseudo-random generator, shared by generation, effects
// and explosions.
#pragma once

#include <cstdint>

// 32-bit state, state = state * 22695477 + 1, result bits 16..30. State is 1
// before seeding.
void seed_random(uint16_t seed);
int16_t next_random();
uint32_t random_state();
void set_random_state(uint32_t state);

// Puts the state back to 1 (part of reset_program_state).
void reset_random_state();
