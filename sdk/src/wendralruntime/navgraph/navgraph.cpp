#include "wendralruntime/navgraph/navgraph.h"

#include "wendralruntime/memory/memoryheap.h"

namespace Ostra {

void NavGraph::Release() {
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    this->~NavGraph();
    MemoryHeap::GetGlobalHeap()->Free(this);
}

} // namespace Ostra
