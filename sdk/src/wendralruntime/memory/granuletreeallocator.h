#pragma once

#include "wendralruntime/memory/bitwisetrie.h"

namespace Ostra {

class HeapMemVisitor;
class HeapSegVisitor;

// A block of memory handed to a granule allocator; its owner keeps it (and whatever it counts
// next to it) alive while the allocator uses it.
struct GranuleSegment {
    uptr base;
    uptr size;
};

struct GranuleFreeBlock;

// Best fit over segments given from outside, in units of a power-of-two granule of at least 128
// bytes. Free blocks hold an 80-byte header and sit in a size trie (equal sizes in one ring) and an
// address trie, so that the best fit and the neighbours of a freed block are found without any
// header in used memory: the caller gives size and alignment back at free time.
class GranuleTreeAllocator {
public:
    enum ResizeResult : u32 {
        Resize_Done = 0,
        Resize_DoneFreeTail = 1, // done, and a free block now ends the segment
        Resize_NoRoom = 2,
        Resize_NeedsSegmentGrowth = 3,
    };

    void Init(uptr granuleSize);
    void AddSegment(GranuleSegment *segment);
    // The segment must be entirely free.
    void RemoveSegment(GranuleSegment *segment);
    void *Alloc(uptr size, uptr alignment, GranuleSegment **segment = nullptr);
    void Free(GranuleSegment *segment, void *address, uptr size, uptr alignment);
    ResizeResult ResizeInPlace(GranuleSegment *segment, void *address, uptr oldSize, uptr newSize,
                               uptr alignment);
    // Cuts the free block holding the address there; the tail leaves the allocator and the
    // segment. False when no free block of the segment holds the address.
    bool CutFreeTail(GranuleSegment *segment, void *address);
    // The segment grows at its end, merged with a free block ending there.
    void ExtendSegment(GranuleSegment *segment, uptr bytes);

    // Every free block: (segment, block, bytes, code).
    void Visit(HeapMemVisitor *visitor, u32 code);
    // The whole 4096-byte pages inside free blocks: (code, null, first page, length).
    void VisitFreePages(HeapSegVisitor *visitor, u32 code);

    uptr GetGranuleSize() const { return m_granuleSize; }
    uptr GetFreeGranules() const { return m_freeGranules; }

private:
    GranuleFreeBlock *BestFit(uptr granules) const;
    void InsertFree(GranuleSegment *segment, uptr address, uptr granules);
    void RemoveFree(GranuleFreeBlock *block);
    GranuleFreeBlock *FreeBlockAt(uptr address) const;
    GranuleFreeBlock *FreeBlockBefore(uptr address) const;
    uptr AlignedStart(uptr p, uptr alignment) const;

    u32 m_granuleShift = 0;
    uptr m_granuleSize = 0;
    uptr m_granuleMask = 0;
    TrieLinks *m_sizeRoot = nullptr;
    TrieLinks *m_addressRoot = nullptr;
    uptr m_freeGranules = 0;
};

} // namespace Ostra
