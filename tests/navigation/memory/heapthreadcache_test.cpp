#include "wendralruntime/memory/directheap.h"
#include "wendralruntime/memory/heapthreadcache.h"

#include "navigation/support/testsysalloc.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <latch>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using namespace Ostra;

namespace {
// Every test runs twice: over a system allocator the heap must lock around, and over one that
// says it is safe on many threads, where the global heap's large blocks take no lock and each
// thread counts its own.
class HeapThreadCacheTest : public navtest::HeapSystemTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        System::Destroy();
        if (GetParam()) sys.ShareAcrossThreads();
        HeapSystemTest::SetUp();
    }
};
INSTANTIATE_TEST_SUITE_P(SystemAllocators, HeapThreadCacheTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "ThreadSafe" : "Locked";
                         });

// A thread that stays alive between jobs, so that its cache keeps what it holds.
class Worker {
public:
    Worker() : m_thread([this] { Loop(); }) {}
    ~Worker() {
        Post(nullptr);
        m_thread.join();
    }
    // Runs the job on the worker and waits for it; null ends the worker.
    void Run(std::function<void()> job) {
        Post(std::move(job));
        std::unique_lock<std::mutex> hold(m_mutex);
        m_done.wait(hold, [this] { return !m_job && !m_quit; });
    }

private:
    void Post(std::function<void()> job) {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_quit = !job;
        m_job = std::move(job);
        m_posted.notify_one();
    }
    void Loop() {
        std::unique_lock<std::mutex> hold(m_mutex);
        for (;;) {
            m_posted.wait(hold, [this] { return m_job || m_quit; });
            if (m_quit) return;
            m_job();
            m_job = nullptr;
            m_done.notify_one();
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_posted, m_done;
    std::function<void()> m_job;
    bool m_quit = false;
    std::thread m_thread;
};

struct Block {
    void *p;
    uptr size;
    u8 fill;
};
} // namespace

// Blocks of random sizes, a tenth of them from a child heap and some aligned, are allocated on one
// thread and freed through the global heap on another, in shuffled order.
TEST_P(HeapThreadCacheTest, BlocksFreedOnAnotherThreadGoBackExactly) {
    MemoryHeap *child = global->CreateHeap("child", MemoryHeap::HeapDesc{});
    std::mt19937 rng(7);
    {
        Worker maker, freer;
        for (int round = 0; round < 15; ++round) {
            std::vector<Block> blocks(20000);
            maker.Run([&] {
                for (uptr i = 0; i < blocks.size(); ++i) {
                    const uptr size = rng() % 20 ? rng() % 513 : 513 + rng() % 4000;
                    MemoryHeap *heap = rng() % 10 ? global : child;
                    void *p = rng() % 8 ? heap->Alloc(size) : heap->Alloc(size, 64, nullptr);
                    ASSERT_NE(p, nullptr);
                    blocks[i] = Block{p, size, u8(i)};
                    std::memset(p, blocks[i].fill, size);
                }
            });
            std::shuffle(blocks.begin(), blocks.end(), rng);
            freer.Run([&] {
                for (const Block &b : blocks) {
                    const auto *bytes = static_cast<const u8 *>(b.p);
                    if (b.size) {
                        ASSERT_TRUE(bytes[0] == b.fill && bytes[b.size - 1] == b.fill);
                    }
                    global->Free(b.p);
                }
            });
        }
        // Both threads still hold blocks in their caches: none of them counts as used or leaked.
        EXPECT_EQ(global->GetTotalUsedSpace(), 0u);
        EXPECT_FALSE(global->CheckLeaksLocked());
        EXPECT_EQ(child->GetLocalUsedSpace(), 0u);
        EXPECT_EQ(child->GetLocalFootprint(), 0u); // the child's blocks went straight back
        EXPECT_GT(global->GetLocalFootprint(), 0u);

        void *held[3] = {};
        freer.Run([&] {
            held[0] = global->Alloc(24);
            held[1] = global->Alloc(200);
            held[2] = global->Alloc(700);
        });
        // Where large blocks wait in the caches, one is rounded up to its list's size.
        EXPECT_EQ(global->GetBlockSize(held[2]), GetParam() ? 768u : 704u);
        EXPECT_EQ(global->GetLocalUsedSpace(), 32u + 208 + global->GetBlockSize(held[2]));
        EXPECT_TRUE(global->CheckLeaksLocked());
        for (void *p : held)
            global->Free(p); // a third thread's cache now holds them
        EXPECT_EQ(global->GetLocalUsedSpace(), 0u);
    }
    global->ReleaseCachedMemory(); // this thread's share; the workers gave theirs back as they ended
    EXPECT_EQ(global->GetTotalFootprint(), 0u);
    EXPECT_FALSE(global->CheckLeaksLocked());
    child->Release();
}

// Large blocks a live thread holds, and those of a thread that has ended, count in the used space,
// the footprint and the leak report; a limit set meanwhile is checked against the whole footprint.
TEST_P(HeapThreadCacheTest, LargeBlocksOfOtherThreadsCountExactly) {
    struct RefuseGrowth : HeapLimitHandler {
        uptr over = 0;
        bool OnLimitExceeded(MemoryHeap *, uptr bytesOverLimit) override {
            over = bytesOverLimit;
            return false;
        }
    } refuse;
    std::vector<void *> blocks;
    Worker holder;
    holder.Run([&] {
        for (uptr size : {600, 5000, 70000})
            blocks.push_back(global->Alloc(size));
    });
    {
        Worker leaver; // ends holding its block
        leaver.Run([&] { blocks.push_back(global->Alloc(1000)); });
    }
    // Rounded up to the cache lists' sizes where large blocks wait in them; 70000 is above them.
    const uptr used = GetParam() ? 640 + 5120 + 70000 + 1024 : 600 + 5000 + 70000 + 1000;
    const uptr footprint = used + 4 * 32;
    EXPECT_EQ(global->GetLocalUsedSpace(), used);
    EXPECT_EQ(global->GetLocalFootprint(), footprint);
    EXPECT_TRUE(global->CheckLeaksLocked());

    global->SetLimitHandler(&refuse);
    global->SetLimit(footprint + 1000);
    EXPECT_EQ(global->Alloc(4000), nullptr);
    EXPECT_EQ(refuse.over, 4000u + 32 - 1000);
    global->SetLimitHandler(nullptr);

    for (void *p : blocks)
        global->Free(p);
    EXPECT_EQ(global->GetLocalUsedSpace(), 0u);
    EXPECT_EQ(global->GetLocalFootprint(), 0u);
    EXPECT_FALSE(global->CheckLeaksLocked());
}

// Over a system allocator safe on many threads, large blocks up to 64 KiB wait in the freeing
// thread's cache rounded up to its list's size: a freed one keeps its footprint, counts as neither
// used nor leaked, and serves the next request of its list; larger blocks go straight back. The
// thread's end gives everything back to the system.
TEST_P(HeapThreadCacheTest, LargeBlocksOfListSizesWaitUntilTheThreadEnds) {
    struct Case {
        uptr first, second, size; // two requests of one list, and the block size they get
        bool cached;
    } cases[] = {{513, 640, 640, true},
                 {1000, 900, 1024, true},
                 {5000, 5100, 5120, true},
                 {60000, 65536, 65536, true},
                 {65537, 65537, 65544, false}};
    {
        Worker worker;
        for (const Case &c : cases)
            worker.Run([&] {
                const bool cached = GetParam() && c.cached;
                void *a = global->Alloc(c.first);
                ASSERT_NE(a, nullptr);
                EXPECT_EQ(global->GetBlockSize(a), GetParam() ? c.size : (c.first + 7) & ~uptr(7)) << c.first;
                std::memset(a, 0x5a, global->GetBlockSize(a));
                const uptr footprint = global->GetLocalFootprint();
                global->Free(a);
                EXPECT_EQ(global->GetLocalUsedSpace(), 0u) << c.first;
                EXPECT_FALSE(global->CheckLeaksLocked()) << c.first;
                EXPECT_EQ(global->GetLocalFootprint() == footprint, cached) << c.first;
                void *b = global->Alloc(c.second);
                if (cached) EXPECT_EQ(b, a) << c.first;
                global->Free(b);
            });
        EXPECT_EQ(global->GetLocalUsedSpace(), 0u);
    }
    EXPECT_EQ(global->GetTotalFootprint(), 0u);
}

// Every request size maps to the smallest list whose blocks hold it.
TEST(HeapCacheClassTest, EverySizeGetsTheSmallestListThatHoldsIt) {
    u32 index = 0;
    for (uptr size = 1; size <= HeapThreadCache::LargestCached; ++size) {
        if (HeapCacheClassBytes(index) < size) ++index;
        ASSERT_EQ(HeapCacheClassAtLeast(size), index) << size;
    }
    EXPECT_EQ(index, HeapThreadCache::Classes - 1);
}

// A thread freeing many large blocks of one size keeps a few of them, not all, and what it keeps
// goes back when it ends, including the blocks another thread took and this one freed.
TEST_P(HeapThreadCacheTest, AThreadKeepsABoundedShareOfItsFreedLargeBlocks) {
    std::vector<void *> blocks;
    Worker maker;
    maker.Run([&] {
        for (int i = 0; i < 300; ++i)
            blocks.push_back(global->Alloc(i % 3 ? 5000 : 60000));
    });
    {
        Worker freer;
        freer.Run([&] {
            for (void *p : blocks)
                global->Free(p);
        });
        EXPECT_EQ(global->GetLocalUsedSpace(), 0u);
        EXPECT_FALSE(global->CheckLeaksLocked());
        // At most a list's limit of each size waits: 102 of 5120 bytes and 8 of 64 KiB.
        EXPECT_LE(global->GetLocalFootprint(), 102 * (5120u + 32) + 8 * (65536u + 32));
    }
    EXPECT_EQ(global->GetLocalUsedSpace(), 0u);
    EXPECT_EQ(global->GetTotalFootprint(), 0u);
}

// The heap system may go down while a thread still holds cached blocks of the global heap: they go
// back with it, and the thread's later exit touches nothing of the old heap.
TEST_P(HeapThreadCacheTest, ShutdownTakesBackWhatLiveThreadsHold) {
    {
        Worker worker;
        worker.Run([&] {
            for (uptr size : {16, 100, 512, 5000})
                global->Free(global->Alloc(size));
        });
        System::Destroy();
        EXPECT_FALSE(System::hasMemoryLeaks);
        EXPECT_EQ(sys.blocks.size(), 0u);
        System::Init(&sys);
        global = MemoryHeap::GetGlobalHeap();
        worker.Run([&] { global->Free(global->Alloc(100)); }); // the new heap, at the old address or not
    }
    EXPECT_EQ(global->GetTotalFootprint(), 0u);
}

// Threads allocating and freeing at once share pages: one reads its block's size from a page map
// (the global heap's cache) or looks up its page (both heaps) without a lock while another adds,
// rewrites or gives back pages under the lock.
TEST_P(HeapThreadCacheTest, ThreadsWorkingAtOnceShareThePages) {
    MemoryHeap *child = global->CreateHeap("child", MemoryHeap::HeapDesc{});
    constexpr int Threads = 4;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            std::mt19937 rng(t);
            std::vector<void *> held;
            for (int i = 0; i < 20000; ++i) {
                if (held.size() > 200 || (!held.empty() && rng() % 2)) {
                    const uptr k = rng() % held.size();
                    global->Free(held[k]); // through the global heap whichever heap owns it
                    held[k] = held.back();
                    held.pop_back();
                } else {
                    MemoryHeap *heap = rng() % 2 ? global : child;
                    held.push_back(heap->Alloc(rng() % 8 ? 1 + rng() % 512 : 513 + rng() % 3000));
                }
            }
            for (void *p : held)
                global->Free(p);
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(global->GetTotalUsedSpace(), 0u);
    EXPECT_FALSE(global->CheckLeaksLocked());
    EXPECT_EQ(child->GetLocalFootprint(), 0u);
    child->Release();
}

// Threads that allocate from the global heap (its lock, then the root lock for pages and large
// blocks) end while the heap system goes down, which takes the same locks in the same order. Each
// thread's cached blocks go back once, by its own exit or by the shutdown, whichever comes first.
TEST_P(HeapThreadCacheTest, ThreadsEndWhileTheHeapSystemGoesDown) {
    constexpr int Threads = 4;
    std::latch done(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            std::vector<void *> blocks;
            for (int i = 0; i < 3000; ++i)
                blocks.push_back(global->Alloc(16 + uptr(i * 7 + t * 131) % 700));
            for (void *p : blocks)
                global->Free(p);
            done.count_down(); // the thread's exit is left to race with the shutdown
        });
    done.wait();
    System::Destroy();
    EXPECT_FALSE(System::hasMemoryLeaks);
    EXPECT_EQ(sys.blocks.size(), 0u);
    for (std::thread &t : threads)
        t.join();
    System::Init(&sys);
    global = MemoryHeap::GetGlobalHeap();
}

