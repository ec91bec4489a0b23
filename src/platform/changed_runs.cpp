// Finding the changed parts of an image row.
#include "platform/changed_runs.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int32_t kGroup = 8;
// Groups looked at together: one bit each in a 64-bit word.
constexpr int32_t kWindowGroups = 64;

// Bit i set when byte i of the n (at most 8) bytes differs.
uint32_t byte_differences(const uint8_t* a, const uint8_t* b, int32_t n) {
    uint32_t mask = 0;
    for (int32_t i = 0; i < n; ++i) {
        mask |= static_cast<uint32_t>(a[i] != b[i]) << i;
    }
    return mask;
}

int32_t lowest_bit(uint64_t v) {
    return __builtin_ctzll(v);
}

int32_t highest_bit(uint32_t v) {
    return 31 - __builtin_clz(v);
}

} // namespace

int32_t find_changed_runs(const uint8_t* old_row, const uint8_t* new_row, int32_t width,
                          ColumnRun* runs) {
    int32_t count = 0;
    const int32_t groups = (width + kGroup - 1) / kGroup;
    // The last group of the last run found (a run may go on into the next
    // window), or -2.
    int32_t last_run_group = -2;
    for (int32_t base = 0; base < groups; base += kWindowGroups) {
        const int32_t n = groups - base < kWindowGroups ? groups - base : kWindowGroups;
        // For each group of the window: which of its bytes differ.
        uint8_t differs[kWindowGroups];
        uint64_t changed = 0;
        int32_t g = 0;
#if defined(__SSE2__)
        for (; g + 1 < n && (base + g) * kGroup + 16 <= width; g += 2) {
            const int32_t at = (base + g) * kGroup;
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(old_row + at));
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(new_row + at));
            const uint32_t mask =
                ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & 0xFFFFu;
            differs[g] = static_cast<uint8_t>(mask & 0xFFu);
            differs[g + 1] = static_cast<uint8_t>(mask >> 8);
            changed |= static_cast<uint64_t>((mask & 0xFFu) != 0) << g;
            changed |= static_cast<uint64_t>((mask >> 8) != 0) << (g + 1);
        }
#endif
        for (; g < n; ++g) {
            const int32_t at = (base + g) * kGroup;
            const int32_t bytes = width - at < kGroup ? width - at : kGroup;
            differs[g] = static_cast<uint8_t>(byte_differences(old_row + at, new_row + at, bytes));
            changed |= static_cast<uint64_t>(differs[g] != 0) << g;
        }
        // Each stretch of changed groups is a run, from its first group's
        // first differing byte to its last group's last.
        while (changed != 0) {
            const int32_t start = lowest_bit(changed);
            const uint64_t from_start = changed >> start;
            const int32_t length =
                ~from_start == 0 ? kWindowGroups - start : lowest_bit(~from_start);
            const int32_t end = start + length - 1;
            const int32_t last = (base + end) * kGroup + highest_bit(differs[end]);
            if (base + start == last_run_group + 1) {
                runs[count - 1].last = last; // goes on from the window before
            } else {
                runs[count].first = (base + start) * kGroup + lowest_bit(differs[start]);
                runs[count].last = last;
                ++count;
            }
            last_run_group = base + end;
            changed =
                length == kWindowGroups ? 0 : changed & ~(((uint64_t{1} << length) - 1) << start);
        }
    }
    return count;
}
