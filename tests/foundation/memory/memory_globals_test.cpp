#include "foundation/memory/arena_allocator.h"
#include "foundation/memory/generic_allocator.h"
#include "foundation/memory/heap_allocator.h"
#include "foundation/memory/large_page_allocator.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/memory/page_allocator.h"
#include "foundation/memory/slot_allocator.h"
#include "foundation/memory/temp_memory_pool.h"
#include "foundation/memory/thread_cache.h"
#include "support/test_allocator.h"

#include <algorithm>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace tarrowen;

namespace {

std::vector<std::string> registry_names() {
    std::vector<std::string> out;
    for_each_allocator(
        [](Allocator &a, void *u) { static_cast<std::vector<std::string> *>(u)->push_back(a.name); }, &out);
    return out;
}

// A default allocator of its own over a heap of `heap_safety`, with its own pages.
struct GenericSet {
    explicit GenericSet(u32 heap_safety)
        : page(nullptr), heap(nullptr, page, heap_safety, 64 << 20, 0), slot(nullptr, page, page.page_size),
          generic(nullptr, page, heap, slot) {}
    PageAllocator page;
    HeapAllocator heap;
    SlotAllocator slot;
    GenericAllocator generic;
};

} // namespace

TEST(MemoryGlobals, InitBuildsTheHierarchyAndShutdownTearsItDown) {
    memory_globals::init();
    EXPECT_EQ(registry_names(), (std::vector<std::string>{"umbra_generic_allocator",
                                                          "umbra_heap_allocator",
                                                          "umbra_slot_allocator",
                                                          "umbra_page_allocator",
                                                          "physx_generic_allocator",
                                                          "physx_heap_allocator",
                                                          "physx_slot_allocator",
                                                          "physx_page_allocator",
                                                          "render_generic_allocator",
                                                          "render_heap_allocator",
                                                          "render_slot_allocator",
                                                          "render_page_allocator",
                                                          "application_static_allocator",
                                                          "large_page_allocator",
                                                          "generic_allocator",
                                                          "heap_allocator",
                                                          "slot_allocator",
                                                          "system_heap",
                                                          "debug_allocator",
                                                          "debug_heap_allocator",
                                                          "debug_slot_allocator",
                                                          "debug_page_allocator",
                                                          "lua_heap",
                                                          "page_allocator"}));

    EXPECT_EQ(&memory_globals::default_allocator(), &memory_globals::generic_allocator());
    EXPECT_EQ(&memory_globals::render_allocator(), &memory_globals::render_generic_allocator());
    EXPECT_EQ(&memory_globals::physx_allocator(), &memory_globals::physx_generic_allocator());
    EXPECT_EQ(&memory_globals::umbra_allocator(), &memory_globals::umbra_generic_allocator());

    // The crash heap exists outside the registry, from before init.
    HeapAllocator &crash = memory_globals::crash_allocator();
    EXPECT_EQ(crash.reserved, 0x500000u);
    crash.deallocate(crash.allocate_pointer(1000, 16));

    HeapAllocator &lua = memory_globals::lua_heap();
    EXPECT_GE(lua.reserved, 0xC800000u);
    EXPECT_LE(lua.base + lua.reserved, 0xFFFFFFFFu);
    EXPECT_EQ(memory_globals::heap_allocator().reserved, 0x80000000u);

    // Every layer works: the default allocator, the application static arena, the large pages.
    Allocator &a = memory_globals::default_allocator();
    void *small = a.allocate_pointer(24, 8), *large = a.allocate_pointer(200000, 16);
    void *object = memory_globals::application_static_allocator().allocate_pointer(100, 8);
    MemoryBlock chunk = memory_globals::large_page_allocator().allocate(1, 16);
    EXPECT_EQ(chunk.size, 0x200000u);
    memory_globals::large_page_allocator().deallocate(chunk.pointer);
    memory_globals::application_static_allocator().deallocate(object);
    a.deallocate(large);
    a.deallocate(small);

    // A pool per thread, kept until shutdown even after its thread has ended.
    TempMemoryPool *mine = &memory_globals::temp_memory_pool();
    TempMemoryPool *theirs = nullptr;
    std::thread([&] { theirs = &memory_globals::temp_memory_pool(); }).join();
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(&memory_globals::temp_memory_pool(), mine);
    EXPECT_EQ(mine->block_size, memory_globals::page_allocator().page_size);

    memory_globals::shutdown();
    EXPECT_EQ(memory_globals::allocator_list, nullptr);
    test::TestAllocator late("late"); // links nothing
    EXPECT_EQ(late.next, nullptr);
    EXPECT_EQ(late.previous, nullptr);
}

