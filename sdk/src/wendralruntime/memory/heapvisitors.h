#pragma once

#include "wendralruntime/base/types.h"

namespace Ostra {

class HeapFreeBins;
class MemoryHeap;

// Walks the blocks a heap or allocator holds: (segment record, address, bytes, visit code).
class HeapMemVisitor {
public:
    virtual ~HeapMemVisitor() = default;
    virtual void Visit(const void *segment, void *address, uptr size, u32 code) = 0;
};

// Walks the memory taken from the system: (visit code, heap or null, start, length).
class HeapSegVisitor {
public:
    virtual ~HeapSegVisitor() = default;
    virtual void Visit(u32 code, MemoryHeap *heap, void *start, uptr length) = 0;
};

// Every free block of bins (segment null), or the whole 4096-byte pages inside them.
void VisitFreeBlocks(const HeapFreeBins &bins, HeapMemVisitor *visitor, u32 code);
void VisitFreePages(const HeapFreeBins &bins, HeapSegVisitor *visitor, u32 code);

} // namespace Ostra
