/*
 * Finds the bubbles a taut string between two pivots wraps around, by splitting the string at the
 * deepest obstacle and repeating on both halves. PullStringBetweenPivots checks the indices, seeds
 * a circular node list with pivot A and stacks one segment over the whole candidate range.
 * RefineStringSegment then pops a segment, sorts just the slice of candidates it owns, links at
 * most one new node and stacks up to two smaller segments. Slices of stacked segments never
 * overlap, so sorting one in place leaves the others valid. Once the stack is empty, the list read
 * from the sentinel is in path order.
 */
#include "wendralruntime/channel/localstringpull.h"

#include <cmath>

namespace Ostra {

namespace {

constexpr u32 Sentinel = 0;

// Orders bubble indices by their projection, with one index forced last.
struct ProjectionOrder {
    const Array<Bubble> &bubbles;
    Vec2f origin;
    Vec2f direction;
    u32 lastIdx;

    // The direction need not have unit length: a positive scale leaves the order of the keys
    // unchanged.
    float Key(u32 idx) const {
        const Vec3f &c = bubbles[idx].m_center;
        return Bubble::Dot({c.x - origin.x, c.y - origin.y}, direction);
    }
    bool operator()(u32 a, u32 b) const {
        // Testing a first makes lastIdx compared with itself false, which a strict order needs.
        if (a == lastIdx) return false;
        if (b == lastIdx) return true;
        return Key(a) < Key(b);
    }
};

// An index with its projection computed once: the same order, without projecting at every compare.
struct KeyedIdx {
    u32 idx;
    float key;
};
struct KeyedOrder {
    u32 lastIdx;
    bool operator()(const KeyedIdx &a, const KeyedIdx &b) const {
        if (a.idx == lastIdx) return false;
        if (b.idx == lastIdx) return true;
        return a.key < b.key;
    }
};

template <typename T> void Swap(T &a, T &b) {
    const T t = a;
    a = b;
    b = t;
}

template <typename T, typename Less> void InsertionSort(T *c, u32 lo, u32 hi, const Less &less) {
    for (u32 i = lo + 1; i < hi; ++i)
        for (u32 j = i; j > lo && less(c[j], c[j - 1]); --j)
            Swap(c[j], c[j - 1]);
}

// Hoare partition around the median of three; the end elements act as sentinels, so the scans
// stay in the range even when keys do not compare consistently (NaN).
template <typename T, typename Less> u32 Partition(T *c, u32 lo, u32 hi, const Less &less) {
    // Needs at least three elements, since the pivot is parked at last - 1, next to the end
    // sentinel. For lo = 0 and hi = 10, mid is 5 and last is 9, and the scans move inward from 0
    // and 8.
    const u32 mid = lo + (hi - lo) / 2, last = hi - 1;
    if (less(c[mid], c[lo])) Swap(c[mid], c[lo]);
    if (less(c[last], c[mid])) Swap(c[last], c[mid]);
    if (less(c[mid], c[lo])) Swap(c[mid], c[lo]);
    Swap(c[mid], c[last - 1]);
    const T pivot = c[last - 1];
    u32 i = lo, j = last - 1;
    for (;;) {
        while (less(c[++i], pivot)) {
        }
        while (less(pivot, c[--j])) {
        }
        if (i >= j) break;
        Swap(c[i], c[j]);
    }
    // c[i] is not less than the pivot, so it may move to the right part. The pivot is now in its
    // final place and belongs to neither part.
    Swap(c[i], c[last - 1]);
    return i;
}

// Sorts [begin, end) unless it is in order already.
template <typename T, typename Less> void SortRange(T *c, u32 begin, u32 end, const Less &less) {
    // Candidates mostly come in path order, which often is already the order wanted.
    u32 firstUnordered = begin + 1;
    while (firstUnordered < end && !less(c[firstUnordered], c[firstUnordered - 1]))
        ++firstUnordered;
    if (firstUnordered >= end) return;
    struct Range {
        u32 lo, hi;
    };
    // The smaller part is sorted first, so the deferred ranges never exceed log2 of the count.
    Range pending[40];
    // Work goes on with the smaller part, at most half the elements, so a u32 count halves at most
    // 32 times and 40 slots suffice.
    u32 pendingCount = 0;
    Range r{begin, end};
    for (;;) {
        while (r.hi - r.lo >= 10) {
            const u32 p = Partition(c, r.lo, r.hi, less);
            Range left{r.lo, p}, right{p + 1, r.hi};
            if (left.hi - left.lo > right.hi - right.lo) {
                const Range t = left;
                left = right;
                right = t;
            }
            pending[pendingCount++] = right;
            r = left;
        }
        InsertionSort(c, r.lo, r.hi, less);
        if (pendingCount == 0) return;
        r = pending[--pendingCount];
    }
}

void LinkNode(Array<StringPullNode> &nodes, u32 node, u32 prev) {
    // Read before prev's link is overwritten. Inserting after the last node finds the sentinel
    // here, so appending needs no special case.
    const u32 next = nodes[prev].m_next;
    nodes[node].m_prev = prev;
    nodes[node].m_next = next;
    nodes[prev].m_next = node;
    nodes[next].m_prev = node;
}

} // namespace

void SortCandidatesByProjection(const Array<Bubble> &bubbles, Array<u32> &candidates, u32 begin, u32 end,
                                const Vec2f &origin, const Vec2f &direction, u32 lastIdx) {
    // An empty range, or one reaching past the array, is left as it is without a report.
    if (end > candidates.GetSize() || begin >= end) return;
    const ProjectionOrder less{bubbles, origin, direction, lastIdx};
    u32 *c = candidates.GetData();
    // Short ranges, the usual ones, sort a copy keyed once.
    constexpr u32 KeyedCapacity = 64;
    if (end - begin > KeyedCapacity) {
        SortRange(c, begin, end, less);
        return;
    }
    KeyedIdx keyed[KeyedCapacity];
    const u32 n = end - begin;
    for (u32 k = 0; k < n; ++k) {
        const u32 idx = c[begin + k];
        // The 0 is a filler: KeyedOrder tests for lastIdx before it reads any key.
        keyed[k] = {idx, idx == lastIdx ? 0.0f : less.Key(idx)};
    }
    SortRange(keyed, 0, n, KeyedOrder{lastIdx});
    for (u32 k = 0; k < n; ++k)
        c[begin + k] = keyed[k].idx;
}

bool RefineStringSegment(const Array<Bubble> &bubbles, Array<u32> &candidates,
                         Array<StringPullWorkItem> &stack, Array<StringPullNode> &nodes, u32 sentinel) {
    if (stack.IsEmpty()) return true;
    // Copied, because the slot is popped at once and the pushes below may reuse it.
    const StringPullWorkItem item = stack.Back();
    stack.PopBack();
    const Bubble &first = bubbles[item.m_firstIdx];
    Vec3f p, q;
    Vec2f tangent;
    if (!Bubble::ComputeTangentPoints(first, bubbles[item.m_secondIdx], p, q, tangent)) return false;
    const Vec2f d{q.x - p.x, q.y - p.y};
    const float squaredLength = Bubble::Dot(d, d);
    // A tangent of no length gives no direction to measure depth against, so the segment ends with
    // nothing inserted.
    if (squaredLength == 0.0f) return true;

    // The order along the tangent lets the loop below stop early and makes a split by position a
    // split along the string.
    SortCandidatesByProjection(bubbles, candidates, item.m_begin, item.m_end, {p.x, p.y}, d,
                               item.m_secondIdx);
    const float length = std::sqrt(squaredLength);
    const Vec2f u{d.x / length, d.y / length};
    // Starting at zero with a strict compare, a bubble that just touches the tangent is not
    // inserted, and of equally deep ones the first along the string wins.
    float best = 0.0f;
    u32 bestPos = ~0u;
    for (u32 k = item.m_begin; k < item.m_end; ++k) {
        const u32 idx = candidates[k];
        if (idx == item.m_firstIdx || idx == item.m_secondIdx) continue;
        const Bubble &b = bubbles[idx];
        // Bubbles already passed on the first bubble's side cannot pull the string back.
        if (idx < item.m_firstIdx && b.m_rotationDirection == first.m_rotationDirection) continue;
        const Vec2f toCenter{b.m_center.x - p.x, b.m_center.y - p.y};
        const float projection = Bubble::Dot(toCenter, d);
        const float qx = b.m_center.x - q.x, qy = b.m_center.y - q.y;
        // Unless its disk reaches q, a bubble's centre must project strictly between the tangent
        // points. Past q the loop can stop, as later candidates project no less far.
        if (qx * qx + qy * qy > b.m_radius * b.m_radius) {
            if (projection <= 0.0f) continue;
            if (projection >= squaredLength) break;
        }
        // The centre's signed offset from the tangent, a true length because u is normalised. With
        // a radius of 3 and s = -1, a clockwise bubble reaches 2 across the string and a
        // counter-clockwise one 4.
        const float s = Bubble::Cross(u, toCenter);
        const float penetration = b.m_rotationDirection == Clockwise ? b.m_radius + s : b.m_radius - s;
        if (penetration > best) {
            best = penetration;
            bestPos = k;
        }
    }
    if (!(best > 0.0f)) return true;

    const u32 middleIdx = candidates[bestPos];
    const u32 node = u32(nodes.GetSize());
    StringPullNode added;
    added.m_bubbleIdx = middleIdx;
    added.m_candidatePos = bestPos;
    if (!nodes.PushBack(added)) return false;
    // The first segment has no node to refer to and inserts before the sentinel, at the end of the
    // list. Later ones insert right beside their own node, so the list order does not depend on
    // the order of the stack.
    if (item.m_node == StringPullWorkItem::NoNode)
        LinkNode(nodes, node, nodes[sentinel].m_prev);
    else
        LinkNode(nodes, node,
                 item.m_side == StringPullWorkItem::After ? item.m_node : nodes[item.m_node].m_prev);

    // The chosen position belongs to neither half: [0, 5) split at 2 leaves [0, 2) and [3, 5).
    // Each split uses up one candidate, so the refinement ends.
    if (bestPos > item.m_begin && !stack.PushBack({node, item.m_firstIdx, middleIdx, item.m_begin, bestPos,
                                                   StringPullWorkItem::Before}))
        return false;
    if (bestPos + 1 < item.m_end && !stack.PushBack({node, middleIdx, item.m_secondIdx, bestPos + 1,
                                                     item.m_end, StringPullWorkItem::After}))
        return false;
    return true;
}

bool PullStringBetweenPivots(const Array<Bubble> &bubbles, Array<u32> &candidates, u32 pivotA, u32 pivotB,
                             StringPulledBubbleList &result) {
    StringPullWork work;
    return PullStringBetweenPivots(bubbles, candidates, pivotA, pivotB, result, work);
}

bool PullStringBetweenPivots(const Array<Bubble> &bubbles, Array<u32> &candidates, u32 pivotA, u32 pivotB,
                             StringPulledBubbleList &result, StringPullWork &work) {
    const uptr bubbleCount = bubbles.GetSize();
    // The size limit keeps the highest node index, the candidate count plus one, below NoNode.
    if (pivotA >= bubbleCount || pivotB >= bubbleCount || candidates.GetSize() >= ~u32(0) - 2) return false;
    // RefineStringSegment does no index check of its own, so the candidates are verified
    // beforehand.
    for (u32 idx : candidates)
        if (idx >= bubbleCount) return false;
    const u32 count = u32(candidates.GetSize());

    Array<StringPullNode> &nodes = work.m_nodes;
    Array<StringPullWorkItem> &stack = work.m_stack;
    // A pull that failed midway leaves segments and nodes behind in reused storage.
    while (!stack.IsEmpty())
        stack.PopBack();
    while (nodes.GetSize() > 2)
        nodes.PopBack();
    // Room for one node per candidate at most, plus the sentinel and pivot A.
    if (!nodes.Reserve(count + 2) || !nodes.Resize(2)) return false;
    nodes[Sentinel] = {1, 1, ~0u, ~0u};
    nodes[1] = {Sentinel, Sentinel, pivotA, ~0u};
    if (!stack.PushBack({StringPullWorkItem::NoNode, pivotA, pivotB, 0, count, StringPullWorkItem::After}))
        return false;
    while (!stack.IsEmpty())
        if (!RefineStringSegment(bubbles, candidates, stack, nodes, Sentinel)) return false;

    // The result is written only now, so a failed refinement appends nothing.
    for (u32 k = nodes[Sentinel].m_next; k != Sentinel; k = nodes[k].m_next)
        if (!result.PushBack(bubbles[nodes[k].m_bubbleIdx], nodes[k].m_bubbleIdx)) return false;
    return true;
}

} // namespace Ostra
