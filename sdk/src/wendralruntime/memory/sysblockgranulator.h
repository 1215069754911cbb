#pragma once

#include "wendralruntime/memory/granuletreeallocator.h"

namespace Ostra {

class HeapSegVisitor;
class SysAllocSegments;
struct SysBlockNode;
struct SysBlockNodeBlock;

// Takes blocks from a segment system allocator in multiples of a granularity and serves smaller
// requests from them through a granule allocator. Each system block has a 64-byte node, carved
// from 8192-byte node blocks that live at the start of some system block. A system block goes back
// as soon as nothing in it is in use.
class SysBlockGranulator {
public:
    static constexpr uptr NodeBlockSize = 8192;

    void Init(SysAllocSegments *system, uptr granuleSize, uptr granularity);
    void *Alloc(uptr size, uptr alignment);
    // The system allocator's answer when a system block went back, else true.
    bool Free(void *p, uptr size, uptr alignment);
    bool ReallocInPlace(void *p, uptr oldSize, uptr newSize, uptr alignment);

    uptr GetFootprint() const { return m_footprint; }
    uptr GetUsedSpace() const {
        return m_footprint - m_granules.GetFreeGranules() * m_granules.GetGranuleSize();
    }
    uptr GetGranularity() const { return m_granularity; }
    void VisitMemory(HeapMemVisitor *visitor, u32 code) { m_granules.Visit(visitor, code); }
    void VisitSegments(HeapSegVisitor *visitor, u32 code, u32 freePageCode);

private:
    bool AddSystemBlock(uptr size, uptr alignment);
    bool ReleaseSystemBlock(SysBlockNode *node);
    bool FreeSystemBlock(SysBlockNode *node);
    uptr SystemSize(const SysBlockNode *node) const;

    SysAllocSegments *m_system = nullptr;
    uptr m_granularity = 0;
    uptr m_minAlignment = 1;
    uptr m_maxAlignment = ~uptr(0);
    bool m_inPlaceResize = false;
    SysBlockNodeBlock *m_nodeBlocks = nullptr;
    SysBlockNode *m_freeNodes = nullptr;
    TrieLinks *m_blocks = nullptr; // system blocks by usable base
    uptr m_footprint = 0;
    GranuleTreeAllocator m_granules;
};

} // namespace Ostra
