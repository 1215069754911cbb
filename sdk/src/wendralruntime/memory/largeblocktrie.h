#pragma once

#include "wendralruntime/base/types.h"

namespace Ostra {

class MemoryHeap;

// Sits right behind the usable part of a large block and is a node of an address-keyed bitwise
// trie, so that any address inside a large block finds its header: the first one above it.
struct LargeBlockHeader {
    LargeBlockHeader *parent; // for the root: the address of the root field
    LargeBlockHeader *child[2];
    uptr ownerWord; // owning heap; low two bits: alignment code
    uptr alignment; // present only with alignment code 3 (a 40-byte header)

    static uptr HeaderSize(uptr alignment) { return alignment <= 16 ? 32 : 40; }
    void SetOwner(MemoryHeap *heap, uptr alignment);
    MemoryHeap *GetOwner() const { return reinterpret_cast<MemoryHeap *>(ownerWord & ~uptr(3)); }
    uptr GetAlignment() const;
};

void InsertLargeBlock(LargeBlockHeader **root, LargeBlockHeader *header);
void RemoveLargeBlock(LargeBlockHeader **root, LargeBlockHeader *header);
// The header with the smallest address at or above the address, or null.
LargeBlockHeader *FindLargeBlock(LargeBlockHeader *root, uptr address);

} // namespace Ostra
