/*
 * Finds which border segment of a bubble chain a ray from a bubble's centre meets first, from the
 * signs of cross products instead of computed crossings. CastRayInBubbleChain rejects bad origins
 * and rays that leave the corridor, picks a bubble on the other border, and hands over to a
 * forward walk, a backward walk or the case of a ray straight through that bubble. The walks
 * advance a left and a right index until a border changes side of the ray, and ChainBorders writes
 * the outcome into the caller's query. The last two functions turn that result into a visibility
 * test and a list of grazed bubbles.
 */
#include "wendralruntime/channel/bubblechainraycast.h"

#include "wendralruntime/navmesh/intersections/intersections.h"
#include "wendralruntime/visualsystem/displaylistscope.h"

namespace Ostra {

namespace {

// Marks "no such bubble", the same value the query's indices start with. Set turns it into a
// failure, so callers may pass on the result of Next or Prev unchecked.
constexpr u32 None = ~0u;

// The chain as two borders. Border searches stop at the ends of the array, so a chain that lacks
// its start or end bubbles ends a walk with Error instead of reading past it.
class ChainBorders {
public:
    // Keeps references to the array and the query, so both must outlive this object; the direction
    // is copied.
    ChainBorders(const Array<Bubble> &bubbles, BubbleRayCastQuery &query, u32 origin)
        : m_bubbles(bubbles), m_query(query), m_count(u32(bubbles.GetSize())), m_origin(origin),
          m_d(query.m_direction) {}

    u32 Rot(u32 k) const { return m_bubbles[k].m_rotationDirection; }
    u32 Type(u32 k) const { return m_bubbles[k].m_type; }
    bool IsLeft(u32 k) const { return Rot(k) == CounterClockwise; }
    bool IsRight(u32 k) const { return Rot(k) == Clockwise; }
    Vec2f Center(u32 k) const { return m_bubbles[k].GetCenter2d(); }
    // From the origin's centre.
    Vec2f V(u32 k) const { return Sub(Center(k), Center(m_origin)); }
    // Positive when bubble k lies right of the ray, negative when left, zero on its line, ahead or
    // behind. With the ray along (1, 0), a bubble at (2, -1) from the origin gives 2 * 0 - (-1) *
    // 1 = 1: right.
    float Side(u32 k) const { return Bubble::Cross(V(k), m_d); }

    // The following bubble on k's border. A bubble that turns neither way belongs to both borders
    // and ends the search too, but a search that begins at such a bubble finds just others of its
    // kind.
    u32 Next(u32 k) const {
        for (u32 j = k + 1; j < m_count; ++j)
            if (Rot(j) == Rot(k) || Rot(j) == UndefinedRotationDirection) return j;
        return None;
    }
    u32 Prev(u32 k) const {
        // Testing before decrementing lets the scan stop at index 0 without wrapping the unsigned
        // counter; k = 0 gives None.
        for (u32 j = k; j-- > 0;)
            if (Rot(j) == Rot(k) || Rot(j) == UndefinedRotationDirection) return j;
        return None;
    }

    // Const, yet it writes the result, through the reference to the query. A missing index turns
    // the whole result into Error, so a partly filled segment is not reported.
    void Set(i32 result, u32 first, u32 second) const {
        if (first == None || second == None) return Fail();
        m_query.m_result = result;
        m_query.m_firstIdx = first;
        m_query.m_secondIdx = second;
    }
    void Fail() const {
        m_query.m_result = BubbleRayCastQuery::Error;
        m_query.m_firstIdx = m_query.m_secondIdx = None;
    }
    // The segment of a border that leads into its end bubbles.
    void SetLastSegment(i32 result, u32 rotation) const {
        // Scans from the back for the last inner bubble of the border; Next then yields the end
        // bubble it leads to. A border with no inner bubble fails.
        for (u32 k = m_count; k-- > 0;)
            if (Rot(k) == rotation && Type(k) != EndBubble) return Set(result, k, Next(k));
        Fail();
    }
    // The segment of a border that leaves its start bubbles.
    void SetFirstSegment(i32 result, u32 rotation) const {
        for (u32 k = 0; k < m_count; ++k)
            if (Rot(k) == rotation && Type(k) != StartBubble) return Set(result, Prev(k), k);
        Fail();
    }

