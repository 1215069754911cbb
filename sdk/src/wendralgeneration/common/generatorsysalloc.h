#pragma once

#include "wendralruntime/memory/sysalloc.h"

namespace Ostra {

// A per-thread allocator the generator routes its per-cell working memory to in multi-core runs.
class ITlsAlloc {
public:
    virtual ~ITlsAlloc() = default;
    virtual void *Alloc(uptr size, uptr alignment) = 0;
    virtual void Free(void *p) = 0;
    virtual void *Realloc(void *p, uptr size) = 0;
};

// The embedding's allocator while the generator runs: it supplies the raw operations the
// generator's root heap is built on. Starting the library's memory with it (the base system's
// allocator) brings up the generator's memory system.
class GeneratorSysAlloc : public SysAllocBase {
public:
    enum AllocType : u32 { SlowSimpleAlloc = 0, FastMixedAlloc = 1 };

    // Any value but FastMixedAlloc means SlowSimpleAlloc.
    void SetAllocType(u32 type) { m_allocType = type; }
    u32 GetAllocType() const { return m_allocType; }
    bool IsHeapCreated() const { return m_heapCreated; }

    bool InitHeap();
    void ShutdownHeap();

    bool StartHeapSystem(const MemoryHeap::HeapDesc &) override { return InitHeap(); }
    void StopHeapSystem() override { ShutdownHeap(); }

    virtual void *Alloc(uptr size, uptr alignment) = 0;
    virtual void Free(void *p) = 0;
    // Null leaves the block as it was.
    virtual void *Realloc(void *p, uptr size) = 0;

private:
    u32 m_allocType = FastMixedAlloc;
    bool m_heapCreated = false;
};

} // namespace Ostra
