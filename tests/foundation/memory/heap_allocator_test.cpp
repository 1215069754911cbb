#include "foundation/collection/array.h"
#include "foundation/memory/heap_allocator.h"
#include "foundation/memory/mspace.h"
#include "foundation/memory/page_allocator.h"
#include "foundation/os/address_sanitizer.h"
#include "foundation/os/virtual_memory.h"
#include "support/crash_capture.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <latch>
#include <map>
#include <random>
#include <thread>
#include <vector>

using namespace tarrowen;

namespace {

const u64 MIB = 1ull << 20;
const u64 GIB = 1ull << 30;
// How far the top passes one unit before a trim starts.
const u64 HYSTERESIS = MSPACE_TRIM_HYSTERESIS;

struct HeapAllocatorTest : ::testing::Test {
    PageAllocator pages{"heap_test_pages"};
};

} // namespace

TEST_F(HeapAllocatorTest, FreshHeapReservesOnceAndCommitsItsFirstUnit) {
    u32 reservations = os::reservation_count();
    {
        HeapAllocator heap("test_heap", pages, 0, GIB, 0);
        EXPECT_EQ(heap.reserved, GIB);
        EXPECT_EQ(os::reserved_size(reinterpret_cast<void *>(heap.base)), GIB);
        EXPECT_EQ(heap.granularity, 65536u);
        EXPECT_EQ(heap.committed, 2 * MIB);
        EXPECT_EQ(heap.total_size(), 2 * MIB);
        EXPECT_EQ(heap.used_size(), 1040u);
        EXPECT_EQ(pages.total_size(), 2 * MIB);
        Array<Allocator *> backers(pages);
        heap.append_backing_allocators(backers);
        ASSERT_EQ(backers.size(), 1u);
        EXPECT_EQ(backers[0], &pages);
    }
    EXPECT_EQ(pages.total_size(), 0u);
    EXPECT_EQ(os::reservation_count(), reservations);
}

TEST_F(HeapAllocatorTest, BlocksAreAlignedAndCounted) {
    HeapAllocator heap("test_heap", pages, 0, GIB, 0);
    struct Case {
        u64 size;
        u32 alignment;
        u64 expect_aligned;
    } cases[] = {{1, 4, 16},    {8, 8, 16},     {24, 16, 16},       {25, 16, 16}, {100, 64, 64},
                 {100, 48, 64}, {3000, 32, 32}, {5000, 4096, 4096}, {0, 16, 16},  {300000, 8, 16}};
    void *smallest = heap.allocate_pointer(24, 16);
    EXPECT_EQ(heap.allocated_size(smallest), 24u); // 24 bytes fit the 32-byte minimum chunk
    heap.deallocate(smallest);
    u64 used = heap.used_size();
    std::vector<void *> ptrs;
    for (const Case &c : cases) {
        MemoryBlock b = heap.allocate(c.size, c.alignment);
        ASSERT_NE(b.pointer, nullptr);
        EXPECT_EQ(u64(b.pointer) % c.expect_aligned, 0u) << c.size << "@" << c.alignment;
        EXPECT_GE(b.size, c.size);
        EXPECT_EQ(heap.allocated_size(b.pointer), b.size);
        EXPECT_EQ(b.size % 16, 8u); // chunks are multiples of 16 with 8 bytes of overhead
        memset(b.pointer, 0xAB, b.size);
        used += b.size + 8;
        EXPECT_EQ(heap.used_size(), used);
        ptrs.push_back(b.pointer);
    }
    for (void *p : ptrs)
        heap.deallocate(p);
    EXPECT_EQ(heap.used_size(), 1040u);
    EXPECT_GE(heap.peak, 300000u);
    EXPECT_EQ(heap.deallocate(nullptr), 0u);
}

TEST_F(HeapAllocatorTest, DeallocatingAChunkNotInUseChangesNothing) {
    HeapAllocator heap("test_heap", pages, 0, GIB, 0);
    void *a = heap.allocate_pointer(64, 16);
    void *b = heap.allocate_pointer(64, 16);
    void *c = heap.allocate_pointer(64, 16);
    EXPECT_EQ(heap.deallocate(b), 72u);
    u64 used = heap.used_size();
    EXPECT_EQ(heap.allocated_size(b), 0u);
    EXPECT_EQ(heap.deallocate(b), 0u);
    EXPECT_EQ(heap.locked_deallocate(b), 0u);
    EXPECT_EQ(heap.used_size(), used);
    EXPECT_EQ(heap.allocate_pointer(64, 16), b); // the free chunk is still whole and reused
    heap.deallocate(a);
    heap.deallocate(b);
    heap.deallocate(c);
}

