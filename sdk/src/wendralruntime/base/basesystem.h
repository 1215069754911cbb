#pragma once

#include "wendralruntime/memory/memoryheap.h"

namespace Ostra {

class Log;
class SysAllocBase;

// Timing markers of the host's profiler; library code skips them when none is installed.
class PerfMarkerInterface {
public:
    virtual ~PerfMarkerInterface() = default;
    virtual void BeginMarker(const char *name) = 0;
    virtual void EndMarker() = 0;
};

// Filled by the host, read once by BaseSystem::Init.
struct BaseSystemConfig {
    u32 defaultLogOutputFlags = 0; // used only without a log; 0: no log at all
    Log *log = nullptr;            // owned by the host
    PerfMarkerInterface *perfMarkerInterface = nullptr;
    SysAllocBase *sysAlloc = nullptr;               // null: the default system allocator
    const MemoryHeap::HeapDesc *heapDesc = nullptr; // null: the default description
    u32 versionLineMode = 0;                        // 0 none, 1 the short version, 2 the full version text
};

// The library's single entry and exit: memory, log, profiling markers and the blob type
// registry with the runtime blob categories. Nothing else of the library may run outside it.
class BaseSystem {
public:
    // Does nothing when already initialised; the host checks IsInitialized afterwards.
    static void Init(const BaseSystemConfig &config);
    // Every library object and thread must be gone before.
    static void Destroy();
    static bool IsInitialized() { return s_initialized; }
    static PerfMarkerInterface *GetPerfMarkerInterface() { return s_perfMarkerInterface; }

private:
    static bool s_initialized;
    static PerfMarkerInterface *s_perfMarkerInterface;
};

} // namespace Ostra
