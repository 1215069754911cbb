/*
 * Turns a diagonal strip into bubbles, trims them, and finds where a ray from one bubble leaves
 * the corridor. The corridor is bounded by two chains of centres, left for counter-clockwise and
 * right for clockwise bubbles, both running from the first bubble to the last. BuildLocator stores
 * the chains' segments under two levels of boxes, which let LocateDirection skip segments; the
 * candidate search and the inside test build on its answer. The boxes depend on centres and count,
 * not on radii, so separating bubbles keeps them valid, while dropping or moving bubbles calls for
 * a rebuild.
 */
#include "wendralruntime/channel/bubblearray.h"

#include "wendralruntime/channel/diagonalstrip.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace Ostra {

namespace {

// Crossings nearer than this to the ray's origin belong to the origin's own corner.
constexpr float MinDistance = 1e-5f;

// Left and right double as indices into the two-element last arrays, so a bubble must be tested
// for Chain_None before its chain is used there.
enum Chain : u32 { Chain_Left = 0, Chain_Right = 1, Chain_None = 2 };

// Start and end bubbles belong to no chain, even when they carry a rotation.
u32 ChainOf(const Bubble &b) {
    if (b.m_type != IntermediaryBubble) return Chain_None;
    return b.m_rotationDirection == CounterClockwise ? Chain_Left
           : b.m_rotationDirection == Clockwise      ? Chain_Right
                                                     : Chain_None;
}

} // namespace

// With six bubbles, 2 on the left and 3 on the right, the left chain gets the segments 0-2 and
// 2-5, the right one 0-3 and 3-5. Bubbles 1 and 4 are start and end bubbles and are skipped.
void BubbleArray::BuildLocator() {
    const u32 count = GetCount();
    m_blocks.Clear();
    m_segments.Clear();
    // Lets LocateDirection see that the array has changed length since. It compares counts only,
    // so centres moved at the same count need a new call here.
    m_blockedCount = count;
    // Both chains start at bubble 0. The indices outlive each block because a segment may start
    // several blocks before the one it arrives in.
    u32 last[2] = {0, 0};
    for (u32 first = 0; first < count; first += BlockSize) {
        Block block;
        block.m_firstSegment = u32(m_segments.GetSize());
        block.m_min = block.m_max = m_bubbles[first].GetCenter2d();
        const auto add = [&](u32 a, u32 b, u32 chain) {
            const Vec2f pa = m_bubbles[a].GetCenter2d(), pb = m_bubbles[b].GetCenter2d();
            // Both ends widen the box, even when the start lies in an earlier block; otherwise the
            // search could pass over a segment that crosses the ray.
            for (const Vec2f &p : {pa, pb}) {
                block.m_min = {p.x < block.m_min.x ? p.x : block.m_min.x,
                               p.y < block.m_min.y ? p.y : block.m_min.y};
                block.m_max = {p.x > block.m_max.x ? p.x : block.m_max.x,
                               p.y > block.m_max.y ? p.y : block.m_max.y};
            }
            Segment segment;
            segment.m_start = pa;
            segment.m_vector = {pb.x - pa.x, pb.y - pa.y};
            segment.m_a = a;
            segment.m_b = b;
            segment.m_chain = chain;
            m_segments.PushBack(segment);
        };
        const u32 end = first + BlockSize < count ? first + BlockSize : count;
        for (u32 k = first; k < end; ++k) {
            const u32 chain = ChainOf(m_bubbles[k]);
            if (chain == Chain_None) continue;
            add(last[chain], k, chain); // the segment arriving at k
            last[chain] = k;
        }
        // The closing segments belong to the last block's box and range. A chain without bubbles
        // becomes one straight segment from bubble 0 to the last.
        if (end == count) {
            add(last[Chain_Left], count - 1, Chain_Left);
            add(last[Chain_Right], count - 1, Chain_Right);
        }
        block.m_endSegment = u32(m_segments.GetSize());
        m_blocks.PushBack(block);
    }
    m_groups.Clear();
    for (u32 k = 0; k < m_blocks.GetSize(); ++k) {
        const Block &b = m_blocks[k];
        // A group starts as a copy of its first block, then grows to the union of up to GroupSize
        // boxes. Its copied segment range is not used.
        if (k % GroupSize == 0) {
            m_groups.PushBack(b);
            continue;
        }
        Block &g = m_groups[m_groups.GetSize() - 1];
        g.m_min = {b.m_min.x < g.m_min.x ? b.m_min.x : g.m_min.x,
                   b.m_min.y < g.m_min.y ? b.m_min.y : g.m_min.y};
        g.m_max = {b.m_max.x > g.m_max.x ? b.m_max.x : g.m_max.x,
                   b.m_max.y > g.m_max.y ? b.m_max.y : g.m_max.y};
    }
}

