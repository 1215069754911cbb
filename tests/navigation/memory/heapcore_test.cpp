/*
 * Checks how a heap splits requests between 4096-byte pages for small blocks and separate system
 * blocks for large ones, and how it resizes, merges and counts them. The fixture gives each test a
 * new heap over a system allocator that can be steered: placeNext sets where the next system block
 * lies relative to a 4096 boundary, while failRealloc and failAfter make it refuse. Results are
 * read from the footprint, the used space and the page registry. A test has to free what it
 * allocates, because TearDown expects an empty heap before it releases it.
 */
#include "wendralruntime/memory/directheap.h"
#include "wendralruntime/memory/heapcore.h"
#include "wendralruntime/memory/heappageregistry.h"

#include "navigation/support/testsysalloc.h"

#include <cstring>
#include <vector>

using namespace Ostra;

namespace {
class HeapCoreTest : public navtest::HeapSystemTest {
protected:
    void SetUp() override {
        HeapSystemTest::SetUp();
        heap = static_cast<DirectHeap *>(global->CreateHeap("core", MemoryHeap::HeapDesc{}));
        ASSERT_NE(heap, nullptr);
        // Makes the first descriptor table, so that the next system block of 4096 bytes is a page.
        heap->Free(heap->Alloc(16));
    }
    void TearDown() override {
        // Checked before Release, while the heap can still be asked. A zero footprint also
        // requires that emptied pages have gone back to the system.
        EXPECT_EQ(heap->GetCore().GetAllocationCount(), 0u);
        EXPECT_EQ(heap->GetLocalFootprint(), 0u);
        heap->Release();
        HeapSystemTest::TearDown();
    }
    // Null means that no page covers the address, which is how the tests tell a large block from a
    // small one.
    HeapPageDesc *PageOf(const void *p) { return HeapPageRegistry::Get()->FindPage(p); }

    DirectHeap *heap = nullptr;
};
} // namespace

TEST_F(HeapCoreTest, SmallBlocksComeFromPagesLargeOnesFromTheSystem) {
    void *small = heap->Alloc(512);
    EXPECT_NE(PageOf(small), nullptr);
    EXPECT_EQ(heap->GetLocalFootprint(), 4096u);
    EXPECT_EQ(heap->GetLocalUsedSpace(), 512u);

    // 512 is the largest size served from a page. 513 is rounded up to a multiple of 8, giving
    // 520, and the system block adds 32 bytes of overhead to the footprint.
    void *large = heap->Alloc(513);
    EXPECT_EQ(PageOf(large), nullptr);
    EXPECT_EQ(heap->GetLocalFootprint(), 4096u + 520 + 32);
    EXPECT_EQ(heap->GetBlockSize(large), 520u);

    void *aligned = heap->Alloc(1000, 64, nullptr);
    EXPECT_EQ(uptr(aligned) % 64, 0u);
    // At alignment 64 the overhead of this large block is 40 bytes instead of 32; 1000 is already
    // a multiple of 8.
    EXPECT_EQ(heap->GetLocalFootprint(), 4096u + 520 + 32 + 1000 + 40);

    void *smallAligned = heap->Alloc(48, 256, nullptr);
    EXPECT_EQ(uptr(smallAligned) % 256, 0u);
    EXPECT_NE(PageOf(smallAligned), nullptr);
    // An alignment no page can promise for certain takes a large block.
    void *pageAligned = heap->Alloc(16, 4096, nullptr);
    EXPECT_EQ(uptr(pageAligned) % 4096, 0u);
    EXPECT_EQ(PageOf(pageAligned), nullptr);

    EXPECT_EQ(heap->GetCore().GetAllocationCount(), 5u);
    for (void *p : {small, large, aligned, smallAligned, pageAligned})
        heap->Free(p);
}

// Pages sit anywhere relative to a 4096 boundary; every block of a full page must find it.
TEST_F(HeapCoreTest, EveryBlockOfAPageFindsItWhateverItsPlacement) {
    // The offset decides how the next 4096 boundary splits the page. At 4088 there are 8 bytes
    // before it and 4088 after, so only high is expected; at 8 it is the other way round; at 2048
    // both sides are large enough.
    const struct {
        long offset;
        bool low, high;
    } cases[] = {{4088, false, true}, {4080, false, true}, {8, true, false},
                 {16, true, false},   {2048, true, true},  {1000, true, true}};
    for (const auto &c : cases) {
        sys.placeNext = c.offset;
        std::vector<void *> blocks{heap->Alloc(16)};
        HeapPageDesc *page = PageOf(blocks[0]);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->block % 4096, uptr(c.offset));
        const HeapPageLayout l = ComputePageLayout(page->block, page);
        EXPECT_EQ(l.low != nullptr, c.low) << c.offset;
        EXPECT_EQ(l.high != nullptr, c.high) << c.offset;
        // The footprint leaves 4096 when the first page is full and a second is taken, so the loop
        // fills the page without knowing how many blocks it holds.
        while (heap->GetLocalFootprint() == 4096)
            blocks.push_back(heap->Alloc(16));
        heap->Free(blocks.back()); // the first block of a second page
        blocks.pop_back();
        for (void *p : blocks)
            ASSERT_EQ(PageOf(p), page) << c.offset;
        for (void *p : blocks)
            heap->Free(p);
        // The page has to be gone here: the next case needs a new system block for its placeNext
        // to act on.
        EXPECT_EQ(heap->GetLocalFootprint(), 0u);
    }
}