TEST_F(HeapAllocatorTest, FreeingLargeBlocksTrimsInWholeUnits) {
    HeapAllocator heap("test_heap", pages, 0, GIB, 0);
    void *big = heap.allocate_pointer(20 * MIB, 16);
    EXPECT_EQ(heap.committed, 22 * MIB);
    EXPECT_EQ(pages.total_size(), 22 * MIB);
    void *small = heap.allocate_pointer(100, 16); // after the big block: keeps the top low
    // A top that passes one unit by less than the hysteresis keeps its pages.
    void *kept = heap.allocate_pointer(3 * MIB, 16);
    u64 grown = heap.committed;
    heap.deallocate(kept);
    EXPECT_EQ(heap.committed, grown);
    void *second = heap.allocate_pointer(3 * MIB + HYSTERESIS, 16);
    u64 committed = heap.committed;
    EXPECT_EQ(committed % (2 * MIB), 0u);

    heap.deallocate(second);
    EXPECT_LT(heap.committed, committed);
    EXPECT_LT(heap.committed, u64(small) - heap.base + 4 * MIB); // at most a unit past the top's start
    EXPECT_EQ(heap.committed % (2 * MIB), 0u);
    heap.deallocate(big); // not next to the top: nothing to trim
    EXPECT_EQ(heap.committed % (2 * MIB), 0u);
    u64 before_small = heap.committed;
    heap.deallocate(small);
    EXPECT_LT(heap.committed, before_small);
    EXPECT_EQ(heap.committed, 2 * MIB);
    EXPECT_EQ(pages.total_size(), 2 * MIB);

    // Trimmed pages are committed again when needed.
    void *again = heap.allocate_pointer(20 * MIB, 16);
    memset(again, 1, 20 * MIB);
    heap.deallocate(again);
    EXPECT_EQ(heap.committed, 2 * MIB);
}

// Small freed blocks wait uncoalesced for reuse; a trim must still see the top that coalescing
// them would have made.
TEST_F(HeapAllocatorTest, WaitingSmallBlocksNeverHoldBackATrim) {
    {
        // A small block straddles the first unit's end, right before a big block at the top: with
        // both freed the top starts inside the first unit, so one unit remains.
        HeapAllocator heap("test_heap", pages, 0, GIB, 0);
        char *first = static_cast<char *>(heap.allocate_pointer(16, 16));
        char *small_target = reinterpret_cast<char *>(heap.base + 2 * MIB - 192);
        // The first chunk takes 32 bytes; the filler's chunk is its block plus 8.
        void *filler = heap.allocate_pointer(u64(small_target - first) - 40, 16);
        void *small = heap.allocate_pointer(500, 16);
        ASSERT_EQ(small, small_target);
        void *big = heap.allocate_pointer(3 * MIB + HYSTERESIS, 16);
        heap.deallocate(small); // its successor is in use: it waits
        heap.deallocate(big);
        EXPECT_EQ(heap.committed, 2 * MIB);
        heap.deallocate(filler);
        heap.deallocate(first);
        EXPECT_EQ(heap.used_size(), 1040u);
    }
    {
        // A small block waits right before the top while little is free. Once much is free, freeing
        // the small block before it must not wait but join the top, with the free block behind it.
        HeapAllocator heap("test_heap", pages, 0, GIB, 0);
        void *far = heap.allocate_pointer(3 * MIB + HYSTERESIS, 16);
        void *guard = heap.allocate_pointer(100, 16);
        char *behind = static_cast<char *>(heap.allocate_pointer(2 * MIB + HYSTERESIS, 16));
        void *before = heap.allocate_pointer(500, 16);
        void *waiting = heap.allocate_pointer(100, 16);
        void *last = heap.allocate_pointer(100, 16);
        heap.deallocate(waiting);
        heap.deallocate(last); // joins the top; the waiting block is now right before it
        heap.deallocate(far);  // past the trim threshold: trims may be due from here on
        heap.deallocate(behind);
        u64 behind_offset = u64(behind) - heap.base;
        heap.deallocate(before);
        EXPECT_EQ(heap.committed % (2 * MIB), 0u);
        EXPECT_GT(heap.committed, behind_offset);
        EXPECT_LT(heap.committed, behind_offset + 2 * MIB);
        heap.deallocate(guard);
        EXPECT_EQ(heap.committed, 2 * MIB);
    }
}

