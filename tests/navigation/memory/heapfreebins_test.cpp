/*
 * Tests a store of free blocks that sorts them by size, with one bin for each size up to 128 units
 * and trees for larger ones. The tests add segments of 16-byte units, allocate and free through
 * the bins, and remove a segment once its blocks are free again. Used blocks are described by
 * two-bit marks kept in the segment's record, while a free block holds its size in its own memory.
 * Bin occupancy and the free unit count then show whether blocks were split and merged as
 * expected.
 */
#include "wendralruntime/memory/heapfreebins.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace Ostra;

namespace {
// A bins segment of the given units of 16 bytes, with its record and marks outside it.
struct TestSegment {
    explicit TestSegment(uptr units) {
        // Two bits for a unit put 16 units in a 4-byte word, so that much is added behind the
        // record. calloc clears the marks, and zero reads as free.
        record = static_cast<HeapSegment *>(std::calloc(1, sizeof(HeapSegment) + (units / 16 + 1) * 4));
        // The page-aligned start lets the tests read an alignment straight from a block's offset
        // in the segment.
        memory = std::aligned_alloc(4096, (units * 16 + 4095) & ~uptr(4095));
        record->kind = HeapSegment::Kind_Bins;
        record->base = uptr(memory);
        record->size = units * 16;
    }
    ~TestSegment() {
        std::free(memory);
        std::free(record);
    }
    uptr Unit(const void *p) const { return (uptr(p) - record->base) / 16; }
    HeapSegment *record;
    void *memory;
};

u32 SizeField(uptr at) {
    u32 v;
    std::memcpy(&v, reinterpret_cast<void *>(at), 4);
    return v;
}

class HeapFreeBinsTest : public ::testing::Test {
protected:
    void SetUp() override { bins.Init(4); }
    HeapFreeBins bins;
};
} // namespace

TEST_F(HeapFreeBinsTest, FreeBlocksGoToTheBinOfTheirSize) {
    // Up to 128 units the bin is the size less one. Above that, each power of two has two bins,
    // split at its midpoint: 129 to 191 share one and 192 opens the next. 100000 lies between
    // 65536 and 131072, ten doublings above 64, and beyond the midpoint 98304, which gives 128 + 2
    // * 10 + 1.
    const struct {
        uptr units;
        u32 bin;
    } cases[] = {{2, 1},         {64, 63},       {65, 64},       {128, 127},     {129, 128 + 2},
                 {191, 128 + 2}, {192, 128 + 3}, {256, 128 + 4}, {384, 128 + 5}, {100000, 128 + 2 * 10 + 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.units);
        EXPECT_EQ(HeapFreeBins::BinOf(c.units), c.bin);
        TestSegment s(c.units);
        bins.AddSegment(s.record);
        EXPECT_FALSE(bins.IsBinEmpty(c.bin));
        EXPECT_EQ(bins.GetFreeUnits(), c.units);
        bins.RemoveSegment(s.record);
        EXPECT_TRUE(bins.IsBinEmpty(c.bin));
        EXPECT_EQ(bins.GetFreeUnits(), 0u);
    }
}

TEST_F(HeapFreeBinsTest, MarksRecordSizeAndAlignmentOfUsedBlocks) {
    std::vector<u32> marks(64);
    for (uptr n = 1; n <= 300; ++n) {
        // One unit leaves no room for an alignment code, two to seven units take codes up to 2,
        // and longer blocks up to 31. Steps of 7 sample the long range at 0, 7, 14, 21 and 28.
        const u32 maxCode = n == 1 ? 0 : n <= 7 ? 2 : 31;
        for (u32 code = 0; code <= maxCode; code += (maxCode > 2 ? 7 : 1)) {
            // Starting from all ones shows that MarkUsed clears bits as well as setting them, and
            // that the marks on either side still read 3 afterwards.
            std::fill(marks.begin(), marks.end(), 0xFFFFFFFFu);
            // The start varies from unit 5 to 15, so the marks begin at different places in a word
            // and cross into the next at different points.
            const uptr u = 5 + n % 11;
            HeapFreeBins::MarkUsed(marks.data(), u, n, code);
            ASSERT_EQ(HeapFreeBins::ReadUsedUnits(marks.data(), u), n) << n;
            ASSERT_EQ(HeapFreeBins::ReadAlignCode(marks.data(), u, n), code) << n;
            EXPECT_NE(HeapFreeBins::GetMark(marks.data(), u + n - 1), 0u) << n; // never reads as free
            EXPECT_EQ(HeapFreeBins::GetMark(marks.data(), u - 1), 3u);          // nothing outside
            EXPECT_EQ(HeapFreeBins::GetMark(marks.data(), u + n), 3u);
        }
    }
}

