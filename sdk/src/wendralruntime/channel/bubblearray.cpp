#include "wendralruntime/channel/bubblearray.h"

#include <cmath>

namespace Ostra {

namespace {

// Crossings nearer than this to the ray's origin belong to the origin's own corner.
constexpr float MinDistance = 1e-5f;

enum Chain : u32 { Chain_Left = 0, Chain_Right = 1, Chain_None = 2 };

u32 ChainOf(const Bubble &b) {
    if (b.m_type != IntermediaryBubble) return Chain_None;
    return b.m_rotationDirection == CounterClockwise ? Chain_Left
           : b.m_rotationDirection == Clockwise      ? Chain_Right
                                                     : Chain_None;
}

} // namespace

BubbleLocation BubbleArray::LocateDirection(u32 i, const Vec2f &direction) const {
    BubbleLocation out;
    const u32 count = GetCount();
    Vec2f d;
    if (i >= count || count < 2 || direction.GetNormalized(d) == 0.0f) return out;
    const Bubble &origin = m_bubbles[i];
    const u32 own = ChainOf(origin);
    if (origin.m_type == IntermediaryBubble && own == Chain_None) return out;
    const Vec2f o = origin.GetCenter2d();

    float best = 0.0f;
    u32 bestChain = Chain_None, bestFirst = 0, bestLast = 0;
    const auto test = [&](u32 a, u32 b, u32 chain) {
        if (a == i || b == i) return;
        const Vec2f pa = m_bubbles[a].GetCenter2d(), pb = m_bubbles[b].GetCenter2d();
        const Vec2f e{pb.x - pa.x, pb.y - pa.y}, w{pa.x - o.x, pa.y - o.y};
        const float denom = Bubble::Cross(d, e);
        if (denom == 0.0f) return;
        const float t = Bubble::Cross(w, e) / denom, u = Bubble::Cross(w, d) / denom;
        if (t <= MinDistance || u < 0.0f || u > 1.0f) return;
        if (bestChain != Chain_None && t >= best) return;
        best = t;
        bestChain = chain;
        bestFirst = a;
        bestLast = b;
    };
    u32 last[2] = {0, 0};
    for (u32 k = 0; k < count; ++k) {
        const u32 chain = ChainOf(m_bubbles[k]);
        if (chain == Chain_None) continue;
        test(last[chain], k, chain);
        last[chain] = k;
    }
    test(last[Chain_Left], count - 1, Chain_Left);
    test(last[Chain_Right], count - 1, Chain_Right);

    if (bestChain == Chain_None) {
        out.m_kind = BubbleLocation::Outside;
        return out;
    }
    out.m_first = bestFirst;
    out.m_last = bestLast;
    out.m_distance = best;
    if (bestChain == own)
        out.m_kind = BubbleLocation::SameSide;
    else if (bestFirst == 0)
        out.m_kind = BubbleLocation::Start;
    else if (bestLast == count - 1)
        out.m_kind = BubbleLocation::End;
    else
        out.m_kind = BubbleLocation::Range;
    return out;
}

bool BubbleArray::AddLocatedCandidates(u32 i, const Vec2f &d, u32 rotation, Array<u32> &candidates) const {
    const BubbleLocation at = LocateDirection(i, d);
    if (at.m_kind < BubbleLocation::Range) return false;
    for (u32 k = at.m_first; k <= at.m_last; ++k)
        if (k != i && m_bubbles[k].m_type == IntermediaryBubble &&
            m_bubbles[k].m_rotationDirection == rotation)
            candidates.PushBack(k);
    return true;
}

bool BubbleArray::IsTangentPointInside(u32 i, const Vec2f &p) const {
    if (i >= GetCount()) return false;
    const Vec2f c = m_bubbles[i].GetCenter2d();
    const Vec2f d{p.x - c.x, p.y - c.y};
    if (d.x == 0.0f && d.y == 0.0f) return true;
    const BubbleLocation at = LocateDirection(i, d);
    if (at.m_kind < BubbleLocation::Range) return false;
    return std::sqrt(d.x * d.x + d.y * d.y) <= at.m_distance;
}

} // namespace Ostra
