/*
 * Serves memory from the C library while counting successful allocations and non-null frees, and
 * fails on demand once a budget is spent. Both Alloc overloads and both AllocInHeapOf overloads
 * end in the aligned Alloc, where the budget is spent and allocations are counted. Most of the
 * remaining overrides do nothing or return a fixed value.
 */
#pragma once

#include "wendralruntime/memory/memoryheap.h"

#include <cstdlib>

namespace navtest {

// A heap over malloc that counts its calls and can refuse from a given allocation on.
class CountingHeap final : public Ostra::MemoryHeap {
public:
    CountingHeap() : MemoryHeap("counting", nullptr, HeapDesc(), 0) {}

    int allocs = 0, frees = 0;
    // With 2, two requests are granted and the third gets null; the value then stays 0, so later
    // ones fail too until it is set again.
    int refuseAfter = -1; // allocations still granted; -1: all

    void *Alloc(Ostra::uptr size, Ostra::uptr alignment, const Ostra::AllocInfo *) override {
        if (refuseAfter == 0) return nullptr;
        if (refuseAfter > 0) --refuseAfter;
        void *p = nullptr;
        // Alignment is raised to at least 16, and a size of 0 becomes 1 so that success still
        // yields a distinct block. The memory can go to std::free and std::realloc.
        if (posix_memalign(&p, alignment < 16 ? 16 : alignment, size ? size : 1) != 0) return nullptr;
        ++allocs;
        return p;
    }
    void *Alloc(Ostra::uptr size, const Ostra::AllocInfo *info) override { return Alloc(size, 16, info); }
    void *Realloc(void *p, Ostra::uptr size) override {
        if (!p) return Alloc(size, nullptr);
        if (refuseAfter == 0) return nullptr;
        // Resizing changes neither count, since the block still needs exactly one Free, and takes
        // nothing from the budget. When the budget is 0, the refusal above leaves the old block
        // valid.
        return std::realloc(p, size);
    }
    void Free(void *p) override {
        if (p) ++frees;
        std::free(p);
    }
    void *AllocInHeapOf(const void *, Ostra::uptr size, Ostra::uptr alignment,
                        const Ostra::AllocInfo *info) override {
        return Alloc(size, alignment, info);
    }
    void *AllocInHeapOf(const void *, Ostra::uptr size, const Ostra::AllocInfo *info) override {
        return Alloc(size, info);
    }
    MemoryHeap *GetHeapOf(const void *) override { return this; }
    Ostra::uptr GetBlockSize(void *) override { return 0; }

    void CreateArena(Ostra::uptr, Ostra::SysAllocSegments *) override {}
    void DestroyArena(Ostra::uptr) override {}
    bool IsArenaEmpty(Ostra::uptr) override { return true; }
    MemoryHeap *CreateHeap(const char *, const HeapDesc &) override { return nullptr; }
    void SetLimitHandler(Ostra::HeapLimitHandler *) override {}
    void SetLimit(Ostra::uptr) override {}
    void AddRef() override {}
    void Release() override {}
    // System memory bypasses both the budget and the counts, so it has no effect on CheckLeaks.
    void *AllocFromSystem(Ostra::uptr size) override { return std::malloc(size); }
    void FreeToSystem(void *p, Ostra::uptr) override { std::free(p); }
    bool ReportStats(Ostra::StatBag &) override { return false; }
    Ostra::uptr GetLocalFootprint() override { return 0; }
    Ostra::uptr GetTotalFootprint() override { return 0; }
    Ostra::uptr GetLocalUsedSpace() override { return 0; }
    Ostra::uptr GetTotalUsedSpace() override { return 0; }
    void GetRootStats(Ostra::HeapRootStats &) override {}
    void VisitMemory(Ostra::HeapMemVisitor *, Ostra::u32) override {}
    void VisitRootSegments(Ostra::HeapSegVisitor *) override {}
    void VisitHeapSegments(Ostra::HeapSegVisitor *) override {}
    void SetObserver(void *) override {}
    void DestroySelf() override {}
    void FinalCheck() override {}
    void ReleaseCachedMemory() override {}
    // Compares totals only: 3 allocations and 2 frees report a leak, and so would more frees than
    // allocations.
    bool CheckLeaks() override { return allocs != frees; }
    void CheckIntegrity() override {}
    void AddExcludedStats(Ostra::HeapRootStats &) override {}
};

} // namespace navtest