TEST_F(HeapFreeBinsTest, AdjacentFreesMergeInEitherOrder) {
    for (int order = 0; order < 2; ++order) {
        TestSegment s(64);
        bins.AddSegment(s.record);
        HeapSegment *owner = nullptr;
        void *a = bins.Alloc(5 * 16, owner);
        void *b = bins.Alloc(7 * 16, owner);
        void *c = bins.Alloc(3 * 16, owner);
        ASSERT_TRUE(a && b && c);
        EXPECT_EQ(owner, s.record);
        EXPECT_EQ(bins.GetBlockSize(s.record, b), 7u * 16);
        EXPECT_EQ(bins.GetFreeUnits(), 64u - 15u);
        // c stays in use meanwhile, which keeps the merged block apart from the free rest of the
        // segment.
        bins.Free(s.record, order ? b : a);
        bins.Free(s.record, order ? a : b);
        // One free block of 12 units at a, its size at both ends.
        EXPECT_EQ(SizeField(uptr(a) + 24), 12u);
        EXPECT_EQ(SizeField(uptr(a) + 12 * 16 - 4), 12u);
        // Twelve units belong in bin 11, and bin 4, where five units on their own would go, must
        // be empty again.
        EXPECT_FALSE(bins.IsBinEmpty(11));
        EXPECT_TRUE(bins.IsBinEmpty(4));
        bins.Free(s.record, c); // and everything merges back into one block
        EXPECT_EQ(bins.GetFreeUnits(), 64u);
        EXPECT_FALSE(bins.IsBinEmpty(63));
        bins.RemoveSegment(s.record);
    }
}

TEST_F(HeapFreeBinsTest, RemaindersUnderThirtyTwoBytesStayInTheBlock) {
    TestSegment s(3);
    bins.AddSegment(s.record);
    HeapSegment *owner;
    // Taking 2 of the 3 units would leave 16 bytes, too few for a free block, so the caller gets
    // 48. Free takes no size and has to rely on the recorded one to return all three units.
    void *p = bins.Alloc(32, owner);
    ASSERT_EQ(p, s.memory);
    EXPECT_EQ(bins.GetBlockSize(s.record, p), 48u);
    EXPECT_EQ(bins.GetFreeUnits(), 0u);
    bins.Free(s.record, p);
    bins.RemoveSegment(s.record);
}

TEST_F(HeapFreeBinsTest, AlignedBlocksSkipGapsTooSmallForAFreeBlock) {
    TestSegment s(64);
    bins.AddSegment(s.record);
    HeapSegment *owner;
    void *first = bins.Alloc(48, owner); // the next free block starts 48 bytes after a page
    ASSERT_EQ(first, s.memory);
    // The alignment is passed as a mask, 63 for 64 bytes.
    void *aligned = bins.AllocAligned(64, 63, owner);
    ASSERT_NE(aligned, nullptr);
    // 64 would leave a gap of 16 bytes: the block goes to 128, and the gap of 80 bytes is free.
    EXPECT_EQ(uptr(aligned) - uptr(s.memory), 128u);
    EXPECT_FALSE(bins.IsBinEmpty(4));
    EXPECT_EQ(bins.GetAlignmentShift(s.record, aligned), 6u);
    bins.Free(s.record, aligned);
    bins.Free(s.record, first);
    EXPECT_EQ(bins.GetFreeUnits(), 64u);
    bins.RemoveSegment(s.record);
}

TEST_F(HeapFreeBinsTest, AlignedRequestsSkipBlocksWhoseAlignedStartLeavesTooLittleRoom) {
    TestSegment s(64);
    bins.AddSegment(s.record);
    HeapSegment *owner;
    void *head = bins.Alloc(32, owner);
    void *narrow = bins.Alloc(80, owner); // 32..112: aligned to 64 it keeps only 48 bytes
    void *fence = bins.Alloc(32, owner);
    ASSERT_TRUE(head && narrow && fence);
    bins.Free(s.record, narrow);
    ASSERT_FALSE(bins.IsBinEmpty(4));
    // Starting at 64, the narrow block has 112 - 64 = 48 bytes left, so it cannot serve 64. The
    // free rest begins at 144, where the fence ends, and its first aligned start is 192.
    void *aligned = bins.AllocAligned(64, 63, owner);
    ASSERT_NE(aligned, nullptr);
    EXPECT_EQ(uptr(aligned) - uptr(s.memory), 192u); // the first 64-byte start after the fence
    // The gap from 144 to 192 is three units and goes to bin 2, so a block in bin 4 can only be
    // the narrow one.
    EXPECT_FALSE(bins.IsBinEmpty(4));                // the narrow block stays free and whole
    for (void *p : {aligned, head, fence})
        bins.Free(s.record, p);
    EXPECT_EQ(bins.GetFreeUnits(), 64u);
    bins.RemoveSegment(s.record);
}

