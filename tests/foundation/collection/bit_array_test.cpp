/*
 * Tests a bit array stored as 32-bit words that grows by bit index and does not shrink when a
 * smaller array is assigned. The helpers fill arrays and read them back as whole words, which
 * shows what growing, assigning and merging do to words that just one side has.
 */
#include "foundation/collection/bit_array.h"
#include "support/test_allocator.h"

#include <vector>

using namespace tarrowen;
using tarrowen::test::TestAllocator;

static std::vector<u32> words_of(const BitArray &b) {
    return std::vector<u32>(b.words, b.words + b.word_count());
}

// The argument of grow is the highest bit to hold, not a count: 63 gives two words. The list must
// not be longer than that.
static void fill(BitArray &b, u32 highest_bit, std::vector<u32> words) {
    b.grow(highest_bit);
    for (u32 i = 0; i < words.size(); ++i)
        b.words[i] = words[i];
}

TEST(BitArray, GrowsToTheNextMultipleOf32AboveTheBit) {
    struct Case {
        // The size is (bit + 32) rounded down to a multiple of 32, so bit 200 gives 224. Bit 0 on
        // an empty array is the exception and allocates nothing.
        u32 start_bits, bit, expected_bits;
    } cases[] = {{0, 0, 0}, {0, 31, 32}, {0, 32, 64}, {64, 63, 64}, {64, 64, 96}, {32, 200, 224}};
    for (const Case &c : cases) {
        TestAllocator a;
        BitArray b(a);
        // Start sizes are counts, hence the minus one; for 0 it would wrap round to the largest
        // index.
        if (c.start_bits) b.grow(c.start_bits - 1);
        b.grow(c.bit);
        EXPECT_EQ(b.bit_count, c.expected_bits) << c.start_bits << " holding " << c.bit;
        EXPECT_EQ(b.words == nullptr, c.expected_bits == 0);
    }

    TestAllocator a;
    BitArray b(a);
    fill(b, 63, {0x12345678, 0x9ABCDEF0});
    // Bit 130 lies in word 4, so five words are needed, and the three added ones must be zero.
    b.grow(130);
    EXPECT_EQ(words_of(b), (std::vector<u32>{0x12345678, 0x9ABCDEF0, 0, 0, 0}));
    EXPECT_EQ(a.last_alignment, 4u);
    EXPECT_EQ(a.blocks.size(), 1u); // the old storage was given back
}

TEST(BitArray, AssignNeverShrinksAndKeepsWordsBeyondTheSource) {
    TestAllocator a;
    BitArray target(a), source(a);
    fill(target, 127, {1, 2, 3, 4});
    fill(source, 63, {0xAAAAAAAA, 0xBBBBBBBB});
    target.assign(source);
    EXPECT_EQ(words_of(target), (std::vector<u32>{0xAAAAAAAA, 0xBBBBBBBB, 3, 4}));

    BitArray empty(a);
    empty.assign(source);
    EXPECT_EQ(words_of(empty), words_of(source));

    BitArray nothing(a);
    // An empty source has no words to copy and leaves the target's size as it is.
    target.assign(nothing);
    EXPECT_EQ(target.bit_count, 128u);
}

TEST(BitArray, MergeOrsOldWordsAndCopiesAddedOnes) {
    TestAllocator a;
    BitArray target(a), other(a);
    fill(target, 31, {0x0000000F});
    fill(other, 95, {0x000000F0, 0x11111111, 0x22222222});
    // Bit 70 lies in word 2, so the target grows to three words. Word 0 existed before and becomes
    // 0x0F | 0xF0 = 0xFF.
    target.merge(other, 70);
    EXPECT_EQ(words_of(target), (std::vector<u32>{0x000000FF, 0x11111111, 0x22222222}));

    // Into an empty array nothing is ORed into uninitialised words; merging bit 0 still needs word 0.
    for (u32 n : {0u, 40u}) {
        BitArray fresh(a);
        fresh.merge(other, n);
        // For 0 this is 32 and for 40 it is 64.
        ASSERT_EQ(fresh.bit_count, (n + 32) & ~31u);
        for (u32 i = 0; i < fresh.word_count(); ++i)
            EXPECT_EQ(fresh.words[i], other.words[i]) << n;
    }
}

TEST(BitArray, ClearAndSetAllWords) {
    TestAllocator a;
    BitArray b(a);
    b.clear_all(); // empty: nothing to touch
    fill(b, 95, {1, 2, 3});
    b.set_all();
    EXPECT_EQ(words_of(b), (std::vector<u32>{~0u, ~0u, ~0u}));
    b.clear_all();
    EXPECT_EQ(words_of(b), (std::vector<u32>{0, 0, 0}));
}