TEST(GenericAllocator, RoutesBySizeAlignmentAndPageWaste) {
    PageAllocator page(nullptr);
    HeapAllocator heap(nullptr, page, 0, 64 << 20, 0);
    SlotAllocator slot(nullptr, page, page.page_size);
    GenericAllocator generic(nullptr, page, heap, slot);
    ASSERT_EQ(page.page_size, 65536u);

    struct Case {
        u64 size;
        u32 alignment;
        Allocator *expected;
    } cases[] = {
        {1023, 16, &slot}, {8, 4, &slot},     {1024, 16, &heap}, {100, 1024, &heap},
        {60000, 8, &page}, {70000, 8, &heap}, {65536, 8, &page}, {196608 - 1000, 8, &page},
    };
    std::vector<void *> blocks;
    u64 page_bytes = 0, all_bytes = 0;
    for (const Case &c : cases) {
        EXPECT_EQ(&generic.route(c.size, c.alignment), c.expected) << c.size << "@" << c.alignment;
        MemoryBlock b = generic.allocate(c.size, c.alignment);
        EXPECT_EQ(u64(b.pointer) % c.alignment, 0u);
        EXPECT_EQ(&generic.owner(b.pointer), c.expected) << c.size << "@" << c.alignment;
        EXPECT_EQ(generic.allocated_size(b.pointer), b.size);
        if (c.expected == &page) page_bytes += b.size;
        all_bytes += b.size;
        blocks.push_back(b.pointer);
    }
    EXPECT_EQ(generic.page_block_count(), 3u);
    EXPECT_EQ(generic.page_bytes_out(), page_bytes);
    EXPECT_EQ(generic.handed_out(), all_bytes);
    EXPECT_EQ(generic.total_size(), heap.total_size() + slot.total_size() + page_bytes);
    EXPECT_EQ(page.total_size(), heap.total_size() + slot.total_size() + page_bytes);

    for (void *p : blocks)
        generic.deallocate(p);
    EXPECT_EQ(generic.handed_out(), 0u);
    EXPECT_EQ(generic.page_bytes_out(), 0u);
    EXPECT_EQ(generic.page_block_count(), 0u);
    EXPECT_EQ(generic.deallocate(nullptr), 0u);
}

// The thread that builds the hierarchy touches every heap of it while doing so; each generic
// allocator and heap must still keep a cache there, and past the entries a thread has, owners are
// served under their locks until one goes and leaves its entry to the next.
TEST(MemoryGlobals, EveryGlobalAllocatorKeepsAThreadCache) {
    std::thread([] {
        memory_globals::init();
        for (GenericAllocator *g :
             {&memory_globals::debug_allocator(), &memory_globals::generic_allocator(),
              &memory_globals::render_generic_allocator(), &memory_globals::physx_generic_allocator(),
              &memory_globals::umbra_generic_allocator()}) {
            SCOPED_TRACE(g->name);
            g->deallocate(g->allocate_pointer(2000, 16)); // a heap block
            g->deallocate(g->allocate_pointer(24, 8));
            for (ThreadCacheOwner *owner :
                 {static_cast<ThreadCacheOwner *>(g), static_cast<ThreadCacheOwner *>(g->heap)}) {
                owner->lock_caches();
                EXPECT_GT(thread_cached_bytes(owner), 0u);
                owner->unlock_caches();
            }
        }
        memory_globals::shutdown();
    }).join();

    std::thread([] {
        std::vector<std::unique_ptr<GenericSet>> sets;
        for (u32 i = 0; i < ThreadCaches::THREAD_OWNERS; ++i)
            sets.push_back(std::make_unique<GenericSet>(1));
        auto cached_after_use = [](GenericAllocator &g) {
            g.deallocate(g.allocate_pointer(24, 8));
            ScopedLock lock(g.mutex);
            return thread_cached_bytes(&g);
        };
        for (auto &set : sets)
            cached_after_use(set->generic);
        EXPECT_EQ(cached_after_use(sets.back()->generic), 0u) << "its entries are taken";
        EXPECT_EQ(sets.back()->generic.handed_out(), 0u);
        // A set's heap and generic allocator leave two entries.
        sets.erase(sets.begin(), sets.begin() + 2);
        sets.push_back(std::make_unique<GenericSet>(1));
        EXPECT_GT(cached_after_use(sets.back()->generic), 0u);
    }).join();
}