// Freed small blocks coalesce before the heap grows, or before a fixed buffer reports that it is
// full.
TEST_F(HeapAllocatorTest, WaitingSmallBlocksCoalesceBeforeTheHeapGrows) {
    alignas(16) static char buffer[256 * 1024];
    {
        HeapAllocator reserved("test_heap", pages, 0, GIB, 0);
        HeapAllocator fixed("static_heap", buffer, sizeof buffer);
        struct Case {
            HeapAllocator *heap;
            u64 room; // bytes of small blocks to fill
        } cases[] = {{&reserved, 3 * MIB / 2}, {&fixed, 200 * 1024}};
        for (const Case &c : cases) {
            HeapAllocator &heap = *c.heap;
            u64 committed = heap.committed;
            std::vector<void *> blocks;
            for (u64 filled = 0; filled < c.room; filled += 80)
                blocks.push_back(heap.allocate_pointer(64, 16));
            void *guard = heap.allocate_pointer(100, 16);
            for (void *p : blocks) // in address order: each one's successor is still in use
                heap.deallocate(p);
            test::CrashCapture capture;
            void *big = heap.allocate_pointer(c.room - c.room / 8, 16);
            EXPECT_TRUE(capture.reports.empty()) << heap.name;
            EXPECT_EQ(big, blocks.front()) << heap.name;
            EXPECT_EQ(heap.committed, committed) << heap.name;
            heap.deallocate(big);
            heap.deallocate(guard);
            EXPECT_EQ(heap.used_size(), 1040u);
        }
    }
    memset(buffer, 0, sizeof buffer); // after the heap is gone, as the hierarchy does
}

TEST_F(HeapAllocatorTest, GrowthPastTheReservationExtendsItAndDestructionReleasesAll) {
    u32 reservations = os::reservation_count();
    {
        // Placed low, where the address space above the reservation is free.
        HeapAllocator heap("grow_heap", pages, 0, 2 * MIB, HeapAllocator::BELOW_4GB);
        EXPECT_EQ(heap.reserved, 2 * MIB);
        void *p = heap.allocate_pointer(8 * MIB, 16);
        memset(p, 3, 8 * MIB);
        EXPECT_EQ(heap.reserved, heap.committed);
        EXPECT_EQ(heap.committed, 10 * MIB);
        EXPECT_EQ(os::reserved_size(reinterpret_cast<void *>(heap.base)), 2 * MIB);
        EXPECT_GT(os::reservation_count(), reservations + 1);
    }
    EXPECT_EQ(os::reservation_count(), reservations);
    EXPECT_EQ(pages.total_size(), 0u);
}

// As the engine builds them: heaps the system places, one after another, with other reservations
// made between their creation and their growth.
TEST_F(HeapAllocatorTest, HeapsGrowPastTheirFirstReservationWhereverTheSystemMaps) {
    u32 reservations = os::reservation_count();
    {
        HeapAllocator first("first_heap", pages, 0, 4 * MIB, 0);
        HeapAllocator second("second_heap", pages, 1, 4 * MIB, HeapAllocator::COMMIT_LARGE_UNITS);
        void *others[8];
        for (void *&other : others)
            ASSERT_NE(other = os::reserve_memory(4 * MIB), nullptr);
        for (HeapAllocator *heap : {&first, &second}) {
            SCOPED_TRACE(heap->name);
            void *p = heap->allocate_pointer(6 * MIB, 16);
            memset(p, 5, 6 * MIB);
            EXPECT_GT(heap->reserved, 4 * MIB);
            EXPECT_GE(heap->committed, 8 * MIB);
            EXPECT_LE(u64(p) + 6 * MIB, heap->base + heap->committed) << "blocks stay in one run";
            heap->deallocate(p);
        }
        for (void *other : others)
            os::release_memory(other);
    }
    EXPECT_EQ(os::reservation_count(), reservations);
    EXPECT_EQ(pages.total_size(), 0u);
}

