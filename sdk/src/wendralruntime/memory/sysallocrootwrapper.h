#pragma once

#include "wendralruntime/memory/sysalloc.h"
#include "wendralruntime/memory/sysblockgranulator.h"

namespace Ostra {

// Puts a host allocator that wants to be asked in large units behind 4096-byte granules; blocks at
// or above the host's direct threshold go to the host directly.
class SysAllocGranulating : public SysAllocSegments {
public:
    explicit SysAllocGranulating(SysAllocSegments *host);

    void GetInfo(SysAllocInfo &info) override;
    void *Alloc(uptr size, uptr alignment) override { return m_granulator.Alloc(size, alignment); }
    bool Free(void *p, uptr size, uptr alignment) override { return m_granulator.Free(p, size, alignment); }
    bool ReallocInPlace(void *p, uptr oldSize, uptr newSize, uptr alignment) override {
        return m_granulator.ReallocInPlace(p, oldSize, newSize, alignment);
    }
    void *AllocDirect(uptr size, uptr alignment, uptr &actualSize, uptr &actualAlignment) override;
    bool FreeDirect(void *p, uptr size, uptr alignment) override;
    uptr GetBase() override { return m_host->GetBase(); }
    uptr GetSize() override { return m_host->GetSize(); }
    uptr GetFootprint() override { return m_granulator.GetFootprint() + m_directBytes; }
    uptr GetUsedSpace() override { return m_granulator.GetUsedSpace() + m_directBytes; }
    void VisitMemory(HeapMemVisitor *visitor, u32 code) override { m_granulator.VisitMemory(visitor, 1); }
    void VisitSegments(HeapSegVisitor *visitor, u32 code, u32 freePageCode) override {
        m_granulator.VisitSegments(visitor, code, freePageCode);
    }

private:
    SysAllocSegments *m_host;
    SysBlockGranulator m_granulator;
    uptr m_directThreshold;
    uptr m_maxHeapGranularity;
    uptr m_minAlignment;
    uptr m_maxAlignment;
    uptr m_directBytes = 0;
};

// The paged heap's face of a host allocator: forwards to it, or to a granulating layer in front
// of it when the host asks for a granularity, and counts the bytes taken.
class SysAllocRootWrapper : public SysAllocSegments {
public:
    explicit SysAllocRootWrapper(SysAllocSegments *host);
    ~SysAllocRootWrapper() override;

    void GetInfo(SysAllocInfo &info) override { m_route->GetInfo(info); }
    void *Alloc(uptr size, uptr alignment) override;
    bool Free(void *p, uptr size, uptr alignment) override;
    bool ReallocInPlace(void *p, uptr oldSize, uptr newSize, uptr alignment) override;
    void *AllocDirect(uptr size, uptr alignment, uptr &actualSize, uptr &actualAlignment) override;
    bool FreeDirect(void *p, uptr size, uptr alignment) override;
    uptr GetFootprint() override { return m_route->GetFootprint(); }
    uptr GetUsedSpace() override { return m_footprint; }
    void VisitMemory(HeapMemVisitor *visitor, u32 code) override { m_route->VisitMemory(visitor, code); }
    void VisitSegments(HeapSegVisitor *visitor, u32 code, u32 freePageCode) override {
        m_route->VisitSegments(visitor, code, freePageCode);
    }

    SysAllocSegments *GetHost() const { return m_host; }
    uptr GetSystemGranularity() const { return m_systemGranularity; }
    uptr GetMinAlignment() const { return m_minAlignment; }

private:
    SysAllocSegments *m_host;
    SysAllocSegments *m_route;
    uptr m_systemGranularity = 4096;
    uptr m_minAlignment = 1;
    uptr m_footprint = 0;
    alignas(SysAllocGranulating) unsigned char m_granulatingStorage[sizeof(SysAllocGranulating)];
};

} // namespace Ostra