// Over an unlocked heap and over a thread-safe one, which serves its blocks without the generic
// allocator's lock.
TEST(GenericAllocator, SeveralThreadsShareIt) {
    for (u32 heap_safety : {0u, 1u}) {
        SCOPED_TRACE(heap_safety);
        GenericSet set(heap_safety);
        GenericAllocator &generic = set.generic;
        std::vector<std::thread> threads;
        for (u32 t = 0; t < 4; ++t) {
            threads.emplace_back([&generic, t] {
                u64 sizes[] = {16, 100, 2000, 65536, 900};
                std::vector<void *> live;
                for (u32 i = 0; i < 400; ++i) {
                    u64 size = sizes[(i + t) % 5];
                    char *p = static_cast<char *>(generic.allocate_pointer(size, 8));
                    p[0] = p[size - 1] = char(i);
                    live.push_back(p);
                    if (i % 3 == 2) {
                        generic.deallocate(live.front());
                        live.erase(live.begin());
                    }
                }
                for (void *p : live)
                    generic.deallocate(p);
            });
        }
        for (std::thread &t : threads)
            t.join();
        EXPECT_EQ(generic.handed_out(), 0u);
        EXPECT_EQ(generic.page_bytes_out(), 0u);
        EXPECT_EQ(generic.page_block_count(), 0u);
        EXPECT_EQ(generic.used_size(), set.heap.used_size());
    }
}

// Slots wait in per-thread caches: blocks of every route allocated on one thread and freed on
// another must leave the allocator's statistics exact while both threads still hold their caches,
// and every slot must reach the slot allocator once the threads exit or the allocator goes; over an
// unlocked heap and over a thread-safe one, whose blocks wait in thread caches of its own.
TEST(GenericAllocator, BlocksFreedOnAnotherThreadLeaveItExact) {
    for (u32 heap_safety : {0u, 1u}) {
        SCOPED_TRACE(heap_safety);
        PageAllocator page(nullptr);
        HeapAllocator heap(nullptr, page, heap_safety, 64 << 20, 0);
        SlotAllocator slot(nullptr, page, page.page_size);
        auto generic = std::make_unique<GenericAllocator>(nullptr, page, heap, slot);

        struct Block {
            char *p;
            u64 size;
        };
        std::vector<Block> blocks;
        std::promise<void> checked;
        std::shared_future<void> release = checked.get_future().share();
        std::promise<void> produced, consumed;

        std::thread producer([&] {
            std::mt19937 rng(7);
            for (u32 i = 0; i < 200000; ++i) {
                u32 r = rng();
                u64 size = r % 10 == 0 ? 1 + r % 70000 : 1 + r % 1023;
                u32 alignment = 4u << (r >> 28) % 5;
                char *p = static_cast<char *>(generic->allocate_pointer(size, alignment));
                ASSERT_EQ(u64(p) % alignment, 0u);
                p[0] = p[size - 1] = char(i);
                blocks.push_back({p, size});
            }
            // Some blocks of this thread's own come back here and stay cached.
            for (u32 i = 0; i < 1000; ++i)
                generic->deallocate(generic->allocate_pointer(24, 8));
            produced.set_value();
            release.wait();
        });
        produced.get_future().wait();
        std::shuffle(blocks.begin(), blocks.end(), std::mt19937(11));

        std::thread consumer([&] {
            for (u32 i = 0; i < blocks.size(); ++i) {
                const Block &b = blocks[i];
                ASSERT_EQ(b.p[0], b.p[b.size - 1]);
                generic->deallocate(b.p);
            }
            consumed.set_value();
            release.wait();
        });
        consumed.get_future().wait();
        EXPECT_EQ(generic->handed_out(), 0u);
        // The heap's own use (the page set's storage) stays; no slot and no page counts.
        EXPECT_EQ(generic->used_size(), heap.used_size());
        EXPECT_GT(slot.used_size(), 0u) << "both threads hold cached slots";
        checked.set_value();
        producer.join();
        consumer.join();
        EXPECT_EQ(slot.used_size(), 0u);
        EXPECT_EQ(generic->total, 0u);

        // A thread that outlives the allocator: its cached slots go back when the allocator goes, and
        // the thread's exit later finds nothing to flush.
        std::promise<void> cached;
        std::promise<void> destroyed;
        std::thread keeper([&] {
            void *kept[64];
            for (void *&p : kept)
                p = generic->allocate_pointer(100, 8);
            for (void *p : kept)
                generic->deallocate(p);
            cached.set_value();
            destroyed.get_future().wait();
        });
        cached.get_future().wait();
        EXPECT_GT(slot.used_size(), 0u);
        generic.reset();
        EXPECT_EQ(slot.used_size(), 0u);
        destroyed.set_value();
        keeper.join();
        slot.trim();
        EXPECT_EQ(slot.total_size(), 0u);
    }
}

