/*
 * Drops a handle's count, frees the holder on the last one and empties the handle, so repeating it
 * does nothing.
 */
#include "wendralruntime/querysystem/navtriangleptr.h"

#include "wendralruntime/memory/memoryheap.h"

namespace Ostra {

void NavTrianglePtr::Release() {
    if (m_holder && m_holder->m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        MemoryHeap::GetGlobalHeap()->Free(m_holder);
    m_holder = nullptr;
    m_triangleIndex = -1;
}

} // namespace Ostra
