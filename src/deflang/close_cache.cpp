// The close cache: the first cache_count entries of the element store hold
// the definitions of everything near enough to be drawn in full. What is
// near, and when the cache is rebuilt, is the world's business
// (world/close_definitions.cpp).
#include "deflang/close_cache.h"

#include "deflang/compiler.h"

#include <cstring>

CloseCacheState close_cache;

int find_cache_entry(int16_t slot) {
    for (int e = 0; e < defs.cache_count && e < kCacheEntries; ++e) {
        if (defs.cache_slot[e] == slot) {
            return e;
        }
    }
    return -1;
}

// The held definition of `slot` into entry cache_count, as compile_definition
// would put it there (a full cache is the same error); the slot's
// properties stay as they are.
static void fill_from_held(int16_t slot) {
    if (!cache_has_room(slot)) {
        return;
    }
    const int e = defs.cache_count;
    static const std::vector<HeldElement> kNone;
    const std::vector<HeldElement>& list =
        static_cast<size_t>(slot) < close_cache.held.size() ? close_cache.held[slot] : kNone;
    defs.cache_slot[e] = slot;
    defs.cache_length[e] = static_cast<uint8_t>(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        const int q = e * kEntryElements + static_cast<int>(i);
        const HeldElement& h = list[i];
        defs.element_code[q] = h.code;
        for (int k = 1; k <= kElementNumbers; ++k) {
            set_element_number(q, k, h.p[k - 1]);
        }
        std::memcpy(defs.element_text[q], h.text, sizeof h.text);
    }
    defs.cache_count += 1;
}

void ensure_compiled(int16_t slot) {
    if (find_cache_entry(slot) >= 0) {
        return;
    }
    if (close_cache.holding) {
        fill_from_held(slot);
    } else {
        compile_definition(slot);
    }
}

void hold_definition(int16_t slot, int entry) {
    if (close_cache.held.size() < static_cast<size_t>(kSlots)) {
        close_cache.held.resize(kSlots);
    }
    std::vector<HeldElement>& list = close_cache.held[slot];
    list.resize(defs.cache_length[entry]);
    for (size_t i = 0; i < list.size(); ++i) {
        const int q = entry * kEntryElements + static_cast<int>(i);
        HeldElement& h = list[i];
        h.code = defs.element_code[q];
        for (int k = 1; k <= kElementNumbers; ++k) {
            h.p[k - 1] = element_number(q, k);
        }
        std::memcpy(h.text, defs.element_text[q], sizeof h.text);
    }
}

void hold_definitions(bool holding) {
    close_cache.holding = holding;
}

void reset_close_cache_state() {
    close_cache = CloseCacheState{};
}
