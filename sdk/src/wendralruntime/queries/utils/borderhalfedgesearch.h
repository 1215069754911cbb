#pragma once

#include "wendralruntime/database/activenavfloorgrid.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/database/navcellgrid.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/intersections/intersections.h"
#include "wendralruntime/queries/utils/borderhalfedge.h"
#include "wendralruntime/queries/utils/queryutils.h"
#include "wendralruntime/queries/utils/rayqueryutils.h"
#include "wendralruntime/querysystem/workingmemcontainers/workingmemarray.h"

#include <cfloat>

namespace Ostra {

// What the border search shares with its evaluators: the search's window, the best candidate so
// far and the candidate under evaluation.
struct BorderHalfEdgeSearchContext {
    float m_integerPrecision = 0.0f;
    float m_aboveTolerance = 0.0f;
    float m_belowTolerance = 0.0f;
    Vec3f m_position;
    IntegerBox m_box; // bounds included
    CoordPos64 m_centre;

    float m_bestSquareDistance = FLT_MAX;
    CoordPos64 m_bestPoint;
    Vec3f m_bestPosition;
    NavHalfEdgeRawPtr m_bestHalfEdge;

    NavHalfEdgeRawPtr m_halfEdge;
    CoordPos64 m_a, m_b;
    float m_altitudeA = 0.0f, m_altitudeB = 0.0f;

    // The window around a position and its integer form: the square of half side the horizontal
    // tolerance (its absolute value) and the altitude tolerances. False when the tolerance makes no
    // box the integer tests hold.
    bool Init(const DatabaseGenMetrics &metrics, const WorldIntegerPos &integerPos, const Vec3f &position,
              float horizontalTolerance, float above, float below);
    // Keeps point c of the candidate when it lies in the box, at an altitude within the tolerances
    // and strictly nearer than the best.
    void KeepIfNearer(const CoordPos64 &c);
};

// Nearest point of each border half-edge to the centre.
struct NearestBorderHalfEdgeSearchContext : BorderHalfEdgeSearchContext {
    bool Evaluate();
};

// Crossing of each border half-edge with the segment from the centre to the segment end.
struct DirectedBorderHalfEdgeSearchContext : BorderHalfEdgeSearchContext {
    CoordPos64 m_segmentEnd;
    bool Evaluate();
};

namespace detail {
inline i64 FloorDivide(i64 a, i64 b) {
    const i64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}
} // namespace detail

// Cells by x then y, floors in cell order, half-edges by index: the order that decides ties.
template <typename TraverseLogic, typename Context>
bool QueryUtils::SearchBorderHalfEdges(Context &context) const {
    Database *database = m_database;
    if (!database || !database->m_activeNavFloorGrid || !database->m_navCellGrid) return true;
    WorkingMemArray<NavFloor *> floors;
    if (!floors.Init(m_workingMemory)) return false;
    const i64 s = database->m_genMetrics.GetCellSizeInCoordChecked();
    const CellBox &grid = database->m_navCellGrid->GetCellBox();
    const IntegerBox &box = context.m_box;
    const i64 minX = detail::FloorDivide(box.m_minX - 1, s), maxX = detail::FloorDivide(box.m_maxX - 1, s);
    const i64 minY = detail::FloorDivide(box.m_minY, s), maxY = detail::FloorDivide(box.m_maxY, s);
    const float z = context.m_position.z;
    const float above = context.m_aboveTolerance, below = context.m_belowTolerance;
    for (i64 cx = minX > grid.m_minX ? minX : grid.m_minX; cx <= maxX && cx <= grid.m_maxX; ++cx) {
        for (i64 cy = minY > grid.m_minY ? minY : grid.m_minY; cy <= maxY && cy <= grid.m_maxY; ++cy) {
            const ActiveNavFloorCollection *collection =
                database->m_activeNavFloorGrid->GetCollection(CellPos{i32(cx), i32(cy)});
            if (!collection || collection->GetCount() == 0) continue;
            floors.Clear();
            if (!floors.Reserve(collection->GetCount())) return false;
            for (u32 i = 0; i < collection->GetCount(); ++i) {
                NavFloor *floor = collection->Get(i);
                // A NavCell whose floors are being replaced leaves null entries for a moment.
                if (!floor || !floor->m_navFloorBlob) continue;
                if (floor->m_altMin - below <= z && z <= floor->m_altMax + above) floors.PushBack(floor);
            }
            for (u32 i = 0; i < floors.GetCount(); ++i) {
                NavFloor *floor = floors[i];
                const NavFloorBlob &blob = *floor->m_navFloorBlob;
                const CoordPos64 origin{cx * s, cy * s};
                const u8 *pixels = blob.m_box;
                if (origin.x + 128 * i64(pixels[0]) > box.m_maxX ||
                    origin.x + 128 * i64(pixels[2]) < box.m_minX ||
                    origin.y + 128 * i64(pixels[1]) > box.m_maxY ||
                    origin.y + 128 * i64(pixels[3]) < box.m_minY)
                    continue;
                // A logic that refuses no triangle reads the border from the word on a usable floor.
                const bool byWord = TraverseLogic::TestsNothing && floor->IsActive();
                const RayWalkFloor walkFloor = RayWalkFloor::Of(floor, blob, origin);
                const float *altitudes = blob.m_altitudes.GetValues();
                const u32 count = blob.GetHalfEdgeCount();
                for (u32 j = 0; j < count; ++j) {
                    const u32 word = blob.GetHalfEdgeWord(j);
                    if (NavHalfEdgeWord::GetType(word) == NavHalfEdgeType_Paired) continue;
                    const NavHalfEdgeRawPtr halfEdge(floor, j);
                    if constexpr (!TraverseLogic::TestsNothing) {
                        if (!TraverseLogic::CanTraverseTriangle(
                                m_traverseLogicUserData, NavTriangleRawPtr{floor, NavHalfEdgeTriangle(j)},
                                nullptr))
                            continue;
                    }
                    if (byWord ? !IsBlockingHalfEdgeWord(floor, word)
                               : !IsBorderHalfEdge<TraverseLogic>(halfEdge, m_traverseLogicUserData))
                        continue;
                    const u32 next = NavHalfEdgeNext(j);
                    const float altitudeA = altitudes[NavHalfEdgeWord::GetStartVertex(word)];
                    const float altitudeB =
                        altitudes[NavHalfEdgeWord::GetStartVertex(blob.GetHalfEdgeWord(next))];
                    if ((z - altitudeA > above && z - altitudeB > above) ||
                        (altitudeA - z > below && altitudeB - z > below))
                        continue;
                    const CoordPos64 a = walkFloor.Vertex(j), b = walkFloor.Vertex(next);
                    if (!Intersections::SegmentVsBoxCoordPos64(a, b, box)) continue;
                    context.m_halfEdge = halfEdge;
                    context.m_a = a;
                    context.m_b = b;
                    context.m_altitudeA = altitudeA;
                    context.m_altitudeB = altitudeB;
                    context.Evaluate();
                }
            }
        }
    }
    return true;
}

} // namespace Ostra
