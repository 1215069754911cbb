#pragma once

#include "wendralgeneration/common/generatorsysalloc.h"

namespace Ostra {

class GeneratorMemoryHeap;

// The heaps the generator allocates from while its memory system is up. With FastMixedAlloc the
// three are distinct; with SlowSimpleAlloc all three are the generator heap.
struct GeneratorMemory {
    static MemoryHeap *s_mallocHeap;
    static MemoryHeap *s_tlsHeap;
    static MemoryHeap *s_generatorHeap;

    // Blocks that find their heap again: the heap's address sits just in front of the block, in a
    // header of max(8, alignment) bytes so that the block keeps the alignment asked for.
    static void *AllocWithHeader(MemoryHeap *heap, uptr size, uptr alignment = 16);
    static void *ReallocWithHeader(void *p, uptr size);
    static void FreeWithHeader(void *p);
    static MemoryHeap *GetHeaderHeap(const void *p);
};

// The generator's process-wide memory system: a root heap on the embedding's allocator, and the
// heaps of GeneratorMemory on top of it. The generator heap is the library's global heap while the
// system is up. Init, Destroy and the per-thread allocator calls run on the driving thread only.
class GeneratorMemorySystem {
public:
    static bool Init(GeneratorSysAlloc *owner, u32 allocType);
    static void Destroy();
    // Logs why not when it is not.
    static bool IsInitialized();
    static GeneratorMemorySystem *Get() { return s_system; }

    // Routes the per-thread heap to the allocator (FastMixedAlloc only). The same allocator twice is
    // accepted; another one only after ClearTlsAlloc.
    static bool InitTlsAlloc(ITlsAlloc *allocator);
    // Takes the per-thread allocator out again; the per-thread heap falls back to malloc. It does not
    // check that the system is up.
    static void ClearTlsAlloc();
    static void ShutdownTlsAlloc() { ClearTlsAlloc(); }

    ITlsAlloc *GetTlsAlloc() const { return m_tlsAlloc; }
    MemoryHeap *GetRootHeap() const { return m_rootHeap; }
    u32 GetAllocType() const { return m_allocType; }

private:
    // The owner's raw operations as the heap engine's system allocator.
    class Adapter final : public SysAllocBytes {
    public:
        GeneratorSysAlloc *owner = nullptr;
        void *Alloc(uptr size, uptr alignment) override { return owner->Alloc(size, alignment); }
        void Free(void *p, uptr, uptr) override { owner->Free(p); }
        void *Realloc(void *p, uptr, uptr newSize, uptr) override { return owner->Realloc(p, newSize); }
    };

    GeneratorSysAlloc *m_owner = nullptr;
    ITlsAlloc *m_tlsAlloc = nullptr;
    MemoryHeap *m_rootHeap = nullptr;
    Adapter m_adapter;
    u32 m_allocType = GeneratorSysAlloc::FastMixedAlloc;
    GeneratorMemoryHeap *m_mallocHeap = nullptr;
    GeneratorMemoryHeap *m_tlsHeap = nullptr;
    GeneratorMemoryHeap *m_generatorHeap = nullptr;

    static GeneratorMemorySystem *s_system;
};

} // namespace Ostra