// Finding a page reads the registry alone. The bytes around a placed page are a freed neighbour
// (poisoned under AddressSanitizer): addresses there, in a page given back and in a large block
// find no page, and no look-up touches them.
TEST_F(HeapCoreTest, FindingAPageReadsNothingAroundTheAddress) {
    for (long offset : {8L, 1000L, 4088L}) {
        sys.placeNext = offset;
        void *first = heap->Alloc(16);
        HeapPageDesc *page = PageOf(first);
        ASSERT_NE(page, nullptr);
        // Copied out now, so that the sweep after the free does not depend on the descriptor of a
        // page that is gone.
        const uptr block = page->block;
        for (uptr a = block; a < block + 4096; a += 8)
            ASSERT_EQ(PageOf(reinterpret_cast<void *>(a)), page) << offset << " " << a - block;
        // These are the 8-byte slots touching the page on either side, and the far ends of the
        // 4096 bytes beyond them.
        for (uptr a : {block - 4096, block - 8, block + 4096, block + 4096 + 4088})
            EXPECT_EQ(PageOf(reinterpret_cast<void *>(a)), nullptr) << offset << " " << a - block;
        heap->Free(first); // the page goes back to the system
        for (uptr a = block; a < block + 4096; a += 8)
            ASSERT_EQ(PageOf(reinterpret_cast<void *>(a)), nullptr) << offset << " " << a - block;
    }
    auto *large = static_cast<unsigned char *>(heap->Alloc(5000));
    for (uptr i = 0; i < 5000; i += 8)
        ASSERT_EQ(PageOf(large + i), nullptr) << i;
    heap->Free(large);
}

TEST_F(HeapCoreTest, BlockSizesOfEveryLengthReadBack) {
    sys.placeNext = 8; // one region of 250 granules
    void *p = heap->Alloc(16);
    // n * 16 - 1 bytes round up to n granules. The largest request is 2047 bytes, the most that is
    // resized in place, and p is alone in its page, so it has room to grow without moving.
    for (uptr n = 1; n <= 128; ++n) {
        ASSERT_EQ(heap->Realloc(p, n * 16 - 1), p) << n;
        ASSERT_EQ(heap->GetBlockSize(p), n * 16) << n;
    }
    for (uptr n = 128; n >= 1; --n) {
        ASSERT_EQ(heap->Realloc(p, n * 16 - 1), p) << n;
        ASSERT_EQ(heap->GetBlockSize(p), n * 16) << n;
    }
    EXPECT_EQ(heap->GetLocalUsedSpace(), 16u);

    // 37 granules take five codes; 38 take three codes and a whole map word.
    HeapPageDesc *page = PageOf(p);
    const HeapPageLayout l = ComputePageLayout(page->block, page);
    const uptr f = (uptr(p) - l.start) / 16;
    // The map packs two bits for a granule, so a 32-bit word covers sixteen.
    auto code = [&](uptr g) { return (l.map[g / 16] >> (2 * (g % 16))) & 3; };
    // After two codes of 3, the size less 6 follows in base 4: 31 = 1 * 16 + 3 * 4 + 3.
    heap->Realloc(p, 37 * 16);
    EXPECT_EQ(code(f), 3u);
    EXPECT_EQ(code(f + 1), 3u);
    EXPECT_EQ(code(f + 2), 1u); // (37 - 6) / 16
    EXPECT_EQ(code(f + 3), 3u); // (31 / 4) % 4
    EXPECT_EQ(code(f + 4), 3u); // 31 % 4
    heap->Realloc(p, 38 * 16);
    // With 37 granules the third code was 1; a 3 here tells the reader that a whole word holds the
    // size.
    EXPECT_EQ(code(f + 2), 3u);
    // The three codes end at bit 2 * f + 6. Adding 31 before dividing by 32 finds the first whole
    // word after them, hence 2 * f + 37.
    EXPECT_EQ(l.map[(2 * f + 37) / 32], 38u);
    // The size word ends no later than granule f + 34, so it stays clear of this mark on the
    // block's last granule.
    EXPECT_EQ(code(f + 37), 1u);
    heap->Free(p);
}

TEST_F(HeapCoreTest, FreeMergesBothNeighbours) {
    // d stays allocated so that c cannot merge with the free rest of the page.
    void *a = heap->Alloc(32), *b = heap->Alloc(32), *c = heap->Alloc(32), *d = heap->Alloc(32);
    EXPECT_EQ(uptr(b), uptr(a) + 32);
    EXPECT_EQ(uptr(c), uptr(b) + 32);
    heap->Free(a);
    heap->Free(c);
    heap->Free(b);
    // Only a run joined on both sides of b has 96 bytes at a; a run of 32 or 64 would send the
    // request elsewhere.
    void *merged = heap->Alloc(96);
    EXPECT_EQ(merged, a);
    heap->Free(merged);
    heap->Free(d);
}

