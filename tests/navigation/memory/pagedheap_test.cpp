/*
 * Exercises the paged heap through the public heap interface, with its system allocator confined
 * to one fixed buffer so that leaked segments show up as used space. The fixture swaps the running
 * memory system for one on that buffer before each test and restores the default one afterwards.
 * The tests cover block rounding, large blocks, limits and their handler, segment caching,
 * ownership across child heaps, random workloads and the library's blobs. Many expected footprints
 * are multiples of the 16384-byte segment size.
 */
#include "wendralruntime/base/basesystem.h"
#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/blob/blobregistry.h"
#include "wendralruntime/memory/pagedheap.h"
#include "wendralruntime/memory/pagedheapengine.h"
#include "wendralruntime/memory/sysalloc.h"
#include "wendralruntime/memory/system.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

using namespace Ostra;

namespace {
// Runs a test on a paged heap system over fixed memory, and checks that all of it came back.
class PagedHeapTest : public ::testing::Test {
protected:
    // A multiple of 4096, as std::aligned_alloc expects of a size requested with that alignment.
    static constexpr uptr AreaBytes = 64 << 20;

    void SetUp() override {
        area = std::aligned_alloc(4096, AreaBytes);
        sys = new SysAllocStatic(area, AreaBytes);
        System::Destroy();
        System::Init(sys);
        global = static_cast<PagedHeap *>(MemoryHeap::GetGlobalHeap());
        ASSERT_NE(global, nullptr);
    }
    void TearDown() override {
        // The order matters: destroying the system hands its segments back to sys, so the used
        // space can be checked for zero; only then may sys and the buffer under it go. The final
        // Init leaves a running system for whatever test comes next.
        System::Destroy();
        EXPECT_EQ(sys->GetUsedSpace(), 0u);
        delete sys;
        std::free(area);
        System::Init(&SysAllocCrt::GetDefault());
    }
    PagedHeapEngine &Engine(MemoryHeap *h) { return static_cast<PagedHeap *>(h)->GetEngine(); }

    void *area = nullptr;
    SysAllocStatic *sys = nullptr;
    PagedHeap *global = nullptr;
};

struct Handler final : HeapLimitHandler {
    MemoryHeap *heap = nullptr;
    uptr raiseBy = 0; // 0: refuse
    int asked = 0;
    uptr released = 0;
    // Runs inside the heap's Alloc and changes that same heap's limit from there. Returning true
    // makes the heap try again, so a raise that is still too small leads to another call.
    bool OnLimitExceeded(MemoryHeap *h, uptr) override {
        ++asked;
        if (!raiseBy) return false;
        h->SetLimit(static_cast<PagedHeap *>(h)->GetLimit() + raiseBy);
        return true;
    }
    void OnSegmentReleased(MemoryHeap *, uptr size) override { released += size; }
};
} // namespace

