/*
 * Joins loose classified edges into closed contours and returns them as polygons with holes. Build
 * runs Trace, Classify, AssignHoles and WriteOutput in that order over the shared m_contours.
 * Trace may stop when its work budget is spent; Build must then be called again and goes on from
 * the saved edge and point. Initialize comes first. The edges must be sorted by m_start.x, with
 * m_start the end of smaller x, since searches stop early and leftmost points are found on that
 * basis.
 */
#include "wendralruntime/dynamicnavmesh/polygonbuilder.h"

#include "wendralruntime/log/log.h"
#include "wendralruntime/math/vec2i.h"
#include "wendralruntime/navmesh/intersections/intersections.h"
#include "wendralruntime/navmesh/intersections/polygonpredicates.h"

namespace Ostra {

namespace {

i64 TraceCross(i64 ax, i64 ay, i64 bx, i64 by) {
    return ax * by - ay * bx;
}

// 0 right turn, 1 straight on, 2 left turn, 3 back.
u32 TraceTurnClass(i64 inX, i64 inY, i64 outX, i64 outY) {
    // In (1, 0) and out (0, -1) give -1, a right turn.
    const i64 c = TraceCross(inX, inY, outX, outY);
    if (c < 0) return 0;
    if (c > 0) return 2;
    return inX * outX + inY * outY > 0 ? 1 : 3;
}

bool IsInsideTracedContour(const CoordPos &q, const PolygonBuilderContour &contour) {
    Array<CoordPos> closed;
    const uptr n = contour.m_points.GetSize();
    if (!closed.Reserve(n + 1)) return false;
    for (uptr k = 0; k < n; ++k)
        closed.PushBack(contour.m_points[k]);
    // The predicate gets a closed ring with the first point repeated. The Reserve above has made
    // room for it, so closed[0] stays in place while it is pushed.
    if (n > 0) closed.PushBack(closed[0]);
    return IsPointInsidePolygonCoordPos(q, closed.GetData(), u32(closed.GetSize()));
}

bool CopyContourReversed(const PolygonBuilderContour &from, PolygonBuilderContour &to) {
    const uptr n = from.m_points.GetSize();
    if (n == 0 || n != from.m_edges.GetSize())
        OSTRA_LOG_ERROR("Error in PolygonBuilder, point count is %d and edge count is %d", int(n),
                        int(from.m_edges.GetSize()));
    // A mismatch is logged but is no failure: the target stays empty and the build goes on.
    if (n != from.m_edges.GetSize()) return true;
    if (!to.m_points.Reserve(n) || !to.m_edges.Reserve(n)) return false;
    // Contours are traced backwards along their edges, so reversing restores the edges' own
    // direction. Point k and edge k stay together; the edge arrives at that point.
    for (uptr k = n; k-- > 0;) {
        to.m_points.PushBack(from.m_points[k]);
        to.m_edges.PushBack(from.m_edges[k]);
    }
    return true;
}

} // namespace

const CoordPos &PolygonBuilder::GetWalkStart(const ClassifiedEdge &e) {
    // The sign is flipped for an edge whose m_start.x is not below its m_end.x, such as a vertical
    // one. GetWalkEnd uses the same rule, so the two give opposite ends.
    const i32 d = e.m_start.x < e.m_end.x ? e.m_direction : -e.m_direction;
    return d >= 0 ? e.m_start : e.m_end;
}

const CoordPos &PolygonBuilder::GetWalkEnd(const ClassifiedEdge &e) {
    const i32 d = e.m_start.x < e.m_end.x ? e.m_direction : -e.m_direction;
    return d >= 0 ? e.m_end : e.m_start;
}

int PolygonBuilder::Initialize(const ClassifiedEdge *const *edges, u32 count) {
    // The array is borrowed, and contours and output keep pointers to the edges themselves, which
    // must therefore outlive the polygons.
    m_edges = edges;
    m_count = count;
    m_contours.Clear();
    m_candidates.Clear();
    m_used.Clear();
    m_startIndex = 0;
    m_resumeEdge = 0;
    m_resuming = 0;
    // One bit an edge, rounded up: 33 edges take 2 words. The count / 3 is only a first
    // reservation; contours of fewer than three edges can exceed it.
    if (!m_used.Resize((count + 31) / 32) || !m_contours.Reserve(count / 3)) return 0;
    for (u32 &word : m_used)
        word = 0;
    return 1;
}

int PolygonBuilder::Build(Array<PolygonBuilderPolygon> &output, u32 &paused) {
    if (!Trace(paused)) return 0;
    // A pause also returns 1, with the output untouched, so the caller has to check paused before
    // using it.
    if (paused) return 1;
    return Classify() && AssignHoles() && WriteOutput(output) ? 1 : 0;
}

bool PolygonBuilder::FollowContour(Contour &contour, u32 &work) {
    const ClassifiedEdge &current = *m_edges[m_resumeEdge];
    const CoordPos &point = m_resumePoint;
    m_candidates.Clear();
    // Edges before m_startIndex are used up already. An edge starting right of the point cannot
    // touch it, and by the sort order neither can those after it.
    for (u32 i = m_startIndex; i < m_count; ++i) {
        if (IsUsed(i)) continue;
        ++work;
        const ClassifiedEdge &e = *m_edges[i];
        if (e.m_start.x > point.x) break;
        if (GetWalkEnd(e) == point && !m_candidates.PushBack(i)) return false;
    }
    if (m_candidates.IsEmpty()) return false;
    // The walk runs backwards along the edges: in along the current one, out along the candidate.
    const CoordPos &from = GetWalkEnd(current);
    const i64 inX = i64(point.x) - from.x, inY = i64(point.y) - from.y;
    u32 best = m_candidates[0];
    i64 bestX = 0, bestY = 0;
    u32 bestClass = 4;
    for (u32 c : m_candidates) {
        const ClassifiedEdge &e = *m_edges[c];
        if (!(GetWalkEnd(e) == point)) OSTRA_LOG_ERROR("by construction they must be equals!");
        const CoordPos &to = GetWalkStart(e);
        const i64 outX = i64(to.x) - point.x, outY = i64(to.y) - point.y;
        const u32 turn = TraceTurnClass(inX, inY, outX, outY);
        if (c != m_candidates[0]) ++work;
        // Takes the sharpest right turn; within a class a negative cross means further right.
        // Going in along (1, 0), outs (1, -1) and (-1, -1) are both class 0, and their cross of -2
        // picks the second.
        if (turn < bestClass || (turn == bestClass && TraceCross(bestX, bestY, outX, outY) < 0)) {
            best = c;
            bestClass = turn;
            bestX = outX;
            bestY = outY;
        }
    }
    // The first edge is not marked when its contour starts, so it stays a candidate. Choosing it
    // again closes the contour, and nothing is appended because its point is stored already.
    SetUsed(best);
    if (best == contour.m_firstEdge) {
        m_resuming = 0;
        return true;
    }
    const ClassifiedEdge &taken = *m_edges[best];
    if (!contour.m_traced.m_points.PushBack(point) || !contour.m_traced.m_edges.PushBack(&taken))
        return false;
    if (point.x > contour.m_rightmost.x) contour.m_rightmost = point;
    m_resumeEdge = best;
    m_resumePoint = GetWalkStart(taken);
    return true;
}

int PolygonBuilder::Trace(u32 &paused) {
    paused = 0;
    u32 work = 0;
    for (; m_startIndex < m_count; ++m_startIndex) {
        // After a pause m_startIndex still names the open contour's first edge, so this setup is
        // skipped and the last contour is continued.
        if (!m_resuming) {
            if (IsUsed(m_startIndex)) continue;
            const ClassifiedEdge &e = *m_edges[m_startIndex];
            if (!m_contours.Resize(m_contours.GetSize() + 1)) return 0;
            Contour &contour = m_contours.Back();
            contour.m_firstEdge = m_startIndex;
            if (!contour.m_traced.m_points.PushBack(GetWalkEnd(e)) || !contour.m_traced.m_edges.PushBack(&e))
                return 0;
            contour.m_rightmost = GetWalkEnd(e);
            m_resumeEdge = m_startIndex;
            m_resumePoint = GetWalkStart(e);
            m_resuming = 1;
        }
        Contour &contour = m_contours.Back();
        while (m_resuming) {
            if (!FollowContour(contour, work)) return 0;
            // Checked after a step, so each call that resumes a contour gets at least one edge
            // further.
            if (m_resuming && work > m_workBudget) {
                paused = 1;
                return 1;
            }
        }
    }
    m_candidates.ClearAndRelease();
    m_used.ClearAndRelease();
    return 1;
}

void PolygonBuilder::GetLeftmostTurn(const Contour &contour, CoordPos &before, CoordPos &at,
                                     CoordPos &after) const {
    const Array<CoordPos> &p = contour.m_traced.m_points;
    const uptr n = p.GetSize();
    const ClassifiedEdge &first = *m_edges[contour.m_firstEdge];
    // The first edge has the lowest number in its contour, so its m_start is a leftmost point.
    // Point 0 is that edge's walk end; when the walk starts at m_start, the leftmost point is
    // therefore point 1.
    if (GetWalkStart(first) == first.m_start && !(first.m_start == first.m_end)) {
        before = p[0];
        at = p[1 % n];
        after = p[2 % n];
    } else {
        before = p[n - 1];
        at = p[0];
        after = p[1 % n];
    }
}

int PolygonBuilder::Classify() {
    for (Contour &contour : m_contours) {
        if (contour.m_traced.m_points.GetSize() < 3) {
            contour.m_class = ContourClass_Small;
            continue;
        }
        CoordPos a, b, c;
        GetLeftmostTurn(contour, a, b, c);
        // The contour's orientation shows at its leftmost point. Coming from (4, -1) over (0, 0)
        // to (4, 1) gives -8, an outer contour; the opposite way gives 8, a hole. A straight 0
        // counts as outer.
        const i64 turn = TraceCross(i64(b.x) - a.x, i64(b.y) - a.y, i64(c.x) - b.x, i64(c.y) - b.y);
        contour.m_class = turn < 1 ? ContourClass_Outer : ContourClass_Hole;
    }
    return 1;
}

int PolygonBuilder::AssignHoles() {
    const uptr count = m_contours.GetSize();
    for (Contour &contour : m_contours)
        contour.m_root = -1;
    for (uptr i = 0; i < count; ++i)
        if (m_contours[i].m_class == ContourClass_Outer) m_contours[i].m_root = i32(i);
    for (uptr i = 0; i < count; ++i) {
        Contour &hole = m_contours[i];
        // Only outer contours have a root by now, so the small ones are placed like holes too.
        if (hole.m_root >= 0) continue;
        const CoordPos q = m_edges[hole.m_firstEdge]->m_start;
        CoordPos before, at, after;
        GetLeftmostTurn(hole, before, at, after);
        const i64 cx = i64(at.x) - before.x, cy = i64(at.y) - before.y;
        const i64 bx = i64(after.x) - at.x, by = i64(after.y) - at.y;
        const CoordPos rayEnd{-1, q.y};
        i64 bestW = INT64_MIN;
        i32 best = -1;
        for (uptr j = 0; j < count; ++j) {
            const Contour &other = m_contours[j];
            // A contour wholly left or wholly right of q cannot enclose it.
            if (j == i || other.m_rightmost.x < q.x || m_edges[other.m_firstEdge]->m_start.x > q.x) continue;
            for (const ClassifiedEdge *e : other.m_traced.m_edges) {
                if (e->m_start.x > q.x) continue;
                if (!(GetWalkEnd(*e) == q)) {
                    CoordPos hit;
                    if (!Intersections::SegmentVsSegmentIntersectionCoordPos(q, rayEnd, e->m_start, e->m_end,
                                                                             hit))
                        continue;
                    if (hit.x > q.x || hit.x < 0) {
                        OSTRA_LOG_ERROR("Error in intersection function");
                        continue;
                    }
                    // The hit nearest to q on its left has the largest x and wins. On a tie the
                    // earlier contour stays only if q is inside it.
                    if (hit.x > bestW) {
                        bestW = hit.x;
                        best = i32(j);
                    } else if (hit.x == bestW && best != i32(j) &&
                               !IsInsideTracedContour(q, m_contours[best].m_traced)) {
                        best = i32(j);
                    }
                    continue;
                }
                // The contours touch at Q: j holds the hole when its edge arrives inside the turn.
                const CoordPos &s = GetWalkStart(*e);
                if ((i64(s.y) - q.y) * bx - (i64(s.x) - q.x) * by < 0 ||
                    cy * (i64(q.x) - s.x) - cx * (i64(q.y) - s.y) < 0) {
                    bestW = q.x;
                    best = i32(j);
                    break;
                }
            }
        }
        if (best < 0) return 0;
        // A hit contour lies left of Q and was traced earlier, so its root is known; a missing one
        // (inconsistent input) fails rather than loops.
        i32 root = best;
        // The contour hit may itself be a hole: if hole 2 hits hole 1, whose root is outer 0, the
        // chain goes 1, 0 and hole 2 gets root 0.
        for (uptr steps = 0; steps <= count && root >= 0 && m_contours[root].m_root != root; ++steps)
            root = m_contours[root].m_root;
        if (root < 0 || m_contours[root].m_root != root) return 0;
        hole.m_root = root;
    }
    return 1;
}

int PolygonBuilder::WriteOutput(Array<PolygonBuilderPolygon> &output) {
    for (Contour &contour : m_contours)
        contour.m_slot = -1;
    for (Contour &contour : m_contours) {
        if (contour.m_root != &contour - m_contours.GetData()) continue;
        // Slots count from what the output already holds, so earlier polygons stay. All outer
        // contours get theirs before a hole is written, and the output no longer grows while holes
        // are added.
        contour.m_slot = i32(output.GetSize());
        if (!output.Resize(output.GetSize() + 1)) return 0;
        if (!CopyContourReversed(contour.m_traced, output.Back().m_outer)) return 0;
    }
    for (Contour &contour : m_contours) {
        if (contour.m_root == &contour - m_contours.GetData()) continue;
        if (contour.m_slot >= 0 || contour.m_root < 0 || m_contours[contour.m_root].m_slot < 0) {
            OSTRA_LOG_ERROR("Error in PolygonBuilder");
            continue;
        }
        Array<PolygonBuilderContour> &holes = output[uptr(m_contours[contour.m_root].m_slot)].m_holes;
        if (!holes.Resize(holes.GetSize() + 1) || !CopyContourReversed(contour.m_traced, holes.Back()))
            return 0;
    }
    return 1;
}

} // namespace Ostra