TEST_F(HeapAllocatorTest, FailuresAreReportedWithTheirTexts) {
    alignas(16) static char buffer[32768];
    HeapAllocator fixed("static_heap", buffer, sizeof buffer);
    HeapAllocator blocked("grow_heap", pages, 0, 2 * MIB, HeapAllocator::BELOW_4GB);
    void *wall = os::reserve_memory_at(reinterpret_cast<void *>(blocked.base + 2 * MIB), MIB);
    ASSERT_NE(wall, nullptr);

    struct Case {
        std::function<void()> call;
        const char *message;
        const char *function;
    } cases[] = {
        {[&] { fixed.allocate(40000, 16); },
         "Cannot grow heap for `static_heap`, commited: 32768, reserved: 32768, mmap requested: 2097152",
         "tarrowen::HeapAllocator::mmap"},
        {[&] { blocked.allocate(4 * MIB, 16); },
         "Cannot grow heap for `grow_heap`, commited: 2097152, reserved: 2097152, mmap requested: 6291456",
         "tarrowen::HeapAllocator::mmap"},
        {[&] { fixed.allocate(1ull << 62, 16); }, "out of memory", "tarrowen::HeapAllocator::alloc"},
        {[&] { fixed.munmap(buffer, 100); },
         "munmap is not supported on heap `static_heap`, commited: 32768, reserved: 32768, munmap size: 100",
         "tarrowen::HeapAllocator::munmap"},
    };
    for (const Case &c : cases) {
        test::CrashCapture capture;
        EXPECT_EQ(capture.exit_code_of(c.call), EXIT_CODE_CRASH);
        ASSERT_EQ(capture.reports.size(), 1u);
        EXPECT_EQ(capture.reports[0].kind, CRASH_KIND_FATAL);
        EXPECT_EQ(capture.reports[0].message, c.message);
        EXPECT_NE(capture.reports[0].details.find(std::string("in function `") + c.function + "`"),
                  std::string::npos)
            << capture.reports[0].details;
    }

    // Both heaps still work after the failures, and locked_allocate fails quietly.
    test::CrashCapture capture;
    EXPECT_NE(fixed.allocate_pointer(1000, 16), nullptr);
    EXPECT_NE(blocked.allocate_pointer(1000, 16), nullptr);
    fixed.lock();
    EXPECT_EQ(fixed.locked_allocate(1ull << 62, 16), nullptr);
    void *p = fixed.locked_allocate(64, 64);
    EXPECT_EQ(u64(p) % 64, 0u);
    u64 usable = fixed.allocated_size(p);
    EXPECT_EQ(fixed.locked_deallocate(p), usable);
    fixed.unlock();
    EXPECT_TRUE(capture.reports.empty());
    os::release_memory(wall);
}

TEST_F(HeapAllocatorTest, FixedBufferHeapServesFromTheBufferOnly) {
    alignas(16) static char buffer[32768];
    {
        HeapAllocator heap("static_heap", buffer, sizeof buffer);
        EXPECT_EQ(heap.thread_safety, 1u);
        EXPECT_EQ(heap.total_size(), 32768u);
        EXPECT_EQ(heap.used_size(), 1040u);
        Array<Allocator *> backers(heap);
        heap.append_backing_allocators(backers);
        EXPECT_TRUE(backers.empty());
        std::vector<void *> ptrs;
        for (int i = 0; i < 40; ++i) {
            void *p = heap.allocate_pointer(400, 8);
            ASSERT_GE(static_cast<char *>(p), buffer);
            ASSERT_LE(static_cast<char *>(p) + 400, buffer + sizeof buffer);
            ptrs.push_back(p);
        }
        for (void *p : ptrs)
            heap.deallocate(p);
        EXPECT_EQ(heap.used_size(), 1040u);
    }
    memset(buffer, 0, sizeof buffer); // the hierarchy clears its static block after the heap is gone
}

