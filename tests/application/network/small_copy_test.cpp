#include "application/network/small_copy.h"

#include <gtest/gtest.h>

using namespace tarrowen;

namespace {

// Every size across the inline steps and past them: the bytes arrive and nothing beyond is touched.
TEST(SmallCopyTest, CopiesExactlyTheBytesAtEverySize) {
    u8 from[160], to[200];
    for (u32 i = 0; i < sizeof from; ++i)
        from[i] = u8(i * 7 + 1);
    for (u32 n = 0; n <= 140; ++n) {
        for (u32 offset : {0u, 3u}) {
            memset(to, 0xEE, sizeof to);
            small_copy(to + offset, from + offset, n);
            for (u32 i = 0; i < sizeof to; ++i) {
                const bool inside = i >= offset && i < offset + n;
                ASSERT_EQ(to[i], inside ? from[i] : 0xEE)
                    << "size " << n << " offset " << offset << " byte " << i;
            }
        }
    }
}

} // namespace