// Casts a ray from the centre of bubble i and reports the nearest chain segment it crosses. An
// index out of range, fewer than two bubbles, a zero direction or an intermediary bubble that
// turns neither way gives the default location.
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
    const auto testSegment = [&](const Vec2f &pa, const Vec2f &e, u32 a, u32 b, u32 chain) {
        // Segments joined to the origin bubble meet the ray at its very start, which is no exit.
        if (a == i || b == i) return;
        const Vec2f w{pa.x - o.x, pa.y - o.y};
        // Solves o + t * d = pa + s * e, with t = tn / denom and s = un / denom. For o (0, 0), d
        // (1, 0), pa (2, -1) and e (0, 2) the three values are 2, 4 and 1: the ray crosses at t =
        // 2, half way along the segment. A denom of 0 means parallel lines.
        float denom = Bubble::Cross(d, e), tn = Bubble::Cross(w, e), un = Bubble::Cross(w, d);
        if (denom == 0.0f) return;
        if (denom < 0.0f) {
            denom = -denom;
            tn = -tn;
            un = -un;
        }
        // Rejected before dividing: most segments are.
        if (un < 0.0f || un > denom || tn <= MinDistance * denom) return;
        if (bestChain != Chain_None && tn >= best * denom) return;
        const float t = tn / denom;
        // Checked again on the quotient, whose rounding may differ from that of the products. At
        // equal distance the segment found first stays.
        if (t <= MinDistance || (bestChain != Chain_None && t >= best)) return;
        best = t;
        bestChain = chain;
        bestFirst = a;
        bestLast = b;
    };
    const auto test = [&](u32 a, u32 b, u32 chain) {
        const Vec2f pa = m_bubbles[a].GetCenter2d(), pb = m_bubbles[b].GetCenter2d();
        testSegment(pa, Vec2f{pb.x - pa.x, pb.y - pa.y}, a, b, chain);
    };
    // The segments arriving at the bubbles of [first, end), chain ends included at the array's end.
    const auto testRange = [&](u32 first, u32 end, u32 lastLeft, u32 lastRight) {
        u32 last[2] = {lastLeft, lastRight};
        for (u32 k = first; k < end; ++k) {
            const u32 chain = ChainOf(m_bubbles[k]);
            if (chain == Chain_None) continue;
            test(last[chain], k, chain);
            last[chain] = k;
        }
        if (end == count) {
            test(last[Chain_Left], count - 1, Chain_Left);
            test(last[Chain_Right], count - 1, Chain_Right);
        }
    };
    // Boxes built for another count could hold wrong indices, so the whole array is walked
    // instead.
    if (m_blockedCount != count || m_blocks.IsEmpty()) {
        testRange(0, count, 0, 0);
    } else {
        // Groups, then their blocks, nearest in index first: the crossing usually lies close to
        // the bubble, and boxes farther along the ray than the best crossing are passed over.
        // Multiplied by the inverse direction rather than divided, the slabs' bounds may round the
        // other way: the box is kept within a little slack, so that it is never passed over where
        // the division kept it (a box only prunes; its segments decide).
        const float inverse[2] = {d.x != 0.0f ? 1.0f / d.x : 0.0f, d.y != 0.0f ? 1.0f / d.y : 0.0f};
        const auto meets = [&](const Vec2f &lo, const Vec2f &hi) {
            float tMin = 0.0f, tMax = bestChain == Chain_None ? 3.4e38f : best;
            // Even the starting bound of 3.4e38 stays finite when widened, as the largest float is
            // about 3.403e38.
            tMax = tMax * 1.0001f + 1e-6f;
            for (int axis = 0; axis < 2; ++axis) {
                const float oa = axis == 0 ? o.x : o.y, da = axis == 0 ? d.x : d.y;
                const float l = axis == 0 ? lo.x : lo.y, h = axis == 0 ? hi.x : hi.y;
                // A ray parallel to the slab never enters or leaves it, so only the origin's
                // position counts. This also keeps the placeholder inverse of 0 out of the
                // division below.
                if (da == 0.0f) {
                    if (oa < l || oa > h) return false;
                    continue;
                }
                float t0 = (l - oa) * inverse[axis], t1 = (h - oa) * inverse[axis];
                if (t0 > t1) {
                    const float t = t0;
                    t0 = t1;
                    t1 = t;
                }
                tMin = t0 > tMin ? t0 : tMin;
                tMax = t1 * 1.0001f + 1e-6f < tMax ? t1 * 1.0001f + 1e-6f : tMax;
                if (tMin > tMax) return false;
            }
            return true;
        };
        const u32 blockCount = u32(m_blocks.GetSize()), groupCount = u32(m_groups.GetSize());
        const u32 home = i / (BlockSize * GroupSize);
        // Visits home, home - 1, home + 1, home - 2 and so on. Twice the group count reaches every
        // group from any home; numbers off either end are skipped.
        for (u32 step = 0; step < 2 * groupCount; ++step) {
            const i32 g = step % 2 == 0 ? i32(home) + i32(step / 2) : i32(home) - i32(step / 2 + 1);
            if (g < 0 || g >= i32(groupCount) || !meets(m_groups[u32(g)].m_min, m_groups[u32(g)].m_max))
                continue;
            const u32 firstBlock = u32(g) * GroupSize;
            const u32 endBlock = firstBlock + GroupSize < blockCount ? firstBlock + GroupSize : blockCount;
            for (u32 k = firstBlock; k < endBlock; ++k) {
                const Block &block = m_blocks[k];
                if (!meets(block.m_min, block.m_max)) continue;
                for (u32 j = block.m_firstSegment; j < block.m_endSegment; ++j) {
                    const Segment &seg = m_segments[j];
                    testSegment(seg.m_start, seg.m_vector, seg.m_a, seg.m_b, seg.m_chain);
                }
            }
        }
    }

    if (bestChain == Chain_None) {
        out.m_kind = BubbleLocation::Outside;
        return out;
    }
    out.m_first = bestFirst;
    out.m_last = bestLast;
    out.m_distance = best;
    // The order of the tests matters: a hit on the bubble's own chain is SameSide even on its
    // first or last segment, and a segment from bubble 0 straight to the last counts as Start. A
    // start or end bubble has no chain, so it never gets SameSide.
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