// Random traffic of every size and alignment against a model: blocks never overlap, their bytes
// never change while live, the counts add up, and freeing everything trims back to one unit.
TEST_F(HeapAllocatorTest, RandomTrafficKeepsBlocksIntact) {
    HeapAllocator heap("test_heap", pages, 0, GIB, 0);
    struct Live {
        u64 size;
        u8 fill;
    };
    std::map<u64, Live> live;
    std::mt19937_64 rng(11);
    u64 used = 1040;
    auto check_and_free = [&](std::map<u64, Live>::iterator it) {
        const u8 *p = reinterpret_cast<const u8 *>(it->first);
        for (u64 i = 0; i < it->second.size; i += 1 + i / 64)
            ASSERT_EQ(p[i], it->second.fill);
        used -= heap.deallocate(reinterpret_cast<void *>(it->first)) + 8;
        live.erase(it);
    };
    const u32 alignments[] = {4, 8, 16, 16, 16, 32, 64, 256, 4096};
    for (int step = 0; step < 30000; ++step) {
        if (live.size() < 2000 && (rng() % 100 < 55 || live.empty())) {
            u64 kind = rng() % 100;
            u64 size = kind < 70 ? rng() % 257 : kind < 95 ? 257 + rng() % 8000 : 8000 + rng() % 700000;
            u32 alignment = alignments[rng() % 9];
            MemoryBlock b = heap.allocate(size, alignment);
            ASSERT_EQ(u64(b.pointer) % (alignment < 16 ? 16 : alignment), 0u);
            ASSERT_GE(u64(b.pointer), heap.base);
            ASSERT_LE(u64(b.pointer) + b.size, heap.base + heap.committed);
            auto next = live.lower_bound(u64(b.pointer));
            if (next != live.end()) {
                ASSERT_LE(u64(b.pointer) + b.size, next->first);
            }
            if (next != live.begin()) {
                ASSERT_LE(std::prev(next)->first + std::prev(next)->second.size, u64(b.pointer));
            }
            u8 fill = u8(rng());
            memset(b.pointer, fill, b.size);
            live[u64(b.pointer)] = {b.size, fill};
            used += b.size + 8;
        } else {
            auto it = live.begin();
            std::advance(it, rng() % live.size());
            check_and_free(it);
        }
        ASSERT_EQ(heap.used_size(), used);
        ASSERT_EQ(heap.committed % (2 * MIB), 0u);
    }
    while (!live.empty())
        check_and_free(live.begin());
    EXPECT_EQ(heap.used_size(), 1040u);
    EXPECT_EQ(heap.committed, 2 * MIB);
    EXPECT_EQ(pages.total_size(), 2 * MIB);
}

TEST_F(HeapAllocatorTest, ThreadSafeHeapServesSeveralThreads) {
    HeapAllocator heap("shared_heap", pages, 1, GIB, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&heap, t] {
            std::mt19937 rng(t);
            std::vector<std::pair<u8 *, u8>> mine;
            for (int i = 0; i < 20000; ++i) {
                if (mine.size() < 200 && rng() % 2) {
                    u64 size = 1 + rng() % 2000;
                    u8 *p = static_cast<u8 *>(heap.allocate_pointer(size, 16));
                    *p = u8(t);
                    mine.push_back({p, u8(t)});
                } else if (!mine.empty()) {
                    ASSERT_EQ(*mine.back().first, mine.back().second);
                    heap.deallocate(mine.back().first);
                    mine.pop_back();
                }
            }
            for (auto &m : mine)
                heap.deallocate(m.first);
        });
    }
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(heap.used_size(), 1040u);
}

TEST_F(HeapAllocatorTest, BrokenChunksEndTheProcess) {
    auto three_chunks = [](HeapAllocator &heap, void *ptrs[3]) {
        for (int i = 0; i < 3; ++i)
            ptrs[i] = heap.allocate_pointer(40, 16);
    };
    // A write after free breaks the free chunk's bin link; taking the chunk again checks it.
    EXPECT_DEATH(
        {
            HeapAllocator heap("test_heap", pages, 0, GIB, 0);
            void *p[3];
            three_chunks(heap, p);
            heap.deallocate(p[1]);
            u64 self = u64(p[1]) - 16;
            memcpy(p[1], &self, 8);
            heap.allocate_pointer(40, 16);
        },
        "heap corruption detected");
    // An overrun gives the next chunk a size that runs past the top.
    EXPECT_DEATH(
        {
            HeapAllocator heap("test_heap", pages, 0, GIB, 0);
            void *p[3];
            three_chunks(heap, p);
            u64 head = (64 * MIB) | 3;
            memcpy(static_cast<char *>(p[0]) + heap.allocated_size(p[0]), &head, 8);
            heap.deallocate(p[1]);
        },
        "heap corruption detected");
}

#if defined(TW_ADDRESS_SANITIZER)
TEST_F(HeapAllocatorTest, UseAfterFreeIsCaughtByAddressSanitizer) {
    HeapAllocator heap("test_heap", pages, 0, GIB, 0);
    char *p = static_cast<char *>(heap.allocate_pointer(200, 16));
    heap.allocate_pointer(16, 16); // keeps p off the top
    heap.deallocate(p);
    EXPECT_DEATH(static_cast<volatile char *>(p)[100] = 1, "use-after-poison");
}

