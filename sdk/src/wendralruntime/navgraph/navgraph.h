#pragma once

#include "wendralruntime/base/types.h"

#include <atomic>

namespace Ostra {

// The runtime side of one nav graph as the handles see it: a block whose first word is the count
// that handles share, and the graph's blob and index, which unloading clears. The nav-graph
// manager builds the rest on it.
class NavGraph {
public:
    static constexpr u32 NoGraphIndex = 0x7fffffff;

    std::atomic<i32> m_refCount{1}; // first: counted handles rely on it
    const void *m_navGraphBlob = nullptr;
    u32 m_graphIndex = NoGraphIndex;

    void AddRef() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release frees the block through the global heap.
    void Release();
    bool IsLoaded() const { return m_navGraphBlob && m_graphIndex != NoGraphIndex; }
};

} // namespace Ostra