// Freeing the heap's auto-release pointer still releases it, and a heap keeps its cached pages
// only until it is asked for them.
TEST_P(HeapThreadCacheTest, AutoReleaseAndReleaseCachedMemoryStillWork) {
    global->AddRef();
    void *p = global->Alloc(64);
    global->SetAutoRelease(p);
    global->Free(p);
    EXPECT_EQ(global->GetRefCount(), 1);
    global->SetAutoRelease(nullptr);

    global->Free(global->Alloc(64));
    EXPECT_EQ(global->GetLocalUsedSpace(), 0u);
    EXPECT_EQ(global->GetLocalFootprint(), 4096u);
    global->ReleaseCachedMemory();
    EXPECT_EQ(global->GetLocalFootprint(), 0u);
}

#ifdef OSTRA_ADDRESS_SANITIZER
TEST_P(HeapThreadCacheTest, UseAfterFreeThroughACachedBlockIsCaught) {
    void *p = global->Alloc(200);
    global->Free(p);
    for (uptr offset : {0, 8, 100, 207})
        EXPECT_DEATH(static_cast<volatile char *>(p)[offset] = 1, "use-after-poison") << offset;
    EXPECT_DEATH(global->Free(p), "use-after-poison"); // a second free writes the link
    void *q = global->Alloc(200);
    EXPECT_EQ(q, p);
    std::memset(q, 1, 208); // served again whole
    global->Free(q);
}
#endif