    static Vec2f Sub(const Vec2f &a, const Vec2f &b) { return {a.x - b.x, a.y - b.y}; }

    const Array<Bubble> &m_bubbles;
    BubbleRayCastQuery &m_query;
    const u32 m_count;
    const u32 m_origin;
    const Vec2f m_d;
};

u32 Max(u32 a, u32 b) {
    return a > b ? a : b;
}

} // namespace

const char *BubbleRayCastQuery::GetResultName(i32 result) {
    switch (result) {
    case Error:
        return "Error";
    case Outside:
        return "Outside";
    case SameSide:
        return "SameSide";
    case OppositeSide:
        return "OppositeSide";
    case StartReached:
        return "StartReached";
    case EndReached:
        return "EndReached";
    default:
        return "";
    }
}

void CastRayInBubbleChain(const Array<Bubble> &bubbles, BubbleRayCastQuery &query) {
    const u32 o = query.m_bubbleIdx;
    // Reset first, so that a reused query carries nothing over and each early return below leaves
    // Error behind.
    query.m_firstIdx = query.m_secondIdx = None;
    query.m_result = BubbleRayCastQuery::Error;
    const Vec2f &d = query.m_direction;
    if (o >= bubbles.GetSize() || (d.x == 0.0f && d.y == 0.0f)) return;
    const ChainBorders c(bubbles, query, o);
    if (c.Type(o) == StartBubble || c.Type(o) == EndBubble) return;

    const u32 i = c.Prev(o), j = c.Next(o);
    // Any bubble that turns differently from the origin will do: the nearest earlier one before
    // the start bubbles or, failing that, the first in the array that is no start bubble. The
    // origin and e form the link across the corridor from which the walks set out.
    u32 e = None;
    for (u32 k = o; k-- > 0;) {
        if (c.Type(k) == StartBubble) break;
        if (c.Rot(k) != c.Rot(o)) {
            e = k;
            break;
        }
    }
    for (u32 k = 0; e == None && k < c.m_count; ++k)
        if (c.Type(k) != StartBubble && c.Rot(k) != c.Rot(o)) e = k;
    if (i == None || j == None || e == None) return;

    const Vec2f vi = c.V(i), vj = c.V(j), ve = c.V(e);
    const float cIJ = Bubble::Cross(vi, vj), dotIJ = Bubble::Dot(vi, vj);
    const float cI = c.Side(i), cJ = c.Side(j), cE = c.Side(e);
    const bool left = c.IsLeft(o);
    // For a left origin with neighbours at (-1, -1) and (1, -1), cIJ is (-1)(-1) - (-1)(1) = 2:
    // the corridor fills less than half a turn, so the ray must pass both neighbour tests. With
    // neighbours at (-1, 1) and (1, 1) it is -2, and the ray is outside only when it fails both. A
    // straight border counts as convex.
    const bool convex = (left ? cIJ > 0.0f : cIJ < 0.0f) || (cIJ == 0.0f && dotIJ < 0.0f);

    bool outside;
    if (left)
        outside = convex ? !(cJ <= 0.0f && cI >= 0.0f) : (cJ > 0.0f && cI < 0.0f);
    else
        outside = convex ? !(cJ >= 0.0f && cI <= 0.0f) : (cJ < 0.0f && cI > 0.0f);
    if (outside) {
        query.m_result = BubbleRayCastQuery::Outside;
        return;
    }
    // The walks test bubbles beyond the starting pair, not the pair itself, so a ray exactly
    // through e has to be settled here.
    if (cE == 0.0f && Bubble::Dot(ve, d) > 0.0f) return CastRayTowardsBubble(bubbles, query, o, e);

    // The link from o to e cuts the corridor in two, and e's side of the ray tells which part the
    // ray enters. For a convex left origin with e at (0, -1), the ray (-1, -1) gives cE = 0 * -1 -
    // (-1) * -1 = -1: backward. At a reflex corner the ray has more than half a turn to point
    // into, so that sign alone is not enough and the neighbours' sides join in.
    bool backward;
    if (left && convex)
        backward = cE < 0.0f;
    else if (left)
        backward = Bubble::Cross(vi, ve) < 0.0f ? (cE < 0.0f || cJ > 0.0f) : (cI >= 0.0f && cE < 0.0f);
    else if (convex)
        backward = cE > 0.0f;
    else
        backward = Bubble::Cross(vj, ve) < 0.0f ? !(cE <= 0.0f || cI > 0.0f) : (cJ < 0.0f || cE > 0.0f);

    const u32 l = left ? o : e, r = left ? e : o;
    if (backward)
        CastRayBackward(bubbles, query, o, l, r);
    else
        CastRayForward(bubbles, query, o, l, r);
}

// Visits the bubbles after the pair in array order. Each branch that goes on stores n in l or r,
// so the larger index grows by one per round and the loop ends at an end bubble or at the array's
// end.
void CastRayForward(const Array<Bubble> &bubbles, BubbleRayCastQuery &query, u32 o, u32 l, u32 r) {
    const ChainBorders c(bubbles, query, o);
    if (o >= c.m_count || l >= c.m_count || r >= c.m_count) return c.Fail();
    const bool leftO = c.IsLeft(o), rightO = c.IsRight(o);
    for (u32 n = Max(l, r) + 1;; n = Max(l, r) + 1) {
        if (n >= c.m_count) return c.Fail();
        const float s = c.Side(n);
        // While l is still the origin, a right bubble counts as a crossing only if the previous
        // one was on the right of the ray. Without the second test, r and n both on the left would
        // be reported as a crossed segment. The next test mirrors this for a right origin.
        if (l == o && c.IsRight(n) && (s > 0.0f || c.Side(r) < 0.0f)) {
            r = n;
            continue;
        }
        if (r == o && c.IsLeft(n) && (s < 0.0f || c.Side(l) > 0.0f)) {
            l = n;
            continue;
        }
        // 2 and 3 are SameSide and OppositeSide. An end bubble on the right of the ray means that
        // the ray slips past it on the left, so it crosses the last segment of the left border; on
        // the left, that of the right border.
        if (c.Type(n) == EndBubble) {
            if (s == 0.0f) return c.Set(BubbleRayCastQuery::EndReached, n, n);
            if (s > 0.0f) return c.SetLastSegment(leftO ? 2 : 3, CounterClockwise);
            return c.SetLastSegment(leftO ? 3 : 2, Clockwise);
        }
        if (s > 0.0f) { // right of the ray
            if (!c.IsLeft(n))
                r = n;
            else if (!leftO)
                return c.Set(BubbleRayCastQuery::OppositeSide, l, n);
            else if (o != l)
                return c.Set(BubbleRayCastQuery::SameSide, l, n);
            else
                l = n;
        } else if (s == 0.0f) { // on the ray
            // The ray passes through n itself, so the following bubble k decides: t has the sign
            // of k's side, positive for left. On the other border, equal indices mean that the
            // border touches the ray at n without changing side.
            const u32 k = c.Next(n);
            if (k == None) return c.Fail();
            const float t = Bubble::Cross(c.V(n), c.V(k));
            if (c.Rot(n) != c.Rot(o))
                return c.Set(BubbleRayCastQuery::OppositeSide, n,
                             c.IsLeft(n) ? (t >= 0.0f ? n : k) : (t <= 0.0f ? n : k));
            if (leftO) {
                // The origin's own border is hit here if it goes on across the ray; if it merely
                // touches, the walk continues from n. The segment that starts at the origin is
                // exempt.
                if (l != o && t < 0.0f) return c.Set(BubbleRayCastQuery::SameSide, n, k);
                l = n;
            } else {
                if (r != o && t > 0.0f) return c.Set(BubbleRayCastQuery::SameSide, n, k);
                r = n;
            }
        } else { // left of the ray
            if (!c.IsRight(n))
                l = n;
            else if (!rightO)
                return c.Set(BubbleRayCastQuery::OppositeSide, r, n);
            else if (o != r)
                return c.Set(BubbleRayCastQuery::SameSide, r, n);
            else
                r = n;
        }
    }
}

void CastRayBackward(const Array<Bubble> &bubbles, BubbleRayCastQuery &query, u32 o, u32 l, u32 r) {
    const ChainBorders c(bubbles, query, o);
    if (o >= c.m_count || l >= c.m_count || r >= c.m_count) return c.Fail();
    const bool leftO = c.IsLeft(o), rightO = c.IsRight(o);
    // Each step moves the later of the pair back; a bubble turning neither way can stall it.
    for (u32 steps = 0; steps <= c.m_count; ++steps) {
        // Stepping back from the later of the two along its own border keeps the pair close
        // together, so no segment between them is skipped.
        const u32 n = c.Prev(Max(l, r));
        if (n == None) return c.Fail();
        const float s = c.Side(n);
        if (l == o && c.IsRight(n) && (s < 0.0f || c.Side(r) > 0.0f)) {
            r = n;
            continue;
        }
        if (r == o && c.IsLeft(n) && (s > 0.0f || c.Side(l) < 0.0f)) {
            l = n;
            continue;
        }
        if (c.Type(n) == StartBubble) {
            if (s == 0.0f) return c.Set(BubbleRayCastQuery::StartReached, n, n);
            if (s > 0.0f) return c.SetFirstSegment(leftO ? 3 : 2, Clockwise);
            return c.SetFirstSegment(leftO ? 2 : 3, CounterClockwise);
        }
        // Going back, the left border lies on the right of the ray.
        if (s < 0.0f) {
            if (!c.IsLeft(n))
                r = n;
            else if (!leftO)
                return c.Set(BubbleRayCastQuery::OppositeSide, n, l);
            else if (o != l)
                return c.Set(BubbleRayCastQuery::SameSide, n, l);
            else
                l = n;
        } else if (s == 0.0f) {
            const u32 k = c.Prev(n);
            if (k == None) return c.Fail();
            const float t = Bubble::Cross(c.V(n), c.V(k));
            // Here l or r is the later neighbour of n, already visited, so the pair is still
            // reported with the lower index first.
            if (c.Rot(n) != c.Rot(o))
                return c.Set(BubbleRayCastQuery::OppositeSide, n,
                             c.IsLeft(n) ? (t > 0.0f ? l : n) : (t < 0.0f ? r : n));
            u32 &own = leftO ? l : r;
            // If the later neighbour lies on the ray as well, the segment between them runs along
            // the ray, and the one before it, where the border leaves the line, is reported
            // instead.
            if (own != o && (leftO ? t > 0.0f : t < 0.0f)) {
                if (c.Side(own) != 0.0f) return c.Set(BubbleRayCastQuery::SameSide, n, own);
                return c.Set(BubbleRayCastQuery::SameSide, k, n);
            }
            own = n;
        } else {
            if (!c.IsRight(n))
                l = n;
            else if (!rightO)
                return c.Set(BubbleRayCastQuery::OppositeSide, n, r);
            else if (o != r)
                return c.Set(BubbleRayCastQuery::SameSide, n, r);
            else
                r = n;
        }
    }
    c.Fail();
}

void CastRayTowardsBubble(const Array<Bubble> &bubbles, BubbleRayCastQuery &query, u32 o, u32 e) {
    const ChainBorders c(bubbles, query, o);
    if (o >= c.m_count || e >= c.m_count) return c.Fail();
    // Points from the target back to the origin, so a positive dot product below means that a
    // neighbour lies on the origin's side of the target.
    const Vec2f w = ChainBorders::Sub(c.Center(o), c.Center(e));
    const auto fromE = [&](u32 k) { return ChainBorders::Sub(c.Center(k), c.Center(e)); };
    const u32 p = c.Prev(e), nx = c.Next(e);
    if (p == None) return c.Fail();
    const float cP = Bubble::Cross(w, fromE(p));
    if (cP == 0.0f) {
        if (!(Bubble::Dot(w, fromE(p)) > 0.0f)) return c.Set(BubbleRayCastQuery::OppositeSide, e, e);
        // The border runs along the ray towards the origin: the last bubble on the line is hit.
        for (u32 k = p;;) {
            if (c.Type(k) == StartBubble) return c.Set(BubbleRayCastQuery::StartReached, k, k);
            const u32 before = c.Prev(k);
            if (before == None) return c.Fail();
            if (Bubble::Cross(w, fromE(before)) != 0.0f) return c.Set(BubbleRayCastQuery::OppositeSide, k, k);
            k = before;
        }
    }
    // An end bubble has nothing after it on its border: the ray ends there.
    if (nx == None) return c.Type(e) == EndBubble ? c.Set(BubbleRayCastQuery::EndReached, e, e) : c.Fail();
    const float cN = Bubble::Cross(w, fromE(nx));
    if (cN == 0.0f) {
        if (!(Bubble::Dot(w, fromE(nx)) > 0.0f)) return c.Set(BubbleRayCastQuery::OppositeSide, e, e);
        for (u32 k = nx;;) {
            if (c.Type(k) == EndBubble) return c.Set(BubbleRayCastQuery::EndReached, k, k);
            const u32 after = c.Next(k);
            if (after == None) return c.Fail();
            if (Bubble::Cross(w, fromE(after)) != 0.0f) return c.Set(BubbleRayCastQuery::OppositeSide, k, k);
            k = after;
        }
    }
    // With the origin at (0, 0) and a left target at (0, 2), w is (0, -2). Neighbours at (-1, 2)
    // and (1, 2) give cP = -2 and cN = 2: the border passes across the ray and the segment to the
    // next bubble is named. With both neighbours on one side, the target stands alone.
    const bool toNext = c.IsLeft(e) ? (cN > 0.0f && cP < 0.0f) : (cN < 0.0f && cP > 0.0f);
    c.Set(BubbleRayCastQuery::OppositeSide, e, toNext ? nx : e);
}

bool IsPointVisibleFromBubble(const Array<Bubble> &bubbles, u32 bubbleIdx, const Vec2f &point) {
    if (bubbleIdx >= bubbles.GetSize()) return false;
    const Vec3f &center = bubbles[bubbleIdx].m_center;
    // Handled apart because the direction would be zero, which the cast answers with Error.
    if (point.x == center.x && point.y == center.y) return true;
    BubbleRayCastQuery query;
    query.m_bubbleIdx = bubbleIdx;
    query.m_direction = {point.x - center.x, point.y - center.y};
    CastRayInBubbleChain(bubbles, query);
    // These results leave the indices at ~0u, so they must be filtered out before the lookup
    // below.
    if (query.m_result == BubbleRayCastQuery::Error || query.m_result == BubbleRayCastQuery::Outside)
        return false;
    Vec3f hit = bubbles[query.m_firstIdx].m_center;
    if (query.m_firstIdx != query.m_secondIdx) {
        Vec3f crossing;
        if (Intersections::ComputeSegmentVsSegmentIntersection2d(
                center, {point.x, point.y, center.z}, hit, bubbles[query.m_secondIdx].m_center, crossing))
            hit = crossing;
    }
    const float px = point.x - center.x, py = point.y - center.y;
    const float hx = hit.x - center.x, hy = hit.y - center.y;
    // Squared distances spare the roots. The comparison is strict: a point exactly at the hit does
    // not count as visible.
    return px * px + py * py < hx * hx + hy * hy;
}

void CollectBubblesAlongRay(const Array<Bubble> &bubbles, u32 startIdx, const Vec2f &direction, u32 border,
                            Array<u32> &indices, DisplayListScope *scope) {
    const u32 count = u32(bubbles.GetSize());
    if (startIdx >= count) return;
    Vec2f d;
    direction.GetNormalized(d); // the distances to the ray are compared with radii
    BubbleRayCastQuery query;
    query.m_bubbleIdx = startIdx;
    query.m_direction = d;
    CastRayInBubbleChain(bubbles, query);
    const Vec3f &start = bubbles[startIdx].m_center;
    // Relies on the order of the enum: Error, Outside and SameSide end here, leaving hits on the
    // other border, the start or the end.
    if (query.m_result <= BubbleRayCastQuery::SameSide) {
        if (scope)
            scope->PushLine(start, {start.x + 100.0f * d.x, start.y + 100.0f * d.y, start.z},
                            VisualColor(255, 0, 0, 255));
        return;
    }
    Vec3f hit = bubbles[query.m_firstIdx].m_center;
    if (query.m_result == BubbleRayCastQuery::OppositeSide && query.m_firstIdx != query.m_secondIdx &&
        !Intersections::LineVsLine2d(start, {start.x + d.x, start.y + d.y, start.z},
                                     bubbles[query.m_firstIdx].m_center, bubbles[query.m_secondIdx].m_center,
                                     hit))
        return;
    if (scope) scope->PushLine(start, hit, VisualColor(144, 238, 144, 255));

    const auto from = [&](u32 k, u32 origin) {
        return Vec2f{bubbles[k].m_center.x - bubbles[origin].m_center.x,
                     bubbles[k].m_center.y - bubbles[origin].m_center.y};
    };
    const float limit = Bubble::Dot(d, {hit.x - start.x, hit.y - start.y});
    // Points from the ray towards the chosen border: for the direction (1, 0) it is (0, 1) for the
    // left border and (0, -1) for the right.
    const Vec2f normal = border == CounterClockwise ? Vec2f{-d.y, d.x} : Vec2f{d.y, -d.x};
    float best = 0.0f;
    u32 reference = startIdx;
    for (u32 i = startIdx + 1; i < count; ++i) {
        if (bubbles[i].m_rotationDirection != border) continue;
        const Vec2f delta = from(i, reference);
        const bool behind = Bubble::Dot(d, delta) < 0.0f;
        if (behind && Bubble::Dot(normal, delta) < 0.0f) {
            reference = i;
            continue;
        }
        // Behind the reference: can the border be left sideways? Otherwise: can it be reached from the ray?
        BubbleRayCastQuery side;
        side.m_bubbleIdx = i;
        side.m_direction = behind ? normal : Vec2f{-normal.x, -normal.y};
        CastRayInBubbleChain(bubbles, side);
        // An end bubble is no valid origin for the cast, so reaching one here ends the collection.
        if (side.m_result == BubbleRayCastQuery::Error) return;
        if (side.m_result == BubbleRayCastQuery::Outside || side.m_result == BubbleRayCastQuery::SameSide) {
            reference = i;
            // The border folds back between i and the segment hit, so the bubbles in that pocket
            // are skipped. If the second index is 9, i becomes 8 and the loop's increment lands on
            // 9.
            if (side.m_result == BubbleRayCastQuery::SameSide && side.m_secondIdx > i)
                i = side.m_secondIdx - 1;
            continue;
        }
        if (behind) return;
        const Vec2f p = from(i, startIdx);
        const float f = Bubble::Dot(d, p);
        // Only bubbles at least as far along the ray as the last one collected qualify, so the
        // indices come out ordered by distance; best starts at zero, which drops those behind the
        // start.
        if (f >= best) {
            if (f > limit) return;
            const float g = Bubble::Dot(normal, p);
            if (g < 0.0f) return;
            if (g <= bubbles[i].m_radius) {
                indices.PushBack(i);
                best = f;
            }
        }
        reference = i;
    }
}

} // namespace Ostra