TEST_F(PagedHeapTest, SmallRequestsTakeTwoUnits) {
    // Sizes round up to a multiple of 16 with a minimum of 32: 33 becomes 48, 100 becomes 112, and
    // 4000 is already 250 * 16. A request for 0 bytes still yields a real block.
    const struct {
        uptr size, block;
    } cases[] = {{0, 32}, {1, 32}, {32, 32}, {33, 48}, {100, 112}, {4000, 4000}};
    for (const auto &c : cases) {
        void *p = global->Alloc(c.size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(uptr(p) % 16, 0u);
        EXPECT_EQ(global->GetBlockSize(p), c.block) << c.size;
        EXPECT_EQ(global->GetHeapOf(p), global);
        global->Free(p);
    }
    global->Free(nullptr);
    EXPECT_EQ(global->GetLocalUsedSpace(), 0u);
    EXPECT_EQ(global->GetLocalFootprint(), 16384u); // the reserve
}

TEST_F(PagedHeapTest, TheThresholdItselfGetsALargeSegment) {
    const uptr threshold = global->GetDesc().largeBlockThreshold;
    ASSERT_EQ(threshold, 262144u);
    void *large = global->Alloc(threshold);
    EXPECT_EQ(Engine(global).GetStats().largeBytes, threshold);
    // One byte less stays in the bins, so largeBytes doesn't move, yet 262143 rounds up to a block
    // of exactly the threshold size.
    void *bins = global->Alloc(threshold - 1);
    EXPECT_EQ(Engine(global).GetStats().largeBytes, threshold);
    EXPECT_EQ(global->GetBlockSize(bins), threshold);
    std::memset(large, 1, threshold);
    std::memset(bins, 2, threshold - 1);
    // Shrinking a large block far below the threshold moves it into the bins.
    void *moved = global->Realloc(large, 1000);
    EXPECT_NE(moved, large);
    // Byte 999 is the last one that must survive the move to 1000 bytes.
    EXPECT_EQ(static_cast<u8 *>(moved)[999], 1);
    EXPECT_EQ(Engine(global).GetStats().largeBytes, 0u);
    global->Free(moved);
    global->Free(bins);
    EXPECT_EQ(global->GetLocalUsedSpace(), 0u);
}

TEST_F(PagedHeapTest, LimitsAreRaisedToTheFootprintAndAskTheHandler) {
    MemoryHeap::HeapDesc desc = global->GetDesc();
    desc.flags = MemoryHeap::HeapFixedGranularity;
    desc.reserve = 0;
    MemoryHeap *heap = global->CreateHeap("Limited", desc);
    ASSERT_NE(heap, nullptr);
    void *a = heap->Alloc(20000);
    ASSERT_NE(a, nullptr);
    const uptr footprint = heap->GetLocalFootprint();
    // 20000 bytes don't fit one 16384-byte segment, so the heap takes two segment sizes; with no
    // reserve, that is the whole footprint.
    EXPECT_EQ(footprint, 32768u);
    heap->SetLimit(1 << 20);
    heap->SetLimit(100); // below the limit and the footprint
    EXPECT_EQ(static_cast<PagedHeap *>(heap)->GetLimit(), footprint);
    heap->SetLimit(footprint + 1); // rounded up to the segment size
    // 32769 rounds up to 49152, one segment size above the footprint.
    EXPECT_EQ(static_cast<PagedHeap *>(heap)->GetLimit(), footprint + 16384);

    Handler handler;
    heap->SetLimitHandler(&handler);
    // With the limit at the footprint no segment can be added, and the 32768 bytes held can't take
    // a second block of 20000, so the next Alloc must ask the handler.
    heap->SetLimit(footprint);
    EXPECT_EQ(heap->Alloc(20000), nullptr); // refused
    EXPECT_EQ(handler.asked, 1);
    handler.raiseBy = 16384;
    void *b = heap->Alloc(20000); // the handler makes room and asks to try again
    EXPECT_NE(b, nullptr);
    // The count includes the earlier refusal, so one further call is enough.
    EXPECT_GE(handler.asked, 2);
    heap->Free(a);
    heap->Free(b);
    EXPECT_GT(handler.released, 0u);
    heap->Release();
    // The released child gave back its reference on the global heap.
    EXPECT_EQ(global->GetRefCount(), 1);
}

TEST_F(PagedHeapTest, EmptySegmentsAreCachedWhileTheHeapIsInUse) {
    // This block keeps the heap in use throughout, which is what lets the emptied segment of mid
    // stay cached below.
    void *keep = global->Alloc(64); // in the reserve
    void *mid = global->Alloc(20000);
    EXPECT_EQ(global->GetLocalFootprint(), 16384u + 32768u);
    global->Free(mid); // the heap still holds memory: the segment stays cached
    EXPECT_EQ(global->GetLocalFootprint(), 16384u + 32768u);
    global->ReleaseCachedMemory();
    EXPECT_EQ(global->GetLocalFootprint(), 16384u);
    // Four segment sizes are 65536 bytes, so this segment goes back as soon as it is freed, even
    // though keep is still live.
    void *big = global->Alloc(100000); // more than four segment sizes: never cached
    EXPECT_GT(global->GetLocalFootprint(), 16384u + 100000u);
    global->Free(big);
    EXPECT_EQ(global->GetLocalFootprint(), 16384u);
    global->Free(keep); // the last used block: its segment is the reserve and stays
    EXPECT_EQ(global->GetLocalFootprint(), 16384u);
}

TEST_F(PagedHeapTest, BlocksGoBackToTheHeapThatOwnsThem) {
    MemoryHeap::HeapDesc desc;
    desc.flags = MemoryHeap::HeapExcludedFromTotals;
    MemoryHeap *child = global->CreateHeap("Child", desc);
    MemoryHeap::HeapDesc tinyDesc;
    tinyDesc.flags = MemoryHeap::HeapTinyBlocks;
    MemoryHeap *grandchild = child->CreateHeap("Tiny", tinyDesc);
    ASSERT_TRUE(child && grandchild);
    // One reference is the global heap's own and one is held by the child; the grandchild counts
    // on the child instead.
    EXPECT_EQ(global->GetRefCount(), 2);
    EXPECT_STREQ(grandchild->GetName(), "Tiny");

    void *c = child->Alloc(500);
    void *t = grandchild->Alloc(1);
    EXPECT_EQ(grandchild->GetBlockSize(t), 32u); // a pool block of two units
    // The heap called on is only the entry point: the new block comes from the heap owning t, and
    // the Realloc below likewise stays in that heap.
    void *t2 = global->AllocInHeapOf(t, 100);
    EXPECT_EQ(global->GetHeapOf(t2), grandchild);
    void *grown = global->Realloc(t, 200); // out of the pool
    EXPECT_EQ(global->GetHeapOf(grown), grandchild);
    // The child is left out of the totals, its own child is not.
    EXPECT_EQ(global->GetTotalFootprint(), global->GetLocalFootprint() + grandchild->GetLocalFootprint());
    HeapRootStats stats;
    global->GetRootStats(stats);
    EXPECT_EQ(stats.excludedFootprint, child->GetLocalFootprint());
    EXPECT_GT(stats.bookkeepingUsedSpace, 0u);
    EXPECT_GT(stats.pageMapUsedSpace, 0u);
    global->Free(c); // through any heap
    global->Free(t2);
    global->Free(grown);
    EXPECT_EQ(child->GetLocalUsedSpace() + grandchild->GetLocalUsedSpace(), 0u);

    // The child's last release destroys the grandchild's parent too.
    child->AddRef();
    child->Release();
    grandchild->Release();
    // The AddRef and the first Release cancel out, and the grandchild gives up its hold on the
    // child, not on the global heap. The child is still alive here, and its last Release brings
    // the count to 1.
    EXPECT_EQ(global->GetRefCount(), 2);
    child->Release();
    EXPECT_EQ(global->GetRefCount(), 1);
}

TEST_F(PagedHeapTest, RandomWorkKeepsEveryBlockIntact) {
    std::mt19937 random(99);
    struct Block {
        u8 *p;
        uptr size;
        u8 fill;
    };
    std::vector<Block> blocks;
    auto check = [](const Block &b) {
        // Samples every 97th byte, which keeps the checks of large blocks cheap.
        for (uptr i = 0; i < b.size; i += 97)
            ASSERT_EQ(b.p[i], b.fill);
    };
    for (int step = 0; step < 4000; ++step) {
        // Of ten values, 0 to 4 allocate, 5 to 7 free and 8 or 9 reallocate; with no live block,
        // every step allocates.
        const u32 action = random() % 10;
        if (action < 5 || blocks.empty()) {
            // One request in sixteen ranges up to 399999 bytes, so some pass the 262144-byte
            // threshold and become large blocks. One in five below asks for an alignment from 16
            // to 2048.
            const uptr size = random() % 16 == 0 ? random() % 400000 : random() % 3000;
            const uptr alignment = random() % 5 == 0 ? uptr(16) << (random() % 8) : 0;
            u8 *p =
                static_cast<u8 *>(alignment ? global->Alloc(size, alignment, nullptr) : global->Alloc(size));
            ASSERT_NE(p, nullptr);
            if (alignment) {
                ASSERT_EQ(uptr(p) % alignment, 0u);
            }
            ASSERT_GE(global->GetBlockSize(p), size);
            const u8 fill = u8(random());
            std::memset(p, fill, size);
            blocks.push_back({p, size, fill});
        } else if (action < 8) {
            const size_t i = random() % blocks.size();
            check(blocks[i]);
            global->Free(blocks[i].p);
            // Overwrites the freed entry with the last one, as order doesn't matter and this
            // avoids shifting the rest.
            blocks[i] = blocks.back();
            blocks.pop_back();
        } else {
            Block &b = blocks[random() % blocks.size()];
            check(b);
            // Halving a size of 1 gives 0, and even then Realloc has to return a block. The added
            // 10 lets an empty block grow.
            const uptr size = random() % 2 ? b.size / 2 : b.size * 2 + 10;
            u8 *q = static_cast<u8 *>(global->Realloc(b.p, size));
            ASSERT_NE(q, nullptr) << b.size << " to " << size;
            b.p = q;
            // Only the smaller of the two sizes is sure to hold the old fill: growing 100 to 210
            // checks 100 bytes, shrinking 100 to 50 checks 50. The full new size is recorded and
            // filled after that check.
            b.size = std::min(b.size, size);
            check(b);
            b.size = size;
            std::memset(q, b.fill, size);
        }
    }
    for (const Block &b : blocks) {
        check(b);
        global->Free(b.p);
    }
    EXPECT_EQ(global->GetLocalUsedSpace(), 0u);
    EXPECT_EQ(Engine(global).GetStats().largeBytes, 0u);
    global->ReleaseCachedMemory();
    EXPECT_GE(global->GetLocalFootprint(), 16384u); // empty segments may stay as reserve
}

TEST_F(PagedHeapTest, TheWholeLibraryRunsOnIt) {
    BaseSystemConfig config;
    config.sysAlloc = sys;
    BaseSystem::Init(config); // the memory system is already up on the paged heap
    ASSERT_NE(BlobRegistry::GetBlobTypeDescriptor(1280), nullptr);
    {
        // The inner scope ends the lives of both blobs before BaseSystem::Destroy, since their
        // memory belongs to the global heap that goes away with it.
        Ptr<BlobAggregate> aggregate;
        aggregate.Adopt(new BlobAggregate());
        std::vector<u8> image(aggregate->GetSerializedSize());
        ASSERT_TRUE(aggregate->SaveToMemory(image.data()));
        Ptr<BlobAggregate> back;
        back.Adopt(new BlobAggregate());
        EXPECT_TRUE(back->LoadFromMemory(image.data(), image.size(), 0));
        EXPECT_EQ(global->GetHeapOf(back.Get()), global);
    }
    BaseSystem::Destroy();
    // The memory system is already down here, so the fixture's TearDown calls System::Destroy with
    // no global heap left.
    EXPECT_EQ(MemoryHeap::GetGlobalHeap(), nullptr);
}

TEST_F(PagedHeapTest, AddressesOutsideTheHeapsBelongToNone) {
    int local = 0;
    EXPECT_EQ(global->GetHeapOf(&local), nullptr);
    EXPECT_EQ(global->GetBlockSize(&local), 0u);
    global->Free(&local);                        // not detected, and harmless
    void *p = global->AllocInHeapOf(&local, 40); // falls back to the heap asked
    EXPECT_EQ(global->GetHeapOf(p), global);
    global->Free(p);
}
