#pragma once

#include "wendralruntime/channel/stringpulledbubblelist.h"

namespace Ostra {

// The straight piece of a pulled string from one bubble to the next.
struct TangentEdge {
    Vec3f m_start;
    Vec3f m_end;
    Vec2f m_direction;
};

// The bubbles a pulled string wraps, in order, and the tangent edges between them (edge k from
// bubble k to bubble k + 1).
struct StringPullResult : StringPulledBubbleList {
    Array<TangentEdge> m_edges;

    // Empties the arrays, keeping their storage for the next string.
    void Clear();
    void Release() {
        m_bubbles.ClearAndRelease();
        m_bubbleIndices.ClearAndRelease();
        m_edges.ClearAndRelease();
    }
    bool Reserve(u32 count) { return m_bubbles.Reserve(count) && m_bubbleIndices.Reserve(count); }
    bool Resize(u32 count);
    bool Append(const StringPullResult &other);
    bool PushBubble(const Bubble &bubble, u32 index) { return PushBack(bubble, index); }
    // False when one tangent cannot be computed; fewer than two bubbles give no edge.
    bool ComputeEdges();
};

// Empties an array without giving its storage back.
template <typename T> void EmptyKeepingStorage(Array<T> &a) {
    while (!a.IsEmpty())
        a.PopBack();
}

} // namespace Ostra
