/*
 * Manages the parallel arrays of a pulled string, where bubbles and indices grow together and
 * ComputeEdges derives the edges from neighbouring bubbles.
 */
#include "wendralruntime/channel/stringpullresult.h"

namespace Ostra {

void StringPullResult::Clear() {
    EmptyKeepingStorage(m_bubbles);
    EmptyKeepingStorage(m_bubbleIndices);
    EmptyKeepingStorage(m_edges);
}

bool StringPullResult::Resize(u32 count) {
    // The first failure stops the chain, leaving the earlier arrays already resized.
    return m_bubbles.Resize(count) && m_bubbleIndices.Resize(count) &&
           m_edges.Resize(count < 2 ? 0 : count - 1);
}

// No edge is made across the joint: 3 bubbles with 2 edges plus 2 with 1 give 5 bubbles and 3
// edges until ComputeEdges rebuilds all 4.
bool StringPullResult::Append(const StringPullResult &other) {
    return m_bubbles.Append(other.m_bubbles.GetData(), other.m_bubbles.GetSize()) &&
           m_bubbleIndices.Append(other.m_bubbleIndices.GetData(), other.m_bubbleIndices.GetSize()) &&
           m_edges.Append(other.m_edges.GetData(), other.m_edges.GetSize());
}

bool StringPullResult::ComputeEdges() {
    const u32 count = u32(m_bubbles.GetSize());
    EmptyKeepingStorage(m_edges);
    if (count < 2) return true;
    if (!m_edges.Resize(count - 1)) return false;
    for (u32 k = 0; k + 1 < count; ++k) {
        TangentEdge &e = m_edges[k];
        if (!Bubble::ComputeTangentPoints(m_bubbles[k], m_bubbles[k + 1], e.m_start, e.m_end, e.m_direction))
            return false;
    }
    return true;
}

} // namespace Ostra
