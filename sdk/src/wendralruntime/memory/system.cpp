/*
 * Starts the heap system over one allocator and shuts it down again, with the static s_allocator
 * doubling as the "started" flag. The constructors run Init and the destructor runs Destroy, so
 * the first object sets the system up, and the first one destroyed takes it down whichever object
 * that is.
 */
#include "wendralruntime/memory/system.h"

#include "wendralruntime/base/timer.h"
#include "wendralruntime/memory/sysalloc.h"
#include "wendralruntime/threads/thread.h"

namespace Ostra {

bool System::hasMemoryLeaks = false;
SysAllocBase *System::s_allocator = nullptr;

System::System() {
    Init(&SysAllocCrt::GetDefault());
}

System::System(SysAllocBase *allocator) {
    Init(allocator);
}

System::System(const MemoryHeap::HeapDesc &desc, SysAllocBase *allocator) {
    Init(desc, allocator);
}

System::~System() {
    Destroy();
}

MemoryHeap::HeapDesc System::GetDefaultHeapDesc() {
    MemoryHeap::HeapDesc d;
    d.flags = 0;
    d.minAlignment = 16;
    d.granularity = 16384;
    d.reserve = 16384;
    d.largeBlockThreshold = 262144;
    d.limit = 0;
    d.heapId = 1;
    d.arena = 0;
    return d;
}

void System::Init(const MemoryHeap::HeapDesc &desc, SysAllocBase *allocator) {
    // A second start changes nothing, and its description and allocator are ignored.
    if (s_allocator) return;
    Timer::InitTimer();
    allocator->StartHeapSystem(desc);
    s_allocator = allocator;
}

void System::Init(SysAllocBase *allocator) {
    Init(GetDefaultHeapDesc(), allocator);
}

void System::Destroy() {
    if (!s_allocator) return;
    Thread::FinishAllThreads();
    MemoryHeap *global = MemoryHeap::GetGlobalHeap();
    // The leak check needs a live heap, so it comes after the threads have finished and before
    // StopHeapSystem.
    hasMemoryLeaks = global && global->CheckLeaksLocked();
    SysAllocBase *allocator = s_allocator;
    s_allocator = nullptr;
    allocator->StopHeapSystem();
    Timer::ShutdownTimer();
}

} // namespace Ostra