// Freed page blocks wait committed for the next page request they fit, count as held but not as
// used, and go back when the allocator does, the runs of a thread that has left included.
TEST(GenericAllocator, FreedPageBlocksServeTheNextRequestThatFitsThem) {
    PageAllocator page(nullptr);
    HeapAllocator heap(nullptr, page, 0, 64 << 20, 0);
    SlotAllocator slot(nullptr, page, page.page_size);
    {
        GenericAllocator generic(nullptr, page, heap, slot);
        const u64 run = 4 * u64(page.page_size);
        void *p = generic.allocate_pointer(run - 100, 8);
        ASSERT_EQ(&generic.owner(p), &page);
        generic.deallocate(p);
        EXPECT_EQ(generic.page_bytes_out(), 0u);
        EXPECT_EQ(generic.total_size(), heap.total_size() + slot.total_size() + run);
        EXPECT_EQ(generic.used_size(), heap.used_size() + slot.used_size());

        // A request that would leave more than half of the run to spare does not take it; one that
        // fits does, and so does one that leaves up to half, as a block of the run's size.
        void *small = generic.allocate_pointer(2 * u64(page.page_size) - 100, 8);
        EXPECT_NE(small, p);
        MemoryBlock again = generic.allocate(run - 1000, 8);
        EXPECT_EQ(again.pointer, p);
        EXPECT_EQ(again.size, run);
        generic.deallocate(small);
        generic.deallocate(again.pointer);
        MemoryBlock three_pages = generic.allocate(run - page.page_size, 8);
        EXPECT_EQ(three_pages.pointer, p);
        EXPECT_EQ(three_pages.size, run);
        EXPECT_EQ(generic.allocated_size(three_pages.pointer), three_pages.size);
        generic.deallocate(three_pages.pointer);

        // Runs wait in the freeing thread's cache; a thread that exits leaves its runs to the others.
        void *q = nullptr;
        std::thread([&] {
            q = generic.allocate_pointer(run - 100, 8);
            generic.deallocate(q);
        }).join();
        EXPECT_NE(q, p);
        // Held: p, q and the two pages of `small`.
        EXPECT_EQ(generic.total_size(),
                  heap.total_size() + slot.total_size() + 2 * run + 2 * u64(page.page_size));
        EXPECT_EQ(generic.used_size(), heap.used_size() + slot.used_size());
        void *mine = generic.allocate_pointer(run - 100, 8);
        void *left = generic.allocate_pointer(run - 100, 8);
        EXPECT_EQ(mine, p);
        EXPECT_EQ(left, q);
        EXPECT_EQ(generic.page_block_count(), 2u);
        generic.deallocate(mine);
        generic.deallocate(left);
    }
    // All the page allocator still holds is the heap's and the slot allocator's.
    EXPECT_EQ(page.total_size(), heap.total_size() + slot.total_size());
}

// Page blocks that come and go leave used_size as it was, wherever their pages lie (the maps that
// find them are split by address), over an unlocked heap and over a thread-safe one.
TEST(GenericAllocator, PageBlocksThatComeAndGoLeaveUsedSizeAsItWas) {
    for (u32 heap_safety : {0u, 1u}) {
        SCOPED_TRACE(heap_safety);
        GenericSet set(heap_safety);
        GenericAllocator &generic = set.generic;
        const u64 before = generic.used_size();
        // Nine blocks at once, of runs kept and of ones too large to keep: no map outgrows its
        // first table.
        const u64 pages[] = {1, 2, 3, 4, 5, 8, 16, 17, 32};
        void *blocks[sizeof pages / sizeof pages[0]];
        for (u32 round = 0; round < 3; ++round) {
            u64 out = 0;
            for (u32 i = 0; i < sizeof pages / sizeof pages[0]; ++i) {
                blocks[i] = generic.allocate_pointer(pages[i] * set.page.page_size - 8, 8);
                ASSERT_EQ(&generic.owner(blocks[i]), &set.page);
                out += generic.allocated_size(blocks[i]);
            }
            EXPECT_EQ(generic.used_size(), before + out);
            for (void *p : blocks)
                generic.deallocate(p);
            EXPECT_EQ(generic.used_size(), before) << "round " << round;
        }
        EXPECT_EQ(generic.page_block_count(), 0u);
    }
}
