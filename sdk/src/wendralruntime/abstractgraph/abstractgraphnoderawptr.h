#pragma once

#include "wendralruntime/base/types.h"

namespace Ostra {

class AbstractGraph;

// A node of an abstract graph: the graph (no count held; null = none) and its graph-wide index.
struct AbstractGraphNodeRawPtr {
    AbstractGraph *m_abstractGraph = nullptr;
    u32 m_nodeIdx = 0xFFFFFFFF;

    bool IsValid() const { return m_abstractGraph != nullptr; }
    bool operator==(const AbstractGraphNodeRawPtr &) const = default;
};

} // namespace Ostra
