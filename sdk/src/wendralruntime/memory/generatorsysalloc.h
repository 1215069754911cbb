#pragma once

#include "wendralruntime/memory/sysalloc.h"

namespace Ostra {

// The system allocator the navigation plug-in starts the library with: aligned runtime-library
// blocks, and a heap system that refuses to start twice. The mesh generator's own heaps join it
// when the generator is built.
class SysAllocGenerator : public SysAllocCrt {
public:
    bool StartHeapSystem(const MemoryHeap::HeapDesc &desc) override;
    void StopHeapSystem() override;

    static SysAllocGenerator &GetInstance();

private:
    bool m_started = false;
};

} // namespace Ostra
