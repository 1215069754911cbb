#pragma once

#include "wendralruntime/channel/stringpulledbubblelist.h"

namespace Ostra {

// Working storage of the pull between two pivots: a circular list of the bubbles kept so far
// (node 0 is the sentinel) and a stack of string segments still to refine.
struct StringPullNode {
    u32 m_prev = 0;
    u32 m_next = 0;
    u32 m_bubbleIdx = 0;
    u32 m_candidatePos = ~0u; // none for the first pivot
};

struct StringPullWorkItem {
    static constexpr u32 NoNode = ~0u;
    enum Side : u32 { Before = 0, After = 1 };

    u32 m_node = NoNode; // insertion relative to this node; none: at the end of the list
    u32 m_firstIdx = 0;
    u32 m_secondIdx = 0;
    u32 m_begin = 0;
    u32 m_end = 0;
    u32 m_side = After;
};

// Appends pivot A and, in path order, the candidate bubbles that the string from A to B wraps
// around (B itself is not appended). The candidate list is reordered in place. False, with the
// result untouched, when a tangent cannot be computed or an index lies outside the bubble array.
bool PullStringBetweenPivots(const Array<Bubble> &bubbles, Array<u32> &candidates, u32 pivotA, u32 pivotB,
                             StringPulledBubbleList &result);

// The pull's working storage, kept by a caller that pulls many times so that it allocates once.
struct StringPullWork {
    Array<StringPullNode> m_nodes;
    Array<StringPullWorkItem> m_stack;
};
bool PullStringBetweenPivots(const Array<Bubble> &bubbles, Array<u32> &candidates, u32 pivotA, u32 pivotB,
                             StringPulledBubbleList &result, StringPullWork &work);

// Pops one segment, inserts the candidate reaching deepest across its tangent and pushes the two
// halves. False when the tangent cannot be computed.
bool RefineStringSegment(const Array<Bubble> &bubbles, Array<u32> &candidates,
                         Array<StringPullWorkItem> &stack, Array<StringPullNode> &nodes, u32 sentinel);

// Sorts candidates [begin, end) by dot(centre - origin, direction), the bubble lastIdx placed last.
void SortCandidatesByProjection(const Array<Bubble> &bubbles, Array<u32> &candidates, u32 begin, u32 end,
                                const Vec2f &origin, const Vec2f &direction, u32 lastIdx);

} // namespace Ostra