// Appends without clearing candidates. The indices span both ends of the crossed segment and the
// other chain's bubbles between them, so rotation picks the side collected. The early return
// relies on the order of the kind values.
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
    // Comparable because LocateDirection normalises the direction; a point exactly on the crossing
    // is inside.
    return std::sqrt(d.x * d.x + d.y * d.y) <= at.m_distance;
}

u32 BubbleArray::SeparateBubbles() {
    // A tangent from a to b exists while the centres lie further apart than the difference of the
    // signed radii; kept at 0.98 of the distance, as the strip keeps its radii below half of it.
    constexpr float Share = 0.98f;
    constexpr u32 MaxPasses = 8; // same-way shrinks can ripple; each pass only lowers radii
    const u32 n = GetCount();
    u32 shrunk = 0;
    for (u32 pass = 0; pass < MaxPasses; ++pass) {
        u32 changed = 0;
        for (u32 i = 0; i < n; ++i)
            for (u32 j = i + 1; j < n; ++j) {
                Bubble &a = m_bubbles[i], &b = m_bubbles[j];
                const float reach = a.m_radius + b.m_radius;
                if (reach == 0.0f) continue;
                const float dx = b.m_center.x - a.m_center.x, dy = b.m_center.y - a.m_center.y;
                const float square = dx * dx + dy * dy;
                // Signed radii differ by at most the sum of the radii, so centres further apart
                // than that have a tangent whatever the rotations, and the square root is spared.
                if (square > reach * reach) continue;
                const float limit = Share * std::sqrt(square);
                const float sa = a.GetSignedRadius(), sb = b.GetSignedRadius();
                if (std::fabs(sa - sb) <= limit) continue;
                if (sa * sb <= 0.0f) {
                    // Opposite ways, or a point: both keep their share of the gap.
                    const float scale = limit / reach;
                    // Radii 1 and 1 at distance 1 give limit 0.98, reach 2 and scale 0.49, so both
                    // become 0.49. Coincident centres bring both to 0.
                    a.m_radius *= scale;
                    b.m_radius *= scale;
                } else {
                    Bubble &larger = a.m_radius > b.m_radius ? a : b;
                    const float smaller = a.m_radius > b.m_radius ? b.m_radius : a.m_radius;
                    // Radii 3 and 1 at distance 1 differ by 2, so the larger becomes 1 + 0.98 =
                    // 1.98. Lowering the smaller one would only widen the difference.
                    larger.m_radius = smaller + limit;
                }
                ++changed;
            }
        // Adds up corrected pairs, not bubbles: a pair corrected in two passes counts twice.
        shrunk += changed;
        if (!changed) break;
    }
    return shrunk;
}

