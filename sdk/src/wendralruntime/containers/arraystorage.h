#pragma once

#include "wendralruntime/base/types.h"

namespace Ostra {

class MemoryHeap;

// The untyped storage rule of every Array: capacities are multiples of 4 elements, memory comes
// from the given heap (null: the global heap) with the array's statistics id. Elements move with
// their bytes. False when the heap refuses; the storage is then as it was.
bool ArrayReserveStorage(void *&data, uptr &capacity, uptr n, uptr elementSize, MemoryHeap *heap, u32 statId,
                         bool shrink);
void ArrayFreeStorage(void *&data, uptr &capacity, MemoryHeap *heap);

} // namespace Ostra
