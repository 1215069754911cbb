/*
 * Grows, shrinks or frees the raw memory behind an array, updating pointer and capacity together.
 */
#include "wendralruntime/containers/arraystorage.h"

#include "wendralruntime/memory/memoryheap.h"

namespace Ostra {

void ArrayFreeStorage(void *&data, uptr &capacity, MemoryHeap *heap) {
    if (data) (heap ? heap : MemoryHeap::GetGlobalHeap())->Free(data);
    data = nullptr;
    capacity = 0;
}

bool ArrayReserveStorage(void *&data, uptr &capacity, uptr n, uptr elementSize, MemoryHeap *heap, u32 statId,
                         bool shrink) {
    if (!shrink && n <= capacity) return true;
    if (n == 0) {
        ArrayFreeStorage(data, capacity, heap);
        return true;
    }
    if (n > ~uptr(0) - 3) return false; // rounding up to whole fours would wrap
    // Rounds up to a multiple of 4: 5 becomes 8, 8 stays 8.
    n = (n + 3) & ~uptr(3);
    if (n == capacity) return true;
    // Guards the byte count below against wrapping.
    if (n > ~uptr(0) / elementSize) return false;
    MemoryHeap *h = heap ? heap : MemoryHeap::GetGlobalHeap();
    const AllocInfo info(statId);
    void *p = data ? h->Realloc(data, n * elementSize, &info) : h->Alloc(n * elementSize, &info);
    // Pointer and capacity are still untouched here, so the caller keeps its old storage.
    if (!p) return false;
    data = p;
    capacity = n;
    return true;
}

} // namespace Ostra
