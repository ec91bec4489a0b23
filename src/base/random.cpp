#include "base/random.h"

// One generator for the whole program; 1 until it is seeded.
static uint32_t rng_state = 1;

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

void reset_random_state() {
    rng_state = 1;
}
