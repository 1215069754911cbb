#pragma once

#include "wendralruntime/memory/granuletreeallocator.h"
#include "wendralruntime/memory/memoryheap.h"

namespace Ostra {

// The source of the heaps' memory, supplied by the host when the memory system starts. The host
// owns it; the library never deletes it.
class SysAllocBase {
public:
    virtual ~SysAllocBase() = default;
    // Brings up the heap implementation that suits this allocator and creates the global heap.
    virtual bool StartHeapSystem(const MemoryHeap::HeapDesc &desc) { return false; }
    virtual void StopHeapSystem() {}
};

// Blocks of any size; brings up the direct heap.
class SysAllocBytes : public SysAllocBase {
public:
    bool StartHeapSystem(const MemoryHeap::HeapDesc &desc) override;
    void StopHeapSystem() override;
    virtual void *Alloc(uptr size, uptr alignment) = 0;
    virtual void Free(void *p, uptr size, uptr alignment) = 0;
    // Null leaves the old block intact.
    virtual void *Realloc(void *p, uptr oldSize, uptr newSize, uptr alignment) = 0;

    // True when Alloc, Free and Realloc may run on several threads at once: the global heap then
    // takes and frees its large blocks without its own and the root lock.
    bool IsThreadSafe() const { return m_threadSafe; }

protected:
    explicit SysAllocBytes(bool threadSafe = false) : m_threadSafe(threadSafe) {}
    // Before the heap system starts on it.
    void SetThreadSafe(bool threadSafe) { m_threadSafe = threadSafe; }

private:
    bool m_threadSafe;
};

// The runtime library's aligned allocation.
class SysAllocCrt : public SysAllocBytes {
public:
    SysAllocCrt() : SysAllocBytes(true) {}
    void StopHeapSystem() override;
    void *Alloc(uptr size, uptr alignment) override;
    void Free(void *p, uptr size, uptr alignment) override;
    void *Realloc(void *p, uptr oldSize, uptr newSize, uptr alignment) override;

    // The library's default instance. Stopping its heap system destroys it; the next request
    // builds it again.
    static SysAllocCrt &GetDefault();

private:
    bool m_isDefaultInstance = false;
};

struct SysAllocInfo {
    uptr minAlignment = 0;       // 0 means 1
    uptr maxAlignment = 0;       // 0 means unlimited
    uptr granularity = 0;        // 0: any size
    uptr directThreshold = 0;    // 0: never
    uptr maxHeapGranularity = 0; // 0: none
    uptr inPlaceResize = 0;      // boolean
};

// Large granular segments with in-place resize; brings up the paged heap.
class SysAllocSegments : public SysAllocBase {
public:
    bool StartHeapSystem(const MemoryHeap::HeapDesc &desc) override;
    void StopHeapSystem() override;
    virtual void GetInfo(SysAllocInfo &info) = 0;
    virtual void *Alloc(uptr size, uptr alignment) = 0;
    virtual bool Free(void *p, uptr size, uptr alignment) = 0;
    virtual bool ReallocInPlace(void *p, uptr oldSize, uptr newSize, uptr alignment) { return false; }
    virtual void *AllocDirect(uptr size, uptr alignment, uptr &actualSize, uptr &actualAlignment) {
        return nullptr;
    }
    virtual bool FreeDirect(void *p, uptr size, uptr alignment) { return false; }
    virtual uptr GetBase() { return 0; }
    virtual uptr GetSize() { return 0; }
    virtual uptr GetFootprint() { return 0; }
    virtual uptr GetUsedSpace() { return 0; }
    virtual void VisitMemory(HeapMemVisitor *visitor, u32 code) {}
    virtual void VisitSegments(HeapSegVisitor *visitor, u32 code, u32 freePageCode) {}
};

// A segment allocator over at most four fixed memory areas that the host gives, each cut to
// whole units.
class SysAllocStatic : public SysAllocSegments {
public:
    static constexpr u32 MaxAreas = 4;

    // Unit 4096; every area whose pointer is set is added, in order.
    SysAllocStatic(void *area1, uptr size1, void *area2 = nullptr, uptr size2 = 0, void *area3 = nullptr,
                   uptr size3 = 0, void *area4 = nullptr, uptr size4 = 0);
    // No area yet; the unit must be a power of two of at least 128 bytes.
    explicit SysAllocStatic(uptr unitSize);

    // Ignored once four areas are present.
    void AddMemSegment(void *area, uptr size);

    void GetInfo(SysAllocInfo &info) override;
    void *Alloc(uptr size, uptr alignment) override;
    bool Free(void *p, uptr size, uptr alignment) override;
    bool ReallocInPlace(void *p, uptr oldSize, uptr newSize, uptr alignment) override;
    uptr GetBase() override;
    uptr GetSize() override { return m_totalSize; }
    uptr GetFootprint() override { return m_totalSize; }
    uptr GetUsedSpace() override { return m_totalSize - m_granules.GetFreeGranules() * m_unitSize; }
    void VisitMemory(HeapMemVisitor *visitor, u32 code) override;

private:
    struct Area {
        GranuleSegment segment;
        uptr useCount;
    };
    Area *AreaOf(const void *p);

    uptr m_unitSize;
    u32 m_areaCount = 0;
    GranuleTreeAllocator m_granules;
    Area m_areas[MaxAreas];
    uptr m_totalSize = 0;
};

} // namespace Ostra
