#include "wendralruntime/memory/generatorsysalloc.h"

#include "wendralruntime/log/log.h"
#include "wendralruntime/memory/system.h"

#include <new>

namespace Ostra {

namespace {
alignas(SysAllocGenerator) unsigned char s_storage[sizeof(SysAllocGenerator)];
SysAllocGenerator *s_instance = nullptr;

Lock &ConstructionLock() {
    static Lock lock(0);
    return lock;
}
} // namespace

SysAllocGenerator &SysAllocGenerator::GetInstance() {
    ScopedLock hold(ConstructionLock());
    if (!s_instance) s_instance = new (s_storage) SysAllocGenerator();
    return *s_instance;
}

bool SysAllocGenerator::StartHeapSystem(const MemoryHeap::HeapDesc &) {
    if (m_started) {
        OSTRA_LOG_ERROR("GeneratorMemorySystem has been already initialized");
        return false;
    }
    if (MemoryHeap::GetGlobalHeap()) {
        OSTRA_LOG_ERROR("GeneratorSys Heap is already created");
        return false;
    }
    m_started = SysAllocBytes::StartHeapSystem(System::GetDefaultHeapDesc());
    return m_started;
}

void SysAllocGenerator::StopHeapSystem() {
    if (!m_started) {
        OSTRA_LOG_ERROR("GeneratorMemorySystem was not initialized");
        return;
    }
    if (!MemoryHeap::GetGlobalHeap()) {
        OSTRA_LOG_ERROR("GeneratorSys Heap was not created");
        return;
    }
    SysAllocBytes::StopHeapSystem();
    m_started = false;
    // The next request builds the allocator again.
    ScopedLock hold(ConstructionLock());
    if (this == s_instance) {
        s_instance = nullptr;
        this->~SysAllocGenerator();
    }
}

} // namespace Ostra
