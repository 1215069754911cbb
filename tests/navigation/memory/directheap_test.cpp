/*
 * Exercises the global heap and its child heaps on top of a test system allocator whose block
 * table shows what is still held. The tests follow ownership of blocks, references between parent
 * and child, footprint and usage totals, limits and leak reports, and finish with several threads
 * sharing two heaps. Tests release the child heaps they create, since a child keeps a reference to
 * its parent and shows up in the parent's figures.
 */
#include "wendralruntime/base/stats.h"
#include "wendralruntime/memory/directheap.h"
#include "wendralruntime/memory/heapcore.h"
#include "wendralruntime/memory/heappageregistry.h"

#include "navigation/support/testsysalloc.h"

#include <random>
#include <thread>
#include <vector>

using namespace Ostra;

namespace {
using DirectHeapTest = navtest::HeapSystemTest;

MemoryHeap::HeapDesc Desc(u32 flags = 0, uptr limit = 0) {
    MemoryHeap::HeapDesc d;
    d.flags = flags;
    d.limit = limit;
    return d;
}

u64 Counter(const StatBag &bag, u32 id) {
    const void *v = bag.GetValue(id);
    // A missing entry gives all bits set, so it can't be mistaken for a counter that is present
    // and zero.
    return v ? *static_cast<const u64 *>(v) : ~0ull;
}
} // namespace

TEST_F(DirectHeapTest, GlobalHeapIsNamedAndStartsOnce) {
    EXPECT_STREQ(global->GetName(), "Global");
    EXPECT_EQ(global->GetDesc().heapId, 1u);
    // A second start is refused and leaves the running global heap in place.
    EXPECT_FALSE(sys.StartHeapSystem(System::GetDefaultHeapDesc()));
    EXPECT_EQ(MemoryHeap::GetGlobalHeap(), global);
    global->Free(nullptr);
}

TEST_F(DirectHeapTest, BlocksGoBackToTheHeapThatOwnsThem) {
    MemoryHeap *child = global->CreateHeap("child", Desc());
    // The global heap's own reference plus the one its child holds.
    EXPECT_EQ(global->GetRefCount(), 2);
    void *small = child->Alloc(100);
    void *large = child->Alloc(10000);
    EXPECT_EQ(global->GetHeapOf(small), child);
    EXPECT_EQ(global->GetHeapOf(large), child);
    // The 100 byte request occupies 112 bytes, while the large one is counted at exactly 10000.
    EXPECT_EQ(child->GetBlockSize(small), 112u);
    EXPECT_EQ(global->GetTotalUsedSpace(), 112u + 10000);
    void *near = global->AllocInHeapOf(small, 24);
    EXPECT_EQ(global->GetHeapOf(near), child);

    // All three are freed through the parent, yet the child's usage drops to zero: the owner is
    // found from the block, not from the heap the call is made on.
    global->Free(small);
    global->Free(large);
    global->Free(near);
    EXPECT_EQ(child->GetLocalUsedSpace(), 0u);
    EXPECT_FALSE(child->CheckLeaks());
    child->Release();
    EXPECT_EQ(global->GetRefCount(), 1);
}

TEST_F(DirectHeapTest, ExcludedHeapsStayOutOfTheTotals) {
    MemoryHeap *counted = global->CreateHeap("counted", Desc());
    MemoryHeap *excluded = global->CreateHeap("excluded", Desc(MemoryHeap::HeapExcludedFromTotals));
    void *a = counted->Alloc(100);
    void *b = excluded->Alloc(100);
    // One page of counted; the equal page of excluded appears only in the root stats, where the
    // system footprint covers both.
    EXPECT_EQ(global->GetTotalFootprint(), 4096u);
    EXPECT_EQ(global->GetTotalUsedSpace(), 112u);

    HeapRootStats root;
    global->GetRootStats(root);
    EXPECT_EQ(root.excludedFootprint, 4096u);
    EXPECT_EQ(root.excludedUsedSpace, 112u);
    EXPECT_EQ(root.systemFootprint, 8192u);

    StatBag bag; // a large block of the global heap itself
    // Read after the bag exists, because the bag's own block belongs to the global heap and is
    // part of the figure.
    const u64 local = global->GetLocalFootprint();
    EXPECT_EQ(local, 8192u + 32);
    EXPECT_TRUE(global->ReportStats(bag));
    EXPECT_EQ(Counter(bag, StatId_ChildHeaps), 1u);
    EXPECT_EQ(Counter(bag, StatId_ChildFootprint), 4096u);
    // 8224 + 4096 = 12320; the excluded heap adds neither its page here nor itself to the child
    // count.
    EXPECT_EQ(Counter(bag, StatId_TotalFootprint), local + 4096);
    EXPECT_EQ(Counter(bag, StatId_LocalFootprint), local);
    EXPECT_EQ(Counter(bag, StatId_Segments), 0u);
    EXPECT_EQ(bag.GetValue(StatId_DebugInfo), nullptr);

    counted->Free(a);
    excluded->Free(b);
    counted->Release();
    excluded->Release();
}

