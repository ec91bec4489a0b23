// The page's memcmp (web/compat/compare_memory.h), which the WebAssembly
// programs use in place of the C library's: the same answer as memcmp's in
// sign for every length and every place of a difference, either way round,
// with the buffers at every alignment.
#include "web/compat/compare_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

int sign(int v) {
    return (v > 0) - (v < 0);
}

TEST(CompareMemory, AgreesWithMemcmpAtEveryLengthPlaceAndAlignment) {
    std::vector<unsigned char> a(200 + 8);
    std::vector<unsigned char> b(200 + 8);
    for (size_t offset = 0; offset < 8; ++offset) {
        for (size_t n = 0; n <= 200; n += (n < 70 ? 1 : 13)) {
            for (size_t i = 0; i < a.size(); ++i) {
                a[i] = b[i] = static_cast<unsigned char>(i * 37 + 11);
            }
            SCOPED_TRACE(testing::Message() << "offset " << offset << ", " << n << " bytes");
            EXPECT_EQ(compat::compare_memory(&a[offset], &b[offset], n), 0);
            for (size_t at = 0; at < n; ++at) {
                // A byte above the other's, and one with the top bit set
                // (compared unsigned), each way round.
                for (unsigned char other : {static_cast<unsigned char>(a[offset + at] + 1),
                                            static_cast<unsigned char>(0x80)}) {
                    if (other == a[offset + at]) {
                        continue;
                    }
                    b[offset + at] = other;
                    SCOPED_TRACE(testing::Message() << "differing at " << at);
                    EXPECT_EQ(sign(compat::compare_memory(&a[offset], &b[offset], n)),
                              sign(std::memcmp(&a[offset], &b[offset], n)));
                    EXPECT_EQ(sign(compat::compare_memory(&b[offset], &a[offset], n)),
                              sign(std::memcmp(&b[offset], &a[offset], n)));
                    // A second difference further on does not change it.
                    if (at + 1 < n) {
                        b[offset + n - 1] = static_cast<unsigned char>(b[offset + n - 1] ^ 0xFF);
                        EXPECT_EQ(sign(compat::compare_memory(&a[offset], &b[offset], n)),
                                  sign(std::memcmp(&a[offset], &b[offset], n)));
                        b[offset + n - 1] = static_cast<unsigned char>(b[offset + n - 1] ^ 0xFF);
                    }
                    b[offset + at] = a[offset + at];
                }
            }
            // Bytes past n are not looked at.
            b[offset + n] = static_cast<unsigned char>(a[offset + n] ^ 0x55);
            EXPECT_EQ(compat::compare_memory(&a[offset], &b[offset], n), 0);
        }
    }
}

} // namespace