// On a thread-safe heap a freed block waits in the thread's cache, poisoned but for its first word
// (its list link), which stays readable as a quick chunk's does.
TEST_F(HeapAllocatorTest, UseAfterFreeThroughAThreadCacheIsCaught) {
    HeapAllocator heap("shared_heap", pages, 1, GIB, 0);
    char *p = static_cast<char *>(heap.allocate_pointer(200, 16));
    heap.deallocate(p);
    for (u64 offset : {8, 100, 191})
        EXPECT_DEATH(static_cast<volatile char *>(p)[offset] = 1, "use-after-poison") << offset;
    EXPECT_EQ(heap.allocate_pointer(200, 16), p); // still whole, and served again
}
#endif

// Blocks of random sizes allocated on one thread and freed on another: the counts stay exact while
// both threads still hold blocks in their caches, and once both have exited the heap is empty.
TEST_F(HeapAllocatorTest, BlocksFreedOnAnotherThreadLeaveTheHeapEmpty) {
    HeapAllocator heap("shared_heap", pages, 1, GIB, 0);
    const int COUNT = 300000;
    struct Block {
        u8 *p;
        u64 size;
    };
    std::vector<Block> blocks(COUNT);
    u64 expected = 1040;
    std::latch allocated(1), freed(1), finish(1);
    std::thread producer([&] {
        std::mt19937 rng(5);
        for (Block &b : blocks) {
            u64 size = rng() % 10 ? rng() % 600 : 600 + rng() % 8000;
            MemoryBlock m = heap.allocate(size, rng() % 4 ? 16 : 64);
            b = {static_cast<u8 *>(m.pointer), m.size};
            memset(b.p, u8(m.size), m.size);
            expected += m.size + 8;
        }
        allocated.count_down();
        finish.wait();
    });
    allocated.wait();
    EXPECT_EQ(heap.used_size(), expected);
    u64 double_free = ~0ull;
    std::thread consumer([&] {
        std::mt19937 rng(6);
        std::shuffle(blocks.begin(), blocks.end(), rng);
        std::swap(*std::find_if(blocks.begin(), blocks.end(), [](const Block &b) { return b.size < 200; }),
                  blocks.back());
        for (const Block &b : blocks) {
            ASSERT_EQ(b.p[b.size - 1], u8(b.size));
            ASSERT_EQ(heap.deallocate(b.p), b.size);
        }
        // The last block waits in this thread's cache: freeing it again changes nothing.
        double_free = heap.deallocate(blocks.back().p);
        freed.count_down();
        finish.wait();
    });
    freed.wait();
    EXPECT_EQ(double_free, 0u);
    EXPECT_EQ(heap.used_size(), 1040u);
    finish.count_down();
    producer.join();
    consumer.join();
    EXPECT_EQ(heap.used_size(), 1040u);
    EXPECT_EQ(heap.committed, 2 * MIB);
    EXPECT_EQ(pages.total_size(), 2 * MIB);
}

// Mid-sized blocks wait in the thread caches too, four lists to a doubling up to 64 KiB: a block
// freed serves the thread's next request of its class, however the request is sized inside it,
// and the counts leave waiting blocks out. Blocks past 64 KiB and up to 1 MiB wait in the thread's
// runs and serve a request that leaves at most a quarter of them to spare; larger ones go straight
// back to the mspace, and so do a thread's runs when it exits.
TEST_F(HeapAllocatorTest, MidSizedBlocksServeTheirClassAgain) {
    HeapAllocator heap("shared_heap", pages, 1, GIB, 0);
    struct Case {
        u64 first, second; // sizes in one class
        bool cached;
    } cases[] = {{500, 504, true},        {520, 632, true},        {633, 760, true},
                 {1000, 1016, true},      {4100, 5100, true},      {40000, 40952, true},
                 {65528, 57400, true},    {65529, 65529, true},    {200000, 170000, true},
                 {200000, 150000, false}, {MIB - 8, MIB - 8, true}};
    for (const Case &c : cases) {
        MemoryBlock a = heap.allocate(c.first, 16);
        ASSERT_GE(a.size, c.first);
        EXPECT_EQ(heap.allocated_size(a.pointer), a.size) << c.first;
        memset(a.pointer, 0x5a, a.size);
        EXPECT_EQ(heap.used_size(), 1040 + a.size + 8) << c.first;
        EXPECT_EQ(heap.deallocate(a.pointer), a.size) << c.first;
        EXPECT_EQ(heap.used_size(), 1040u) << c.first;
        EXPECT_EQ(heap.deallocate(a.pointer), 0u) << c.first; // waiting or free: a second free is ignored
        MemoryBlock b = heap.allocate(c.second, 16);
        if (c.cached) EXPECT_TRUE(b.pointer == a.pointer && b.size == a.size) << c.first;
        EXPECT_GE(b.size, c.second);
        heap.deallocate(b.pointer);
        EXPECT_EQ(heap.used_size(), 1040u) << c.first;
    }

    void *left = nullptr;
    std::thread([&] {
        left = heap.allocate_pointer(300000, 16);
        heap.deallocate(left);
    }).join();
    EXPECT_EQ(heap.used_size(), 1040u);
    EXPECT_EQ(heap.allocate_pointer(300000, 16), left) << "the exited thread's run is free in the mspace";
}