TEST_F(HeapCoreTest, InPlaceResizeNeedsTheFollowingRun) {
    sys.placeNext = 8;
    // c bounds the run that b leaves. Together a and that run make four granules, while 80 bytes
    // need five.
    void *a = heap->Alloc(32), *b = heap->Alloc(32), *c = heap->Alloc(32);
    std::memset(a, 0xAB, 32);
    heap->Free(b);
    EXPECT_EQ(heap->Realloc(a, 64), a); // takes exactly the freed run
    EXPECT_EQ(heap->Realloc(a, 32), a);
    void *moved = heap->Realloc(a, 80); // one granule more than block and run together
    EXPECT_NE(moved, a);
    EXPECT_EQ(static_cast<unsigned char *>(moved)[31], 0xAB);
    heap->Free(c);
    heap->Free(moved);
}

TEST_F(HeapCoreTest, InPlaceResizeStopsAt2047Bytes) {
    sys.placeNext = 8;
    void *big = heap->Alloc(16);
    EXPECT_EQ(heap->Realloc(big, 2047), big);
    // The page has 250 granules and just this block in it, so the size alone forces the move, not
    // a lack of room.
    void *bigger = heap->Realloc(big, 2048); // above 2047 a small block always moves
    EXPECT_NE(bigger, big);
    EXPECT_EQ(PageOf(bigger), nullptr);
    heap->Free(bigger);
}

TEST_F(HeapCoreTest, FailedLargeReallocLeavesTheBlockAsItWas) {
    auto *p = static_cast<unsigned char *>(heap->Alloc(1000));
    std::memset(p, 0x5A, 1000);
    const uptr footprint = heap->GetLocalFootprint();
    sys.failRealloc = true;
    // A refused resize must leave p usable: its size, the footprint and its last byte are
    // compared, and then the same pointer is resized with success.
    EXPECT_EQ(heap->Realloc(p, 5000), nullptr);
    EXPECT_EQ(heap->GetBlockSize(p), 1000u);
    EXPECT_EQ(heap->GetLocalFootprint(), footprint);
    EXPECT_EQ(p[999], 0x5A);
    sys.failRealloc = false;
    auto *q = static_cast<unsigned char *>(heap->Realloc(p, 5000));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q[999], 0x5A);
    EXPECT_EQ(heap->GetBlockSize(q), 5000u);
    EXPECT_EQ(heap->GetLocalFootprint(), 5000u + 32);
    EXPECT_EQ(heap->GetHeapOf(q + 4000), heap);
    heap->Free(q);
}

TEST_F(HeapCoreTest, RefusedSystemMemoryGivesNull) {
    // Created while the system still serves memory, so that the refusals meet the two allocations
    // and not the heap's creation.
    MemoryHeap *fresh = global->CreateHeap("fresh", MemoryHeap::HeapDesc{});
    sys.failAfter = 0;
    EXPECT_EQ(fresh->Alloc(1 << 20), nullptr);
    EXPECT_EQ(fresh->Alloc(16), nullptr); // no page to be had
    sys.failAfter = -1;
    fresh->Release();
}

namespace {
struct CountingLimitHandler : HeapLimitHandler {
    MemoryHeap *heap = nullptr;
    uptr lastOver = 0;
    int calls = 0;
    uptr raiseTo = 0; // 0: refuse
    // Called in the middle of an allocation. Returning false makes that allocation give null;
    // returning true lets it go ahead once the limit has been raised on the same heap.
    bool OnLimitExceeded(MemoryHeap *h, uptr over) override {
        ++calls;
        lastOver = over;
        if (!raiseTo) return false;
        h->SetLimit(raiseTo);
        return true;
    }
};
} // namespace

TEST_F(HeapCoreTest, LimitHandlerDecidesBeyondTheLimit) {
    MemoryHeap::HeapDesc desc;
    desc.limit = 5000;
    MemoryHeap *limited = global->CreateHeap("limited", desc);
    CountingLimitHandler handler;
    void *small = limited->Alloc(100); // no handler: the limit is not enforced
    limited->SetLimitHandler(&handler);
    EXPECT_EQ(limited->Alloc(2000), nullptr);
    EXPECT_EQ(handler.calls, 1);
    // The page under small counts 4096 and the large block would add 2000 + 32, so 6128 - 5000 =
    // 1128 bytes are over.
    EXPECT_EQ(handler.lastOver, 4096u + 32 + 2000 - 5000);
    handler.raiseTo = 100000;
    void *large = limited->Alloc(2000);
    EXPECT_NE(large, nullptr);
    EXPECT_EQ(handler.calls, 2);
    limited->Free(large);
    limited->Free(small);
    limited->Release();
}
