// The move on navmesh's algorithm, for the files that instantiate it per traverse logic.
#pragma once

#include "wendralruntime/database/database.h"
#include "wendralruntime/queries/diskcollisionqueryimpl.h"
#include "wendralruntime/queries/moveonnavmeshquery.h"
#include "wendralruntime/queries/raycastquery.h"
#include "wendralruntime/queries/utils/borderhalfedge.h"
#include "wendralruntime/queries/utils/moveborderscollector.h"
#include "wendralruntime/queries/utils/moveonnavmeshdisplay.h"
#include "wendralruntime/queries/utils/slideborderedge.h"

#include <cmath>
#include <new>
#include <type_traits>

namespace Ostra {

// One run of the move: the state its steps share.
template <typename TraverseLogic> class MoveOnNavMeshRun {
public:
    // Bounds the slides of one run, so a move that keeps leaving one border only to meet another
    // ends in Failed instead of looping.
    static constexpr u32 MaxIterations = 101;
    // Bounds the corners passed within one slide, which a closed ring of borders could otherwise
    // prolong without end.
    static constexpr u32 MaxEdgeChanges = 100;

    // The direction d has to be of unit length: the steps multiply it by the remaining length to
    // get the far end, and read dot products with it as distances.
    MoveOnNavMeshRun(Database *database, WorkingMemory *workingMemory, void *userData, const Vec2f &d,
                     float r, float rangeAbove, float rangeBelow, MoveOnNavMeshDisplay *display)
        : m_database(database), m_workingMemory(workingMemory), m_userData(userData), m_d(d), m_r(r),
          m_rangeAbove(rangeAbove), m_rangeBelow(rangeBelow), m_display(display) {}

    // From the position on the triangle over the distance; the result code, the arrival in `pos`.
    u32 Run(Vec3f &pos, NavTriangleRawPtr triangle, float distance,
            WorkingMemArray<NavHalfEdgeRawPtr> &borders);
    u32 GetIteration() const { return m_iteration; }

private:
    // Shares the return value of Slide with the query's result codes. Zero is free for it because
    // Slide never returns NotInitialized.
    enum StepResult : u32 { Step_Continue = 0 };

    // Also the one flooded triangle under the far end of the move, when only one holds it.
    bool CollectBorders(const Vec3f &pos, const NavTriangleRawPtr &triangle, float remaining,
                        WorkingMemArray<NavHalfEdgeRawPtr> &borders, NavTriangleRawPtr &farTriangle) const;
    // The border to slide on, its contact point and push distance; false when none.
    bool Pick(const Vec3f &pos, float remaining, const WorkingMemArray<NavHalfEdgeRawPtr> &borders,
              SlideBorderEdge &picked, Vec3f &contact, float &push, bool &near) const;
    // Slides from the contact along the picked border and the ones after it: the result code, or
    // Step_Continue when the move leaves the border (the edge left and the sense it was followed in).
    u32 Slide(Vec3f &pos, float &remaining, const SlideBorderEdge &picked, const Vec3f &contact, float push,
              bool near, NavHalfEdgeRawPtr &left, bool &leftForward);
    // The triangle around the corner where a slide left edge h that holds the position; false when
    // the turn around the corner meets a border first.
    bool LocateAroundCorner(const NavHalfEdgeRawPtr &h, bool forward, const Vec3f &pos,
                            NavTriangleRawPtr &triangle) const;
    // The border after the edge in the sense of the slide when `ahead` is set, else the one before
    // it; it may be invalid, so callers test it.
    SlideBorderEdge Neighbour(const SlideBorderEdge &e, bool forward, bool ahead) const;
    // The position moves from `from` to `to`.
    void Draw(const Vec3f &from, const Vec3f &to) const {
        if (m_display) m_display->Leg(from, to, m_iteration);
    }
    // Whether the border is one of the last two that slides left. Pick skips those, so the move
    // does not return at once to the border it has just come off.
    bool IsLastUsed(const NavHalfEdgeRawPtr &h) const {
        for (const NavHalfEdgeRawPtr &used : m_lastUsed)
            if (used.m_navFloor == h.m_navFloor && used.GetHalfEdgeIndex() == h.GetHalfEdgeIndex())
                return true;
        return false;
    }

    Database *m_database;
    WorkingMemory *m_workingMemory;
    void *m_userData;
    Vec2f m_d;
    // The distance to border, used as the radius of the disk that the move sweeps along the mesh.
    float m_r;
    // Used only by the ray that ends a run without a border to slide on.
    float m_rangeAbove, m_rangeBelow;
    MoveOnNavMeshDisplay *m_display;
    // Counts the slides that left their border. It also selects the slot of m_lastUsed to
    // overwrite and labels what is drawn.
    u32 m_iteration = 0;
    NavHalfEdgeRawPtr m_lastUsed[2];
};

namespace moveonnavmesh {
inline float Dot(const Vec2f &a, const Vec2f &b) {
    return a.x * b.x + a.y * b.y;
}
// Signed horizontal distance from one point to the other along u, negative when `to` lies behind;
// altitude is ignored.
inline float DotAlong(const Vec3f &from, const Vec3f &to, const Vec2f &u) {
    return (to.x - from.x) * u.x + (to.y - from.y) * u.y;
}
// A distance far above the rounding of the float shape tests around a move from pos: bounds
// within it of the exact answer are left to the exact test.
inline float RoundingSlack(const Vec3f &pos, float remaining) {
    // Grows with the coordinates, as float rounding does: at (1000, 500) with 10 left to move it
    // is 4e-6 * 1510 + 1e-5, about 0.006.
    return 4e-6f * (std::fabs(pos.x) + std::fabs(pos.y) + remaining) + 1e-5f;
}
} // namespace moveonnavmesh

// Floods the triangles from the given one under the shape of the disk swept over the remaining
// move, gathering the borders for Pick. Returns false when working memory runs out or the
// traversal fails, which Run turns into Failed.
template <typename TraverseLogic>
bool MoveOnNavMeshRun<TraverseLogic>::CollectBorders(const Vec3f &pos, const NavTriangleRawPtr &triangle,
                                                     float remaining,
                                                     WorkingMemArray<NavHalfEdgeRawPtr> &borders,
                                                     NavTriangleRawPtr &farTriangle) const {
    const DatabaseGenMetrics &metrics = m_database->m_genMetrics;
    const Vec3f far{pos.x + m_d.x * remaining, pos.y + m_d.y * remaining, pos.z};
    WorldIntegerPos farPos;
    metrics.GetWorldIntegerPosFromVec3f(far, farPos);
    const CellPos &a = triangle.m_navFloor->m_cellPos, &b = farPos.m_cellPos;
    // The cells of the start and the far end, widened by one on each side so the disk's radius has
    // room: cells 3 to 5 give 2 to 6. The visited grid and the traversal share this box and must
    // agree on it.
    const CellBox box((a.x < b.x ? a.x : b.x) - 1, (a.y < b.y ? a.y : b.y) - 1, (a.x > b.x ? a.x : b.x) + 1,
                      (a.y > b.y ? a.y : b.y) + 1);
    const DiskCastSweptShape shape = DiskCastSweptShape::Full(pos, m_d, remaining, m_r);
    MoveBorderCollector<TraverseLogic> collector;
    collector.m_integerPrecision = metrics.integerPrecision;
    collector.m_traverseLogicUserData = m_userData;
    collector.m_cellBox = box;
    collector.m_shape = &shape;
    // Bounds of the swept disk: the segment from the position to the far end, grown by the radius
    // on each side.
    collector.m_shapeBox = Box2f{std::fmin(pos.x, far.x) - m_r, std::fmin(pos.y, far.y) - m_r,
                                 std::fmax(pos.x, far.x) + m_r, std::fmax(pos.y, far.y) + m_r};
    collector.m_origin = pos;
    collector.m_axis = m_d;
    collector.m_length = remaining;
    collector.m_radius = m_r;
    collector.m_slack = moveonnavmesh::RoundingSlack(pos, remaining);
    collector.m_borders = &borders;
    collector.m_far = ToCoordPos64(farPos, metrics.cellSizeInCoord);
    TriangleRingQueue queue;
    TriangleStatusInGrid visited;
    if (!queue.Init(m_workingMemory) || !visited.Init(m_workingMemory, box)) return false;
    BreadthFirstSearchTraversal<MoveBorderCollector<TraverseLogic>> traversal(
        *m_database->m_activeNavFloorGrid, collector, queue, visited, box, nullptr);
    // The array is reused by each iteration of the run, so borders found from the previous
    // position must go before the search adds new ones.
    borders.Clear();
    if (traversal.SetStartTriangle(triangle) != 0 || traversal.Search() != 0) return false;
    // With none or several triangles at the far end there is no single answer, so the pointer
    // stays invalid and Run casts a ray to find where the move arrives.
    farTriangle = collector.m_farTriangleCount == 1 ? collector.m_farTriangle : NavTriangleRawPtr();
    return true;
}

// Looks for a border in two passes. The first takes the closest one already within reach of the
// disk; only if there is none does the second sweep the disk along the move and take the earliest
// contact.
template <typename TraverseLogic>
bool MoveOnNavMeshRun<TraverseLogic>::Pick(const Vec3f &pos, float remaining,
                                           const WorkingMemArray<NavHalfEdgeRawPtr> &borders,
                                           SlideBorderEdge &picked, Vec3f &contact, float &push,
                                           bool &near) const {
    using moveonnavmesh::DotAlong;
    // The small margin makes a disk resting exactly at its radius from a border count as touching,
    // despite rounding.
    const float reach = m_r + 1e-4f;
    const Vec3f end{pos.x + m_d.x * remaining, pos.y + m_d.y * remaining, pos.z};
    // The records of the borders the move presses against, kept for the second pass when they fit.
    // Left unconstructed: most picks keep few records, and building all of them cost more than
    // the pick itself.
    constexpr u32 Kept = 32;
    // The kept records are built by placement new and never destroyed, which is correct only while
    // their type needs no destructor.
    static_assert(std::is_trivially_destructible_v<SlideBorderEdge>);
    alignas(SlideBorderEdge) unsigned char keptStorage[Kept * sizeof(SlideBorderEdge)];
    SlideBorderEdge *const kept = reinterpret_cast<SlideBorderEdge *>(keptStorage);
    u32 keptCount = 0;
    bool allKept = true;
    // How far each kept border lies beyond the disk, less the slack: a sweep cannot touch it
    // sooner, so it is not swept once a nearer contact is known.
    float gaps[Kept];
    const float slack = moveonnavmesh::RoundingSlack(pos, remaining);
    for (u32 pass = 0; pass < 2; ++pass) {
        float best = FLT_MAX, bestFacing = 0.0f;
        // When more than 32 borders press against the move, the kept list is incomplete, so the
        // second pass goes through the whole array again and repeats the filters.
        const u32 count = pass == 1 && allKept ? keptCount : borders.GetCount();
        for (u32 i = 0; i < count; ++i) {
            SlideBorderEdge e;
            if (pass == 1 && allKept) {
                // The best value is a squared distance, so the gap is squared too: a gap of 0.5
                // gives 0.25, which cannot beat a contact at 0.04. A gap of zero or less proves
                // nothing and is always swept.
                if (gaps[i] > 0.0f && gaps[i] * gaps[i] > best + 1e-5f) continue;
                e = kept[i];
            } else {
                if (IsLastUsed(borders[i])) continue;
                e = SlideBorderEdge::Of(borders[i], false);
                // The cross product of border and move, positive when the move heads to the
                // walkable side. For u (1, 0), a move (0, 1) gives 1 and is dropped, while (0, -1)
                // gives -1 and is kept. Parallel moves, near 0, are kept as well.
                if (e.m_u.x * m_d.y - e.m_u.y * m_d.x >= 1e-5f) continue; // the move leaves it
                if (pass == 0 && keptCount < Kept)
                    new (&kept[keptCount++]) SlideBorderEdge(e);
                else if (pass == 0)
                    allKept = false;
            }
            const float facing = e.m_u.x * m_d.y - e.m_u.y * m_d.x;
            Vec3f point;
            float square = FLT_MAX;
            if (pass == 0) {
                Intersections::ClosestPointOnSegment(e.m_start, e.m_end, pos, point, square);
                // Has to come before the reach test below, since the borders that test rejects are
                // the ones the second pass needs a gap for. While all are kept, the last slot
                // belongs to this border.
                if (allKept) gaps[keptCount - 1] = std::sqrt(square) - m_r - slack;
                if (square > reach * reach) continue;
            } else {
                // Here the point is the disk's centre at contact, whereas in the first pass it is
                // the closest point on the border itself.
                if (!Intersections::ComputeDiskSweepContact(pos, end, e.m_start, e.m_end, m_r, point))
                    continue;
                const float dx = point.x - pos.x, dy = point.y - pos.y;
                square = dx * dx + dy * dy;
            }
            if (DotAlong(pos, point, m_d) < -1e-4f) continue; // behind
            // Two borders sharing a corner touch the disk at almost the same distance. The greater
            // facing then wins, the border the move presses against less: -0.2 beats -0.9. The
            // best distance stays as it is on a tie, so a row of near ties cannot make it drift.
            const bool tie = std::fabs(square - best) <= 1e-5f;
            if (tie ? facing > bestFacing : square < best) {
                if (!tie) best = square;
                bestFacing = facing;
                picked = e;
                contact = point;
            }
        }
        if (best != FLT_MAX) {
            near = pass == 0;
            // A border already within reach is pushed off by the slightly larger reach, a swept
            // contact by the plain radius.
            push = near ? reach : m_r;
            if (!near) {
                // The disk centre at contact, at the altitude of the edge beside it.
                Vec3f onEdge;
                float unused;
                Intersections::ClosestPointOnSegment(picked.m_start, picked.m_end, contact, onEdge, unused);
                contact.z = onEdge.z;
            }
            return true;
        }
    }
    return false;
}

// Sliding backwards swaps next and previous: the border ahead is the next one when both flags
// agree, else the previous. The record is turned around for a backward slide, so its direction
// always runs the way the slide goes.
template <typename TraverseLogic>
SlideBorderEdge MoveOnNavMeshRun<TraverseLogic>::Neighbour(const SlideBorderEdge &e, bool forward,
                                                           bool ahead) const {
    const bool next = forward == ahead;
    const NavHalfEdgeRawPtr h = next ? e.m_halfEdge.template GetNextBorderHalfEdge<TraverseLogic>(m_userData)
                                     : e.m_halfEdge.template GetPrevBorderHalfEdge<TraverseLogic>(m_userData);
    return SlideBorderEdge::Of(h, !forward);
}

// Places the disk beside the picked border, then follows it and its neighbours with the part of
// the move that runs along them. It ends when the length is used up, when a corner blocks the way,
// or when the move turns away from the border ahead; `left` and `leftForward` are set only in that
// last case.
template <typename TraverseLogic>
u32 MoveOnNavMeshRun<TraverseLogic>::Slide(Vec3f &pos, float &remaining, const SlideBorderEdge &picked,
                                           const Vec3f &contact, float push, bool near,
                                           NavHalfEdgeRawPtr &left, bool &leftForward) {
    using moveonnavmesh::Dot;
    using moveonnavmesh::DotAlong;
    const float s = Dot(m_d, picked.m_u);
    // A move that meets the border head on has no direction to slide in: it goes up to the contact
    // and stops there as ArrivalOnBorder.
    const bool slides = std::fabs(s) > 1e-5f;
    const bool forward = s > 0.0f;
    // From here on the edge's direction points the way of the slide, so both senses share the code
    // below.
    SlideBorderEdge edge = forward || !slides ? picked : picked.Reversed();
    Vec3f p = contact;
    edge.PushOut(p, push);
    // The perpendicular of the move that points away from the pressed border. Sliding forward with
    // a move of (0.8, -0.6) gives (0.6, 0.8).
    const Vec2f w = forward ? Vec2f{-m_d.y, m_d.x} : Vec2f{m_d.y, -m_d.x};
    SlideBorderEdge next;
    Vec3f corner = p;
    if (slides) {
        if (near) {
            const SlideBorderEdge behind = Neighbour(edge, forward, false);
            // The border behind runs into this one, forming an inner corner, so a disk placed
            // beside this border alone could still overlap the one behind.
            if (behind.IsValid() && Dot(behind.m_u, edge.m_n) < -1e-5f) {
                const Vec2f sum{edge.m_n.x + behind.m_n.x, edge.m_n.y + behind.m_n.y};
                const float k = Dot(sum, behind.m_n);
                if (k > 1e-5f) {
                    // The point at the radius from both borders. With normals (0, 1) and (1, 0)
                    // the sum is (1, 1) and k is 1, so it lies at the corner plus (r, r). Nearly
                    // opposite normals make k vanish, hence the test above.
                    const Vec3f inner{edge.m_start.x + sum.x * m_r / k, edge.m_start.y + sum.y * m_r / k,
                                      p.z};
                    // Moves the disk only when it has not yet passed that point along the edge.
                    if (DotAlong(inner, p, edge.m_u) <= 0.0f) p = inner;
                }
            }
        }
        next = Neighbour(edge, forward, true);
        if (!next.IsValid()) return MoveOnNavMeshQueryResult_Failed;
        corner = ComputeSlideCornerPoint(edge, next, w, m_r);
        // A contact already beyond the corner point is brought back to it, so the loop starts with
        // no distance left on this edge.
        if (DotAlong(corner, p, edge.m_u) >= 0.0f) p = Vec3f{corner.x, corner.y, p.z};
    }
    // The way to the contact uses up length as well. If nothing is left the move ends as a plain
    // Arrival, before any sliding.
    remaining -= std::sqrt((p.x - pos.x) * (p.x - pos.x) + (p.y - pos.y) * (p.y - pos.y));
    Draw(pos, p);
    pos = p;
    if (remaining <= 0.0f) return MoveOnNavMeshQueryResult_Arrival;
    if (!slides) return MoveOnNavMeshQueryResult_ArrivalOnBorder;

    for (u32 changes = 0;;) {
        // Progress along the edge if all the remaining length were spent on it: 10 left at 60
        // degrees to the edge gives 5.
        const float a = Dot(m_d, edge.m_u) * remaining;
        const float e = std::fmax(0.0f, DotAlong(p, corner, edge.m_u));
        if (a <= e) {
            p = Vec3f{p.x + a * edge.m_u.x, p.y + a * edge.m_u.y, p.z + a * edge.m_slope};
            remaining = 0.0f;
        } else if (a > 1e-5f) {
            // Only the share needed to reach the corner is spent: with 10 left, a progress of 5
            // and the corner 2 away, 10 * 2 / 5 = 4 goes and 6 remains.
            p = Vec3f{corner.x, corner.y, p.z + e * edge.m_slope};
            remaining -= remaining * e / a;
        } else {
            // The corner is at hand but the progress is too small to divide by, so the move ends
            // here.
            remaining = 0.0f;
        }
        Draw(pos, p);
        pos = p;
        if (remaining <= 0.0f) return MoveOnNavMeshQueryResult_ArrivalOnBorder;
        // Following the next border would carry the disk back against the move, so it is wedged in
        // the corner.
        if (Dot(m_d, next.m_u) < -1e-5f) return MoveOnNavMeshQueryResult_ArrivalOnBorder;
        // The move heads away from the next border, so the slide ends at the corner with length
        // left and Run searches again from there. The threshold is above the 1e-5 at which Pick
        // drops a border, leaving room for rounding.
        if (Dot(m_d, next.m_n) >= 2e-5f) {
            left = edge.m_halfEdge;
            leftForward = forward;
            return Step_Continue;
        }
        if (changes > MaxEdgeChanges) return MoveOnNavMeshQueryResult_Failed;
        ++changes;
        edge = next;
        next = Neighbour(edge, forward, true);
        if (!next.IsValid()) return MoveOnNavMeshQueryResult_Failed;
        corner = ComputeSlideCornerPoint(edge, next, w, m_r);
        // The new edge has its own line to keep the radius from, and its own corner ahead; a
        // position already past that corner is brought back to it.
        edge.PushOut(p, m_r);
        if (DotAlong(corner, p, edge.m_u) >= 0.0f) p = Vec3f{corner.x, corner.y, p.z};
    }
}

// Turns from triangle to triangle around the corner vertex that the slide reached, which spares
// Run a lookup by position. It starts at the end of h for a forward slide and at its start for a
// backward one.
template <typename TraverseLogic>
bool MoveOnNavMeshRun<TraverseLogic>::LocateAroundCorner(const NavHalfEdgeRawPtr &h, bool forward,
                                                         const Vec3f &pos,
                                                         NavTriangleRawPtr &triangle) const {
    WorldIntegerPos integerPos;
    m_database->m_genMetrics.GetWorldIntegerPosFromVec3f(pos, integerPos);
    const CoordPos64 p = ToCoordPos64(integerPos, m_database->m_genMetrics.cellSizeInCoord);
    // Half-edges out of the corner vertex, one triangle after the other, away from the left edge.
    NavHalfEdgeRawPtr g(h.m_navFloor, forward ? NavHalfEdgeNext(h.GetHalfEdgeIndex()) : h.GetHalfEdgeIndex());
    // The bound ends the turn on a fan of triangles that closes on itself without holding the
    // position.
    for (u32 step = 0; step < MaxVertexTurnSteps; ++step) {
        const RayWalkFloor floor = RayWalkFloor::Of(g.m_navFloor);
        const u32 t = NavHalfEdgeTriangle(g.GetHalfEdgeIndex());
        if (Intersections::IsPointInTriangleTieBreakCoordPos64(
                p, floor.Vertex(3 * t), floor.Vertex(3 * t + 1), floor.Vertex(3 * t + 2))) {
            triangle = NavTriangleRawPtr{g.m_navFloor, t};
            return true;
        }
        // The edge crossed to the next triangle. Turning forward it is g itself; turning backward
        // it is the edge before g, which ends in the corner.
        const NavHalfEdgeRawPtr turn =
            forward ? g : NavHalfEdgeRawPtr(g.m_navFloor, NavHalfEdgePrev(g.GetHalfEdgeIndex()));
        if (IsBlockingHalfEdge(turn)) return false;
        const NavHalfEdgeRawPtr pair = turn.GetPairHalfEdgeRawPtr();
        if (!pair.IsUsable()) return false;
        // Keeps g starting at the corner vertex: the pair of an edge leaving the corner ends
        // there, so its successor is taken, while the pair of an edge arriving there already
        // starts at it.
        g = forward ? NavHalfEdgeRawPtr(pair.m_navFloor, NavHalfEdgeNext(pair.GetHalfEdgeIndex())) : pair;
    }
    return false;
}

// Alternates between collecting borders, picking one and sliding along it, each time from the new
// position with the length still left. `pos` advances as it goes, so after a failure it holds the
// last position reached.
template <typename TraverseLogic>
u32 MoveOnNavMeshRun<TraverseLogic>::Run(Vec3f &pos, NavTriangleRawPtr triangle, float distance,
                                         WorkingMemArray<NavHalfEdgeRawPtr> &borders) {
    float remaining = distance;
    QueryUtils utils(m_database, m_workingMemory, m_userData);
    for (m_iteration = 0;;) {
        NavTriangleRawPtr farTriangle;
        if (!CollectBorders(pos, triangle, remaining, borders, farTriangle))
            return MoveOnNavMeshQueryResult_Failed;
        SlideBorderEdge picked;
        Vec3f contact;
        float push = 0.0f;
        bool near = false;
        if (!Pick(pos, remaining, borders, picked, contact, push, near)) {
            // No border the move presses against lies under its swept shape: a ray along it arrives.
            // When the flood met the far end on a single triangle, that is where it arrives.
            if (farTriangle.IsValid()) {
                // The flood already proved which triangle lies under the far end, so the altitude
                // comes from its plane and no ray is needed.
                Vec3f v0, v1, v2;
                farTriangle.GetVerticesPos3f(v0, v1, v2);
                const float x = pos.x + m_d.x * remaining, y = pos.y + m_d.y * remaining;
                const Vec3f arrival{x, y, PlaneAltitudeAt(v0, v1, v2, x, y)};
                Draw(pos, arrival);
                pos = arrival;
                return MoveOnNavMeshQueryResult_Arrival;
            }
            RayCastQuery<TraverseLogic> ray;
            ray.BindToDatabase(m_database);
            ray.SetTraverseLogicUserData(m_userData);
            ray.SetPositionSpatializationRange(m_rangeAbove, m_rangeBelow);
            // The ray takes the whole remaining displacement, not a unit direction.
            ray.Initialize(pos, Vec2f{m_d.x * remaining, m_d.y * remaining});
            ray.SetStartTrianglePtr(NavTrianglePtr(triangle));
            ray.PerformQuery(m_workingMemory);
            switch (ray.GetResult()) {
            // A ray that cannot even start moving is stopped by a border too, so both results end
            // the move on it.
            case RayCastQueryResult_CannotMove:
            case RayCastQueryResult_Collision:
                Draw(pos, ray.GetArrivalPos());
                pos = ray.GetArrivalPos();
                return MoveOnNavMeshQueryResult_ArrivalOnBorder;
            case RayCastQueryResult_Arrival:
                Draw(pos, ray.GetArrivalPos());
                pos = ray.GetArrivalPos();
                return MoveOnNavMeshQueryResult_Arrival;
            default:
                return MoveOnNavMeshQueryResult_Failed;
            }
        }
        if (m_display) m_display->Border(picked.m_start, picked.m_end, m_iteration);
        NavHalfEdgeRawPtr left;
        bool leftForward = true;
        const u32 result = Slide(pos, remaining, picked, contact, push, near, left, leftForward);
        if (result != Step_Continue) return result;
        // Odd and even iterations take turns, so iteration 5 overwrites what 3 wrote and keeps
        // what 4 wrote. This must precede the increment below.
        m_lastUsed[m_iteration & 1] = left;
        // When the turn around the corner finds no triangle, the position is looked up in the
        // database within its altitude tolerance.
        if (!LocateAroundCorner(left, leftForward, pos, triangle)) {
            WorldIntegerPos integerPos;
            m_database->m_genMetrics.GetWorldIntegerPosFromVec3f(pos, integerPos);
            NavTrianglePtr found;
            const float tolerance = m_database->m_genMetrics.altitudeTolerance;
            if (!utils.FindTriangleFromPositionIfNotValid(found, pos, integerPos, tolerance, tolerance))
                return MoveOnNavMeshQueryResult_Failed;
            triangle = found.GetRawPtr();
        }
        if (++m_iteration >= MaxIterations) return MoveOnNavMeshQueryResult_Failed;
    }
}

template <typename TraverseLogic>
void BaseMoveOnNavMeshQuery::PerformQueryWith(WorkingMemory *workingMemory) {
    // Guards against performing twice or without Initialize: the result leaves NotProcessed on
    // every path below.
    if (m_result != MoveOnNavMeshQueryResult_NotProcessed) return;
    // Misuse was reported at binding. Inputs that are not numbers, a direction without length and a
    // negative distance make no move from anywhere.
    const bool finite = std::isfinite(m_startPos3f.x) && std::isfinite(m_startPos3f.y) &&
                        std::isfinite(m_startPos3f.z) && std::isfinite(m_direction.x) &&
                        std::isfinite(m_direction.y) && std::isfinite(m_distance);
    if (!finite || m_distance < 0.0f || moveonnavmesh::Dot(m_direction, m_direction) == 0.0f || !m_database ||
        !m_database->HasMetrics() || !m_database->m_activeNavFloorGrid) {
        m_result = MoveOnNavMeshQueryResult_StartOutside;
        return;
    }
    // Past this reach the cells of the move are more than any walk holds.
    const DatabaseGenMetrics &metrics = m_database->m_genMetrics;
    if (metrics.WorldToInteger(m_distance + m_distanceToBorder) >= MaxQueryReachInCoord) {
        m_result = MoveOnNavMeshQueryResult_Failed;
        return;
    }
    if (!workingMemory) workingMemory = &m_database->m_workingMemory;
    ScopedQueryStat stat(Type, m_database, m_queryStat);
    QueryUtils utils(m_database, workingMemory, m_traverseLogicUserData);
    utils.SetPerformQueryStat(m_queryStat);
    WorldIntegerPos startIntegerPos;
    metrics.GetWorldIntegerPosFromVec3f(m_startPos3f, startIntegerPos);
    // Searches only if the caller gave no valid start triangle, and stores what it finds in the
    // query, where GetStartTrianglePtr can read it.
    if (!utils.FindTriangleFromPositionIfNotValid(m_startTrianglePtr, m_startPos3f, startIntegerPos,
                                                  m_rangeAbove, m_rangeBelow)) {
        m_result = MoveOnNavMeshQueryResult_StartOutside;
        return;
    }
    if (!NavTriangleRawPtr::CanBeTraversed<TraverseLogic>(m_traverseLogicUserData,
                                                          m_startTrianglePtr.GetRawPtr(), nullptr)) {
        m_result = MoveOnNavMeshQueryResult_StartNavTagForbidden;
        return;
    }
    WorkingMemArray<NavHalfEdgeRawPtr> borders;
    // The only place that reports LackOfWorkingMemory; memory running out later, in the flood,
    // ends as Failed.
    if (!borders.Init(workingMemory)) {
        m_result = MoveOnNavMeshQueryResult_LackOfWorkingMemory;
        return;
    }
    // The start floor stays counted by the query while the run reads it.
    Vec3f pos = m_startPos3f;
    const NavTriangleRawPtr triangle = m_startTrianglePtr.GetRawPtr();
    // The display is set up only when asked for; the run returns its last iteration.
    const auto runMove = [&](MoveOnNavMeshDisplay *display) {
        MoveOnNavMeshRun<TraverseLogic> run(m_database, workingMemory, m_traverseLogicUserData, m_direction,
                                            m_distanceToBorder, m_rangeAbove, m_rangeBelow, display);
        // The run writes to `pos` directly, so a failed run still leaves the position it got to,
        // which becomes the arrival below. The early returns above leave the arrival at the start.
        m_result = run.Run(pos, triangle, m_distance, borders);
        return run.GetIteration();
    };
    if (m_displayFlag) {
        MoveOnNavMeshDisplay display(m_database, true);
        const u32 iteration = runMove(&display);
        display.Arrival(pos, iteration);
    } else {
        runMove(nullptr);
    }
    m_arrivalPos3f = pos;
}

template <typename TraverseLogic>
Vec3f MoveOnNavMesh(Database *database, const Vec3f &position, const Vec3f &velocity, float dt,
                    const NavTrianglePtr &startTriangle, void *traverseLogicUserData) {
    // With a velocity of (3, 4, 0) and dt 0.5 the move is (1.5, 2, 0), of length 2.5, and the
    // query gets the direction (0.6, 0.8).
    const Vec3f move{velocity.x * dt, velocity.y * dt, velocity.z * dt};
    if (!std::isfinite(move.x) || !std::isfinite(move.y) || !std::isfinite(move.z) || dt == 0.0f)
        return position;
    const float length = std::sqrt(move.x * move.x + move.y * move.y);
    // Components that are finite can still overflow when squared; such a move, like a purely
    // vertical one, returns the position unchanged.
    if (!(length > 0.0f) || !std::isfinite(length)) return position;
    const Vec3f free{position.x + move.x, position.y + move.y, position.z + move.z};
    if (!database) return free;
    MoveOnNavMeshQuery<TraverseLogic> query;
    query.BindToDatabase(database);
    query.SetTraverseLogicUserData(traverseLogicUserData);
    query.Initialize(position, Vec2f{move.x / length, move.y / length}, length);
    query.SetStartTrianglePtr(startTriangle);
    query.PerformQuery();
    switch (query.GetResult()) {
    case MoveOnNavMeshQueryResult_Arrival:
    case MoveOnNavMeshQueryResult_ArrivalOnBorder:
        return query.GetArrivalPos();
    // Reached when the query did not run at all, so the position stays where it was.
    case MoveOnNavMeshQueryResult_NotInitialized:
    case MoveOnNavMeshQueryResult_NotProcessed:
        return position;
    // A start outside the mesh or on a forbidden triangle, a lack of memory or a failed run gives
    // the free move, which ignores borders and includes the vertical motion.
    default:
        return free;
    }
}

} // namespace Ostra
