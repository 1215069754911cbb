#pragma once

#include "wendralruntime/memory/memoryheap.h"

namespace Ostra {

class SysAllocBase;

// The memory system alone: the global heap over a system allocator. An object only scopes the
// static start-up and shutdown.
class System {
public:
    System();
    explicit System(SysAllocBase *allocator);
    System(const MemoryHeap::HeapDesc &desc, SysAllocBase *allocator);
    ~System();

    static void Init(const MemoryHeap::HeapDesc &desc, SysAllocBase *allocator);
    static void Init(SysAllocBase *allocator);
    static void Destroy();
    static bool IsInitialized() { return s_allocator != nullptr; }
    static MemoryHeap::HeapDesc GetDefaultHeapDesc();

    // Whether the global heap still held blocks at the last shutdown.
    static bool hasMemoryLeaks;

private:
    static SysAllocBase *s_allocator;
};

} // namespace Ostra