TEST_F(HeapFreeBinsTest, TreesGiveTheBestFit) {
    // The sizes are all above 128 units, so the three blocks start in trees. The largest is added
    // first, and a search that took the first fit could pick it for 150 units.
    TestSegment big(900), mid(300), small(200);
    bins.AddSegment(big.record);
    bins.AddSegment(mid.record);
    bins.AddSegment(small.record);
    HeapSegment *owner;
    void *p = bins.Alloc(150 * 16, owner);
    EXPECT_EQ(owner, small.record);
    EXPECT_EQ(p, small.memory);
    void *q = bins.Alloc(250 * 16, owner);
    EXPECT_EQ(owner, mid.record);
    void *r = bins.Alloc(301 * 16, owner);
    EXPECT_EQ(owner, big.record);
    // The segments hold 1400 units together, but none has 1000 in one piece, and blocks do not
    // merge across segments.
    EXPECT_EQ(bins.Alloc(1000 * 16, owner), nullptr);
    // Growing into the free block behind, then shrinking back.
    uptr old;
    // r has 301 units with 599 free behind it. 800 fits in those 900, and old reports the size
    // before the change.
    EXPECT_EQ(bins.ResizeInPlace(big.record, r, 800 * 16, old), r);
    EXPECT_EQ(old, 301u * 16);
    EXPECT_EQ(bins.GetBlockSize(big.record, r), 800u * 16);
    // One unit more than the whole segment: the call gives null and r keeps its size and place, as
    // the shrink after it relies on.
    EXPECT_EQ(bins.ResizeInPlace(big.record, r, 901 * 16, old), nullptr);
    EXPECT_EQ(bins.ResizeInPlace(big.record, r, 10 * 16, old), r);
    EXPECT_EQ(bins.GetBlockSize(big.record, r), 160u);
    // A block must go back with the segment record it came from, since its marks are kept there.
    for (void *b : {p, q, r})
        bins.Free(b == p ? small.record : b == q ? mid.record : big.record, b);
    EXPECT_EQ(bins.GetFreeUnits(), 1400u);
    for (TestSegment *t : {&big, &mid, &small})
        bins.RemoveSegment(t->record);
}

TEST_F(HeapFreeBinsTest, ManyTreeBlocksOfMixedSizesStayConsistent) {
    // Free every other block of one segment: many tree nodes and ring mates, then take them back.
    TestSegment s(20000);
    bins.AddSegment(s.record);
    HeapSegment *owner;
    std::vector<void *> blocks;
    // A fixed seed makes the sizes repeat from run to run. They range from 129 to 528 units, so
    // the freed blocks are large enough for the trees.
    srand(7);
    // Ends at the first request the rest of the segment cannot hold, so a free tail may remain.
    while (void *p = bins.Alloc((129 + rand() % 400) * 16, owner))
        blocks.push_back(p);
    for (size_t i = 0; i < blocks.size(); i += 2)
        bins.Free(s.record, blocks[i]);
    for (size_t i = 0; i < blocks.size(); i += 2) {
        blocks[i] =
            bins.Alloc(bins.GetBlockSize(s.record, blocks[i + 1 < blocks.size() ? i + 1 : i]) / 2, owner);
        ASSERT_NE(blocks[i], nullptr);
    }
    for (void *p : blocks)
        bins.Free(s.record, p);
    EXPECT_EQ(bins.GetFreeUnits(), 20000u);
    bins.RemoveSegment(s.record);
    // Covers the exact bins 0 to 127 and the tree bins after them; a block left linked anywhere
    // after RemoveSegment would show here.
    for (u32 bin = 0; bin < 192; ++bin)
        EXPECT_TRUE(bins.IsBinEmpty(bin)) << bin;
}