// A thread's refill of a class is one chunk cut into pieces, even where the heap holds scattered free
// chunks of that size (left by other threads): the thread's blocks lie side by side, so that they
// seldom share a cache line with another thread's. Every piece is a block of its own, freed on any
// thread, and none stays behind when the thread leaves.
TEST_F(HeapAllocatorTest, ARefillsBlocksLieSideBySide) {
    HeapAllocator heap("shared_heap", pages, 1, GIB, 0);
    const u64 used_empty = heap.used_size();
    for (u64 size : {100, 600, 5000}) {
        std::vector<void *> scattered;
        heap.lock();
        for (int i = 0; i < 64; ++i)
            scattered.push_back(heap.locked_allocate(size, 16));
        for (int i = 0; i < 64; i += 2)
            heap.locked_deallocate(scattered[i]);
        heap.unlock();
        void *handed = nullptr; // freed on this thread once the refilling one has left
        std::thread([&] {
            std::vector<MemoryBlock> blocks;
            for (int i = 0; i < 4; ++i) {
                blocks.push_back(heap.allocate(size, 16));
                memset(blocks.back().pointer, 0x5a, blocks.back().size);
            }
            const u64 chunk = blocks[0].size + 8;
            for (int i = 1; i < 4; ++i) {
                EXPECT_EQ(blocks[i].size, blocks[0].size) << size;
                EXPECT_EQ(u64(blocks[i].pointer) - u64(blocks[i - 1].pointer), chunk) << size;
            }
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(heap.deallocate(blocks[i].pointer), chunk - 8) << size;
            handed = blocks[3].pointer;
        }).join();
        heap.deallocate(handed);
        heap.lock();
        for (int i = 1; i < 64; i += 2)
            heap.locked_deallocate(scattered[i]);
        heap.unlock();
        EXPECT_EQ(heap.used_size(), used_empty) << size << ": the exited thread's pieces are all back";
    }
}

// A thread may outlive a heap it cached, and a new heap may take the old one's address: neither
// the exit nor the new heap touches what the old heap left.
TEST_F(HeapAllocatorTest, ThreadCachesNeverOutliveTheirHeap) {
    std::latch used(1), destroyed(1);
    auto *shared = new HeapAllocator("shared_heap", pages, 1, GIB, 0);
    std::thread user([&] {
        for (int i = 0; i < 100; ++i)
            shared->deallocate(shared->allocate_pointer(40, 16));
        used.count_down();
        destroyed.wait();
    });
    used.wait();
    delete shared;
    destroyed.count_down();
    user.join();
    EXPECT_EQ(pages.total_size(), 0u);

    alignas(HeapAllocator) static char storage[sizeof(HeapAllocator)];
    for (int round = 0; round < 3; ++round) {
        auto *heap = new (storage) HeapAllocator("shared_heap", pages, 1, GIB, 0);
        void *kept = heap->allocate_pointer(40, 16);
        for (int i = 0; i < 100; ++i)
            heap->deallocate(heap->allocate_pointer(40 + i, 16));
        EXPECT_EQ(heap->used_size(), 1040u + heap->allocated_size(kept) + 8) << round;
        heap->deallocate(kept);
        EXPECT_EQ(heap->used_size(), 1040u) << round;
        heap->~HeapAllocator();
    }
    EXPECT_EQ(pages.total_size(), 0u);
}
