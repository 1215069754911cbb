#pragma once

#include "wendralruntime/memory/heapthreadcache.h" // OSTRA_ADDRESS_SANITIZER
#include "wendralruntime/memory/sysalloc.h"
#include "wendralruntime/memory/system.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace navtest {

// A byte-block system allocator that counts what it has out, can refuse, and can place the next
// page at a chosen distance after a 4096 boundary. Under AddressSanitizer the bytes around a
// placed page are poisoned, as a freed neighbour would be: the heap must never read them.
class TestSysAlloc : public Ostra::SysAllocBytes {
public:
    ~TestSysAlloc() override { ReleaseAll(); }

    // Gives back whatever a test leaked on purpose.
    void ReleaseAll() {
        for (auto &b : blocks)
            Release(b.second);
        blocks.clear();
        liveBytes = 0;
    }

    // Says it is safe on many threads (and is: every call takes its mutex), so that the global heap
    // takes its large blocks without its locks. Before the heap system starts.
    void ShareAcrossThreads() { SetThreadSafe(true); }

    void *Alloc(Ostra::uptr size, Ostra::uptr alignment) override {
        std::lock_guard<std::mutex> hold(mutex);
        if (failAfter == 0) return nullptr;
        if (failAfter > 0) --failAfter;
        void *base = nullptr;
        unsigned char *p;
        const bool placed = placeNext >= 0 && size == 4096;
        if (placed) {
            if (posix_memalign(&base, 4096, PlacedBytes) != 0) return nullptr;
            p = static_cast<unsigned char *>(base) + 4096 + placeNext;
            placeNext = -1;
#ifdef OSTRA_ADDRESS_SANITIZER
            ASAN_POISON_MEMORY_REGION(base, PlacedBytes);
            ASAN_UNPOISON_MEMORY_REGION(p, size);
#endif
        } else {
            if (posix_memalign(&base, alignment < 8 ? 8 : alignment, size ? size : 1) != 0) return nullptr;
            p = static_cast<unsigned char *>(base);
        }
        blocks[p] = Block{base, size, placed};
        liveBytes += size;
        ++allocations;
        return p;
    }

    void Free(void *p, Ostra::uptr size, Ostra::uptr) override {
        std::lock_guard<std::mutex> hold(mutex);
        auto it = blocks.find(p);
        ASSERT_NE(it, blocks.end()) << "freeing a block the allocator never gave";
        EXPECT_EQ(it->second.size, size);
        liveBytes -= it->second.size;
        Release(it->second);
        blocks.erase(it);
    }

    // Always moves, so that callers cannot rely on a block staying in place.
    void *Realloc(void *p, Ostra::uptr oldSize, Ostra::uptr newSize, Ostra::uptr alignment) override {
        if (failRealloc) return nullptr;
        void *q = Alloc(newSize, alignment);
        if (!q) return nullptr;
        std::memcpy(q, p, oldSize < newSize ? oldSize : newSize);
        Free(p, oldSize, alignment);
        return q;
    }

    struct Block {
        void *base;
        Ostra::uptr size;
        bool placed;
    };
    static constexpr Ostra::uptr PlacedBytes = 3 * 4096;
    static void Release(const Block &b) {
#ifdef OSTRA_ADDRESS_SANITIZER
        if (b.placed) ASAN_UNPOISON_MEMORY_REGION(b.base, PlacedBytes);
#endif
        std::free(b.base);
    }
    std::mutex mutex;
    std::map<void *, Block> blocks;
    Ostra::uptr liveBytes = 0;
    Ostra::uptr allocations = 0;
    int failAfter = -1; // allocations left before refusing; -1: never refuse
    bool failRealloc = false;
    long placeNext = -1; // offset after a 4096 boundary for the next page; -1: anywhere
};

// Runs a test on a memory system of its own over a TestSysAlloc, and checks afterwards that every
// system block came back.
class HeapSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        Ostra::System::Destroy();
        Ostra::System::Init(&sys);
        global = Ostra::MemoryHeap::GetGlobalHeap();
        ASSERT_NE(global, nullptr);
    }
    void TearDown() override {
        Ostra::System::Destroy();
        EXPECT_EQ(sys.blocks.size(), 0u);
        Ostra::System::Init(&Ostra::SysAllocCrt::GetDefault());
    }

    TestSysAlloc sys;
    Ostra::MemoryHeap *global = nullptr;
};

} // namespace navtest