u32 BubbleArray::DropCoveredBubbles() {
    constexpr float Slack = 0.005f; // metres a dropped disk may stick out of its neighbours' hull
    const u32 n = GetCount();
    // Looks ahead while the loop below compacts the same array. Writes never go beyond k, so the
    // entries after k are still the original ones.
    const auto nextOfItsWay = [this, n](u32 from, u32 rotation) {
        for (u32 k = from + 1; k < n; ++k)
            if (m_bubbles[k].m_type == IntermediaryBubble && m_bubbles[k].m_rotationDirection == rotation)
                return k;
        return n;
    };
    // Each way's bubble before the one looked at (its place among the kept ones), n when none or
    // when that one was dropped: a bubble goes only while both its neighbours stay, so that the
    // hull that covered it is still there.
    u32 before[2] = {n, n};
    u32 kept = 0;
    for (u32 k = 0; k < n; ++k) {
        const Bubble b = m_bubbles[k];
        const u32 way = b.m_rotationDirection == CounterClockwise ? 0u : 1u;
        const bool turning = b.m_rotationDirection == CounterClockwise || b.m_rotationDirection == Clockwise;
        bool covered = false;
        if (b.m_type == IntermediaryBubble && turning && before[way] < n) {
            const u32 after = nextOfItsWay(k, b.m_rotationDirection);
            if (after < n) {
                const Bubble &p = m_bubbles[before[way]], &q = m_bubbles[after];
                const float ex = q.m_center.x - p.m_center.x, ey = q.m_center.y - p.m_center.y;
                const float wx = b.m_center.x - p.m_center.x, wy = b.m_center.y - p.m_center.y;
                const float e2 = ex * ex + ey * ey;
                // Neighbours at x 0 and 10 with radii 1 and 2 give a bubble at (5, 0.5) a t of 0.5
                // and a reach of 1.5. With radius 0.9 it needs 0.5 + 0.9 = 1.4, so it is covered.
                // Neighbours on the same spot use t = 0.
                const float t = e2 > 0.0f ? std::clamp((wx * ex + wy * ey) / e2, 0.0f, 1.0f) : 0.0f;
                const float dx = wx - t * ex, dy = wy - t * ey;
                const float reach = p.m_radius + t * (q.m_radius - p.m_radius);
                // Only on one floor: the hull is taken flat.
                const bool flat = std::fabs(p.m_center.z - b.m_center.z) < 0.1f &&
                                  std::fabs(q.m_center.z - b.m_center.z) < 0.1f;
                covered = flat && std::sqrt(dx * dx + dy * dy) + b.m_radius <= reach + Slack;
            }
        }
        if (b.m_type == IntermediaryBubble && turning) before[way] = covered ? n : kept;
        if (!covered) m_bubbles[kept++] = b;
    }
    const u32 dropped = n - kept;
    if (dropped) m_bubbles.Resize(kept);
    return dropped;
}

bool BubbleArray::InitFromDiagonalStrip(const DiagonalStrip &strip) {
    m_bubbles.Clear();
    const u32 count = strip.GetCount();
    // A strip too short for two start and two end bubbles leaves the array empty and still counts
    // as success; only a failed resize returns false.
    if (count < 4) return true;
    if (!m_bubbles.Resize(count)) return false;
    for (u32 i = 0; i < count; ++i) {
        Bubble &b = m_bubbles[i];
        b.m_center = strip[i].m_position;
        b.m_radius = strip[i].m_radius;
        b.m_rotationDirection = strip[i].m_type == DiagonalStripCorner::Type_Left ? CounterClockwise
                                : strip[i].m_type == DiagonalStripCorner::Type_Right
                                    ? Clockwise
                                    : UndefinedRotationDirection;
        // With six corners, 0 and 1 become start, 2 and 3 intermediary, 4 and 5 end bubbles.
        b.m_type = i < 2 ? StartBubble : i + 2 >= count ? EndBubble : IntermediaryBubble;
    }
    return true;
}

} // namespace Ostra