TEST_F(DirectHeapTest, LastReleaseOfAChildDestroysAParentWithoutOtherReferences) {
    const size_t systemBlocks = sys.blocks.size();
    MemoryHeap *parent = global->CreateHeap("parent", Desc());
    MemoryHeap *child = parent->CreateHeap("child", Desc());
    EXPECT_EQ(parent->GetRefCount(), 2);
    parent->Release();
    // Nothing was allocated from either heap, so each accounts for one system block. The parent
    // lives on after its own release because the child still refers to it.
    EXPECT_EQ(sys.blocks.size(), systemBlocks + 2);
    child->Release();
    EXPECT_EQ(sys.blocks.size(), systemBlocks);
    EXPECT_EQ(global->GetRefCount(), 1);
}

// The heap's block and its page go back; the registry keeps its tables (page descriptors, and the
// page directory's wherever the page lay), so those are not counted.
TEST_F(DirectHeapTest, FreeingTheAutoReleasePointerReleasesItsHeap) {
    MemoryHeap *heap = global->CreateHeap("owned", Desc());
    void *owner = heap->Alloc(64);
    void *block = static_cast<DirectHeap *>(heap);
    // The page has to be looked up while owner is still allocated.
    void *page = reinterpret_cast<void *>(HeapPageRegistry::Get()->FindPage(owner)->block);
    ASSERT_EQ(sys.blocks.count(block), 1u);
    heap->SetAutoRelease(owner);
    // This one call destroys the heap as well, so block and page serve only as lookup keys from
    // here on.
    global->Free(owner);
    EXPECT_EQ(sys.blocks.count(block), 0u);
    EXPECT_EQ(sys.blocks.count(page), 0u);
    EXPECT_EQ(global->GetRefCount(), 1);
}

TEST_F(DirectHeapTest, SetLimitBelowTheFootprintTakesTheFootprint) {
    MemoryHeap *heap = global->CreateHeap("limited", Desc(0, 1 << 20));
    void *p = heap->Alloc(100);
    // The heap already holds a 4096 byte page, so a limit of 100 is raised to that. The later
    // 50000 is above the footprint and is taken unchanged.
    heap->SetLimit(100);
    EXPECT_EQ(static_cast<DirectHeap *>(heap)->GetLimit(), 4096u);
    heap->SetLimit(50000);
    EXPECT_EQ(static_cast<DirectHeap *>(heap)->GetLimit(), 50000u);
    heap->Free(p);
    heap->Release();
}

TEST_F(DirectHeapTest, LeaksAreReportedAtShutdown) {
    MemoryHeap *child = global->CreateHeap("child", Desc());
    void *p = child->Alloc(8);
    EXPECT_TRUE(child->CheckLeaks());
    // The parent's check includes its children, so the child's block counts as a leak here too.
    EXPECT_TRUE(global->CheckLeaks());
    child->Free(p);
    EXPECT_FALSE(global->CheckLeaksLocked());
    child->Release();

    global->Alloc(40); // never freed
    System::Destroy();
    EXPECT_TRUE(System::hasMemoryLeaks);
    // The test allocator gives back what the heap system left behind before a new one is started
    // on it. The empty run after that shows that the leak flag is set anew by each shutdown, and
    // the last Init leaves a running system for the fixture.
    sys.ReleaseAll(); // the leaked page
    System::Init(&sys);
    System::Destroy();
    EXPECT_FALSE(System::hasMemoryLeaks);
    System::Init(&sys);
}

TEST_F(DirectHeapTest, ThreadsShareHeapsSafely) {
    MemoryHeap *shared = global->CreateHeap("shared", Desc());
    auto work = [&](unsigned seed) {
        // Seeds 1 to 4 make each thread's random numbers repeatable, though not how the threads
        // interleave.
        std::mt19937 rng(seed);
        std::vector<void *> live;
        for (int i = 0; i < 4000; ++i) {
            if (live.size() < 64 && rng() % 3) {
                MemoryHeap *h = rng() % 2 ? shared : global;
                // Three in four sizes are 0 to 511, the rest 513 to 3512. A size of 0 must still
                // give a block, since its first byte is written below.
                const uptr size = rng() % 4 ? rng() % 512 : 513 + rng() % 3000;
                void *p = h->Alloc(size);
                ASSERT_NE(p, nullptr);
                static_cast<unsigned char *>(p)[0] = 1;
                live.push_back(p);
            } else if (!live.empty()) {
                const size_t k = rng() % live.size();
                if (rng() % 4 == 0) {
                    // The block may belong to either heap and may move, so the result replaces the
                    // old pointer. Adding 1 keeps the new size above zero.
                    live[k] = global->Realloc(live[k], rng() % 1500 + 1);
                } else {
                    global->Free(live[k]); // freed through the global heap, whoever owns it
                    // The last pointer fills the gap, so no freed pointer stays in the list.
                    live[k] = live.back();
                    live.pop_back();
                }
            }
        }
        for (void *p : live)
            shared->Free(p);
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t)
        threads.emplace_back(work, t + 1);
    // The totals are final only once every thread has freed its remaining blocks.
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(global->GetTotalUsedSpace(), 0u);
    // Zero footprint means that emptied pages were handed back, not just marked as unused.
    EXPECT_EQ(global->GetTotalFootprint(), 0u);
    shared->Release();
}
