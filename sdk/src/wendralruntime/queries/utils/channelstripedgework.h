/*
 * Cuts one edge of a raw path into corridor pieces between the gates at its two ends and feeds the
 * borders found around each piece to the strip computer. ComputeDiagonalsOfEdge chooses the cuts
 * from how the gates lie; the piece methods shape each part and pass it to WalkPiece, which casts
 * a ray, collects borders from the crossed triangles and asks for the diagonals. The computer's
 * m_frame and m_edgeTriangle carry state between pieces and edges, so pieces must be processed in
 * order along the path. A failed step abandons the edge.
 */
#pragma once

#include "wendralruntime/channel/diagonalstripcomputer.h"
#include "wendralruntime/channel/stripgeometry.h"
#include "wendralruntime/navmesh/intersections/intersections.h"
#include "wendralruntime/path/path.h"
#include "wendralruntime/queries/raycangoquery.h"
#include "wendralruntime/queries/utils/channelcorridorwalk.h"
#include "wendralruntime/queries/utils/queryutils.h"

#include <algorithm>
#include <cmath>

namespace Ostra {

// startTriangle goes in as a hint and comes back as the triangle the query settled on. The three
// outputs are assigned only after a successful query, so callers must not read them when this
// returns false.
template <typename TraverseLogic>
bool DiagonalStripComputer::FindEdgeEndTriangle(WorkingMemory *workingMemory, Database *database,
                                                void *traverseLogicData, const Vec3f &start, const Vec3f &end,
                                                NavTrianglePtr &startTriangle, NavTrianglePtr &endTriangle,
                                                Ptr<QueryDynamicOutput> &crossed) {
    RayCanGoQuery<TraverseLogic> query;
    query.BindToDatabase(database);
    query.Initialize(start, end);
    query.SetTraverseLogicUserData(traverseLogicData);
    query.SetStartTrianglePtr(startTriangle);
    query.SetPositionSpatializationRange(100.0f, 100.0f);
    query.SetDynamicOutputMode(0x04); // crossed triangles
    query.PerformQuery(workingMemory);
    if (query.GetResult() != RayCanGoQueryResult_Success) return false;
    startTriangle = query.GetStartTrianglePtr();
    endTriangle = query.GetArrivalTrianglePtr();
    crossed = query.GetDynamicOutput();
    return true;
}

// The navmesh work of one raw-path edge for the diagonal strip: the edge cut into corridor pieces
// between its gates, each piece's borders collected by the walk and turned into corners.
template <typename TraverseLogic> class ChannelStripEdgeWork final : public DiagonalStripComputer::EdgeWork {
public:
    // A squared length: pieces shorter than 1e-4 count as done without a walk, which also keeps
    // the division by piece length in the collapsed case away from zero.
    static constexpr float MinPieceSquareLength = 1e-8f;
    // The gap along the edge that must be exceeded before it is split. It is larger than twice
    // GateClearance, so cuts made 0.15 inside both gates still leave more than 0.1 between them.
    static constexpr float StraightStretch = 0.4f;
    static constexpr float GateClearance = 0.15f;

    // With `collector`, the pieces use the caller's, which outlives this edge's work and keeps its
    // pool; the caller empties it of borders once the work is done.
    ChannelStripEdgeWork(WorkingMemory *workingMemory, Database *database, void *traverseLogicData,
                         EdgeBorderCollector *collector = nullptr)
        : m_workingMemory(workingMemory), m_database(database), m_traverseLogicData(traverseLogicData),
          m_walk(workingMemory, database, traverseLogicData),
          m_collector(collector ? *collector : m_ownCollector) {}

    bool ComputeDiagonalsOfEdge(DiagonalStripComputer &computer) override;

    bool ProcessCorridorPiece(DiagonalStripComputer &computer, const Vec3f &p, const Vec3f &q,
                              const Vec3f &startLeft, const Vec3f &endLeft, const Vec3f &startRight,
                              const Vec3f &endRight);
    // p1 start left, p2 start right, p3 end left, p4 end right; one side has equal ends.
    bool ProcessCorridorPieceWithCollapsedSide(DiagonalStripComputer &computer, const Vec3f &p,
                                               const Vec3f &q, const Vec3f &p1, const Vec3f &p2,
                                               const Vec3f &p3, const Vec3f &p4, bool margins);

    u32 m_walkedPieces = 0;    // pieces whose borders were collected
    u32 m_collapsedPieces = 0; // of which with one side collapsed

private:
    // The end triangle walk, then the collector's walk from the crossed triangles; false when
    // either fails.
    bool WalkPiece(DiagonalStripComputer &computer, const Vec3f &p, const Vec3f &q,
                   EdgeBorderCollector &collector, bool asTriangle, const Vec3f (&points)[4]);
    bool CrossingCase(DiagonalStripComputer &computer, bool hasIntersection, Vec3f x);
    bool OnePieceOrCrossing(DiagonalStripComputer &computer);
    bool StartTriangle(DiagonalStripComputer &computer);

    WorkingMemory *m_workingMemory;
    Database *m_database;
    void *m_traverseLogicData;
    ChannelCorridorWalk<TraverseLogic> m_walk;
    // One collector for every piece: its interval pool keeps its chunk from piece to piece.
    EdgeBorderCollector m_ownCollector;
    // Bound once in the constructor, to the caller's collector or to m_ownCollector; the piece
    // methods go through this reference alone.
    EdgeBorderCollector &m_collector;
};

template <typename TraverseLogic>
bool ChannelStripEdgeWork<TraverseLogic>::StartTriangle(DiagonalStripComputer &c) {
    c.m_edgeTriangle = c.m_rawPath->GetNodeTriangle(c.m_currentEdgeIdx);
    // When the triangle stored with the path node is no longer valid, it is searched for from the
    // frame's start position, so the frame must be computed before this runs.
    if (ValidateTriangleOrRelease(c.m_edgeTriangle)) return true;
    QueryUtils utils(m_database, m_workingMemory, m_traverseLogicData);
    const float tolerance = m_database->m_genMetrics.altitudeTolerance;
    return utils.FindTriangleFromPositionIfNotValid(c.m_edgeTriangle, c.m_frame.m_start, tolerance,
                                                    tolerance);
}

template <typename TraverseLogic>
bool ChannelStripEdgeWork<TraverseLogic>::ComputeDiagonalsOfEdge(DiagonalStripComputer &c) {
    using namespace StripGeometry;
    c.ComputeEdgeFrame(c.m_currentEdgeIdx);
    DiagonalStripEdgeFrame &f = c.m_frame;
    // Later edges continue from the triangle where the last walked piece ended, so only the first
    // edge needs a lookup.
    if (c.m_currentEdgeIdx == c.m_firstEdgeIdx && !StartTriangle(c)) return false;
    bool ok = true;
    if (f.m_length <= 0.0f || SquareDist2(f.m_start, f.m_end) < MinPieceSquareLength) {
        // A repeated node, or an edge the extremity trims used up: nothing to walk.
    } else {
        // Along measures from the edge's start. On an edge 10 long, with previous gate ends at
        // -0.5 and 0.5 and new gate ends at 9.5 and 10.5, this gives 0.5, b is 9.5, and the free
        // stretch is 9.
        auto farthestPrevious = [&] {
            return std::max(f.Along(f.m_previousGate.m_left), f.Along(f.m_previousGate.m_right));
        };
        const float b = std::min(f.Along(f.m_newGate.m_left), f.Along(f.m_newGate.m_right));
        Vec3f x;
        const bool crossing = Intersections::ComputeSegmentVsSegmentIntersection2d(
            f.m_previousGate.m_left, f.m_previousGate.m_right, f.m_newGate.m_left, f.m_newGate.m_right, x);
        // Gates that cross cannot bound a simple four-sided piece, so this is settled before any
        // distance is compared.
        if (crossing) {
            ok = CrossingCase(c, true, x);
        } else if (b <= farthestPrevious() + StraightStretch) {
            ok = OnePieceOrCrossing(c);
        } else {
            if (!f.m_previousGate.m_perpendicular) {
                // The piece right after an oblique gate, which leaves a perpendicular one.
                const float a = farthestPrevious();
                // Picks the gate end lying forward of the edge's start; the perpendicular cut has
                // to clear that one.
                const bool leftAhead = f.Along(f.m_previousGate.m_left) >= 0.0f;
                const Vec3f e = leftAhead ? f.m_previousGate.m_left : f.m_previousGate.m_right;
                const Vec3f ahead = Offset(e, f.m_direction, GateClearance);
                // With a farthest end at 0.5 the cut lies at 0.65. The forward side of this piece
                // ends just 0.15 past its gate end, while the other side runs up to the cut.
                const Vec3f m = Offset(f.m_start, f.m_direction, a + GateClearance);
                const Vec3f l = Offset(m, f.m_leftNormal, f.m_halfWidth),
                            r = Offset(m, f.m_leftNormal, -f.m_halfWidth);
                if (!ProcessCorridorPiece(c, f.m_pieceStart, m, f.m_previousGate.m_left,
                                          leftAhead ? ahead : l, f.m_previousGate.m_right,
                                          leftAhead ? r : ahead))
                    return false;
                // From here on the cut stands in for the start gate, and the code below relies on
                // that. It must follow the call above, which still reads the old gate and piece
                // start by reference.
                f.m_previousGate = {l, r, true};
                f.m_pieceStart = m;
            }
            if (f.m_newGate.m_perpendicular) {
                // Both gates are perpendicular by now, either from the start or through the
                // replacement above, so one piece normally covers the rest.
                ok = OnePieceOrCrossing(c);
            } else {
                // The straight middle, then the piece before the oblique end gate.
                const bool leftBefore = f.Along(f.m_newGate.m_left) <= f.m_length;
                const Vec3f e = leftBefore ? f.m_newGate.m_left : f.m_newGate.m_right;
                const Vec3f before = Offset(e, f.m_direction, -GateClearance);
                // With b at 9.5 the cut lies at 9.35, short of the gate's nearest end.
                const Vec3f m = Offset(f.m_start, f.m_direction, b - GateClearance);
                const Vec3f l = Offset(m, f.m_leftNormal, f.m_halfWidth),
                            r = Offset(m, f.m_leftNormal, -f.m_halfWidth);
                // The middle has to come first: its walk leaves the triangle from which the last
                // piece starts, and a failure there skips the last piece.
                ok = ProcessCorridorPiece(c, f.m_pieceStart, m, f.m_previousGate.m_left, l,
                                          f.m_previousGate.m_right, r) &&
                     ProcessCorridorPiece(c, m, f.m_end, leftBefore ? before : l, f.m_newGate.m_left,
                                          leftBefore ? r : before, f.m_newGate.m_right);
            }
        }
    }
    // An edge that was too short to walk also passes its new gate on; a failed edge leaves
    // m_endGate unchanged.
    if (ok) c.m_endGate = f.m_newGate;
    return ok;
}

template <typename TraverseLogic>
bool ChannelStripEdgeWork<TraverseLogic>::OnePieceOrCrossing(DiagonalStripComputer &c) {
    using namespace StripGeometry;
    const DiagonalStripEdgeFrame &f = c.m_frame;
    const DiagonalStripGate &pg = f.m_previousGate, &ng = f.m_newGate;
    // previous right -> new right -> new left -> previous left, strictly convex and counter-clockwise
    const Vec3f quad[4] = {pg.m_right, ng.m_right, ng.m_left, pg.m_left};
    bool convex = true;
    for (u32 i = 0; i < 4; ++i)
        convex &= Cross2(Sub(quad[(i + 1) % 4], quad[i]), Sub(quad[(i + 2) % 4], quad[(i + 1) % 4])) > 0.0f;
    if (convex)
        return ProcessCorridorPiece(c, f.m_pieceStart, f.m_end, pg.m_left, ng.m_left, pg.m_right, ng.m_right);
    return CrossingCase(c, false, Vec3f());
}

template <typename TraverseLogic>
bool ChannelStripEdgeWork<TraverseLogic>::CrossingCase(DiagonalStripComputer &c, bool hasIntersection,
                                                       Vec3f x) {
    using namespace StripGeometry;
    DiagonalStripEdgeFrame &f = c.m_frame;
    DiagonalStripGate &pg = f.m_previousGate;
    const DiagonalStripGate &ng = f.m_newGate;
    if (!hasIntersection) {
        const float a = std::max(f.Along(pg.m_left), f.Along(pg.m_right));
        const float b = std::min(f.Along(ng.m_left), f.Along(ng.m_right));
        // The gate segments do not meet, but their extended lines may. The point counts only
        // within the corridor: with a half width of 1, one lying 0.6 across is accepted and one at
        // 1.5 is not.
        hasIntersection = b >= 0.0f && a <= f.m_length &&
                          Intersections::LineVsLine2d(pg.m_left, pg.m_right, ng.m_left, ng.m_right, x) &&
                          std::fabs(f.Across(x)) < f.m_halfWidth;
    }
    if (hasIntersection) {
        // The gates meet inside the corridor: that side shrinks to the meeting point.
        if (IsLeftOf(f.m_start, f.m_end, x)) {
            // The frame's own gate is narrowed before the walk, not just the arguments. The new
            // gate is left alone, so the next edge still receives it at full width.
            pg.m_left = x;
            return ProcessCorridorPieceWithCollapsedSide(c, f.m_pieceStart, f.m_end, x, pg.m_right, x,
                                                         ng.m_right, true);
        }
        pg.m_right = x;
        return ProcessCorridorPieceWithCollapsedSide(c, f.m_pieceStart, f.m_end, pg.m_left, x, ng.m_left, x,
                                                     true);
    }
    // The gates meet outside: the edge is cut where a diagonal across the corridor crosses it.
    Vec3f y;
    // The diagonal from previous left to new right cuts the edge at y. The first piece is the
    // triangle previous left, previous right, y; the second has its right side collapsed on the
    // new right end, with its left side running from y to the new left end.
    if (Intersections::ComputeSegmentVsSegmentIntersection2d(f.m_start, f.m_end, ng.m_right, pg.m_left, y)) {
        const Vec3f pl = pg.m_left, pr = pg.m_right;
        return ProcessCorridorPieceWithCollapsedSide(c, f.m_pieceStart, y, pl, pr, pl, y, false) &&
               ProcessCorridorPieceWithCollapsedSide(c, y, f.m_end, y, ng.m_right, ng.m_left, ng.m_right,
                                                     true);
    }
    // The mirrored diagonal: the first piece collapses on the previous right end, the second on
    // the new left end.
    if (Intersections::ComputeSegmentVsSegmentIntersection2d(f.m_start, f.m_end, ng.m_left, pg.m_right, y)) {
        const Vec3f pl = pg.m_left, pr = pg.m_right;
        return ProcessCorridorPieceWithCollapsedSide(c, f.m_pieceStart, y, pl, pr, y, pr, false) &&
               ProcessCorridorPieceWithCollapsedSide(c, y, f.m_end, ng.m_left, y, ng.m_left, ng.m_right,
                                                     true);
    }
    // Neither diagonal crosses the edge, so there is no point to cut at and the whole edge fails.
    return false;
}

template <typename TraverseLogic>
bool ChannelStripEdgeWork<TraverseLogic>::WalkPiece(DiagonalStripComputer &c, const Vec3f &p, const Vec3f &q,
                                                    EdgeBorderCollector &collector, bool asTriangle,
                                                    const Vec3f (&points)[4]) {
    NavTrianglePtr startTriangle = c.m_edgeTriangle, endTriangle;
    Ptr<QueryDynamicOutput> crossed;
    if (!DiagonalStripComputer::FindEdgeEndTriangle<TraverseLogic>(
            m_workingMemory, m_database, m_traverseLogicData, p, q, startTriangle, endTriangle, crossed))
        return false;
    // Stored before the borders are collected, so the next piece or edge starts where this ray
    // arrived.
    c.m_edgeTriangle = endTriangle;
    // The seeds point into the query output, which `crossed` keeps alive until this method
    // returns. Without an output the walk gets zero seeds.
    const NavTrianglePtr *seeds = crossed ? crossed->m_triangles.m_first : nullptr;
    const u32 seedCount = crossed ? crossed->m_triangles.GetCount() : 0;
    bool ok = false;
    if (asTriangle) {
        ok = m_walk.CollectBordersInTriangle(seeds, seedCount, collector, p, q, points[0], points[1],
                                             points[2], points[3]);
    } else {
        const float precision = m_database->m_genMetrics.integerPrecision;
        // The points come as start left, start right, end left, end right, but the quad takes both
        // left points before the right ones, hence the swapped middle indices.
        ok = collector.InitializeQuad(precision, p, q, points[0], points[2], points[1], points[3]) &&
             m_walk.CollectBordersInCorridor(seeds, seedCount, collector);
    }
    if (!ok) return false;
    ++m_walkedPieces;
    // A result of zero from the computer fails the piece, even though its borders were collected
    // and counted.
    return c.ComputeDiagonals(collector) != 0;
}

template <typename TraverseLogic>
bool ChannelStripEdgeWork<TraverseLogic>::ProcessCorridorPiece(DiagonalStripComputer &c, const Vec3f &p,
                                                               const Vec3f &q, const Vec3f &startLeft,
                                                               const Vec3f &endLeft, const Vec3f &startRight,
                                                               const Vec3f &endRight) {
    if (StripGeometry::SquareDist2(p, q) < MinPieceSquareLength) return true;
    const Vec3f points[4] = {startLeft, startRight, endLeft, endRight};
    return WalkPiece(c, p, q, m_collector, false, points);
}

template <typename TraverseLogic>
bool ChannelStripEdgeWork<TraverseLogic>::ProcessCorridorPieceWithCollapsedSide(
    DiagonalStripComputer &c, const Vec3f &p, const Vec3f &q, const Vec3f &p1, const Vec3f &p2,
    const Vec3f &p3, const Vec3f &p4, bool margins) {
    using namespace StripGeometry;
    if (SquareDist2(p, q) < MinPieceSquareLength) return true;
    // Without margins the shape stays a true triangle and needs the triangle walk; with them it
    // becomes a narrow quad and takes the corridor walk.
    if (!margins) {
        ++m_collapsedPieces;
        const Vec3f points[4] = {p1, p2, p3, p4};
        return WalkPiece(c, p, q, m_collector, true, points);
    }
    // The collapsed point pulled a little towards the piece, so the shape keeps some width there.
    const float m = std::min(0.1f / std::sqrt(SquareDist2(p, q)), 0.8f);
    // Only the left ends are compared: if they differ, the right side is taken as the collapsed
    // one, so callers must pass one side with equal ends.
    const bool rightCollapsed = !SamePos(p1, p3);
    const Vec3f &point = rightCollapsed ? p2 : p1;
    const Vec3f atStart = Lerp(point, p, m), atEnd = Lerp(point, q, m);
    ++m_collapsedPieces;
    const Vec3f points[4] = {rightCollapsed ? p1 : atStart, rightCollapsed ? atStart : p2,
                             rightCollapsed ? p3 : atEnd, rightCollapsed ? atEnd : p4};
    return WalkPiece(c, p, q, m_collector, false, points);
}

} // namespace Ostra
