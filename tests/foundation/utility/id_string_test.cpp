#include "foundation/utility/id_string.h"

#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>

using namespace tarrowen;

// Ids of literal names are made at compile time with the run-time value.
static_assert(IdString64("common").id() == 0xF7B361BDE8B4DD03ull);
static_assert(IdString32("common").id() == 0xF7B361BDu);

TEST(MurmurHash, KnownValues) {
    struct Case {
        const char *text;
        u64 seed, h64;
        u32 h32;
    } cases[] = {
        {"", 0, 0, 0},
        {"a", 0, 0x071717d2d36b6b11ull, 0x92685f5e},         // tail only
        {"abcdefg", 0, 0x241aa52b0a62005dull, 0xf9a1cef3},   // 7 bytes: no whole 64-bit block
        {"abcdefghi", 0, 0xc9b9d84356146ac2ull, 0xf0319aa7}, // 9 bytes: one block and a tail
        {"abcdefg", 0x1234, 0x283f18de4c943c7dull, 0},
    };
    for (const Case &c : cases) {
        i32 n = i32(strlen(c.text));
        EXPECT_EQ(murmur_hash_64(c.text, n, c.seed), c.h64) << c.text;
        EXPECT_EQ(murmur_hash_64(static_cast<const void *>(c.text), n, c.seed), c.h64) << c.text;
        if (c.seed == 0) {
            EXPECT_EQ(murmur_hash_32(c.text, u32(n), 0), c.h32) << c.text;
        }
    }
    u64 peer = 0x0123456789abcdefull;
    EXPECT_EQ(murmur_hash_32(&peer, 8, 0), 0x731e689fu);
}

// The run-time path loads whole words, the compile-time path assembles bytes: both must give the
// same hash at every length and at every alignment of the first byte.
TEST(MurmurHash, RunTimeMatchesCompileTime) {
    static constexpr char text[] = "The quick brown fox jumps over the lazy dog; twice!";
    constexpr i32 N = i32(sizeof text) - 1;
    static constexpr auto expected = [] {
        std::array<u64, N + 1> h{};
        for (i32 n = 0; n <= N; ++n)
            h[size_t(n)] = murmur_hash_64(text, n, 0x9E3779B97F4A7C15ull);
        return h;
    }();
    alignas(8) char buffer[sizeof text + 8];
    for (i32 offset = 0; offset < 8; ++offset) {
        memcpy(buffer + offset, text, sizeof text);
        for (i32 n = 0; n <= N; ++n)
            ASSERT_EQ(murmur_hash_64(buffer + offset, n, 0x9E3779B97F4A7C15ull), expected[size_t(n)])
                << "length " << n << ", offset " << offset;
    }
}

TEST(IdString, NamesAndHalves) {
    EXPECT_EQ(IdString64("common").id(), 0xF7B361BDE8B4DD03ull);
    EXPECT_EQ(IdString32("common").id(), 0xF7B361BDu);
    EXPECT_EQ(IdString32(IdString64("unit")).id(), 0xe0a48d0bu);
    EXPECT_EQ(IdString64("").id(), 0u);
    EXPECT_EQ(IdString32("").id(), 0u);
    EXPECT_EQ(IdString64("commonX", 6), IdString64("common"));
}

TEST(IdString, TextsRotateThroughThePerThreadArea) {
    EXPECT_STREQ(IdString64(0x1234).to_string(), "#ID[0000000000001234]");
    EXPECT_STREQ(IdString32(0xF7B361BDu).to_string(), "#ID[f7b361bd]");

    // Start from a fresh thread so that the area is empty.
    std::thread([] {
        const char *first = IdString64(1).to_string();
        for (u64 i = 2; i <= 8; ++i)
            IdString64(i).to_string();
        EXPECT_STREQ(first, "#ID[0000000000000001]"); // eight fit
        const char *ninth = IdString64(9).to_string();
        EXPECT_EQ(ninth, first);
        EXPECT_STREQ(first, "#ID[0000000000000009]");
    }).join();

    std::thread([] {
        std::set<const char *> places;
        const char *first = IdString32(1).to_string();
        places.insert(first);
        for (u32 i = 2; i <= 13; ++i)
            places.insert(IdString32(i).to_string());
        EXPECT_EQ(places.size(), 13u);
        EXPECT_EQ(IdString32(14).to_string(), first);
    }).join();
}
