// The disk collision query's algorithm, for the files that instantiate it per traverse logic.
#pragma once

#include "wendralruntime/database/database.h"
#include "wendralruntime/queries/diskcollisionquery.h"
#include "wendralruntime/queries/utils/breadthfirstsearchtraversal.h"
#include "wendralruntime/queries/utils/diskcollisionvisitor.h"
#include "wendralruntime/queries/utils/queryutils.h"
#include "wendralruntime/querysystem/querydynamicoutputcollector.h"
#include "wendralruntime/querysystem/querystatistics.h"

#include <cmath>

namespace Ostra {

// Integer lengths from this many coordinates on make cell boxes and products no walk holds.
inline constexpr i64 MaxQueryReachInCoord = 0x100000;

// Runs the query once: a result other than NotProcessed makes the call a no-op, so a second call
// without a new initialisation keeps the first answer. Bad input ends here, before Compute reads
// the metrics or the grid.
template <typename TraverseLogic>
void BaseDiskCollisionQuery::PerformQueryWith(WorkingMemory *workingMemory) {
    if (m_result != DiskCollisionQueryResult_NotProcessed) return;
    // Misuse was reported at binding; a centre or radius that is not a number, or a negative
    // radius, is no disk on the mesh.
    if (!m_database || !m_database->HasMetrics() || !m_database->m_activeNavFloorGrid ||
        !std::isfinite(m_center3f.x) || !std::isfinite(m_center3f.y) || !std::isfinite(m_center3f.z) ||
        !std::isfinite(m_radius) || m_radius < 0.0f) {
        // The finite tests come before the sign test because a NaN radius compares false with zero
        // and would pass `m_radius < 0.0f` alone.
        m_result = DiskCollisionQueryResult_StartOutside;
        return;
    }
    // Compute reads this integer position both to find the centre's triangle and to centre the
    // cell box, so it has to be filled first.
    m_database->m_genMetrics.GetWorldIntegerPosFromVec3f(m_center3f, m_centerIntegerPos);
    Compute<TraverseLogic>(workingMemory ? workingMemory : &m_database->m_workingMemory);
}

// Floods outward over the triangles from the one under the centre, inside a box of cells around
// the disk, and lets the visitor record whether the disk meets a collision.
template <typename TraverseLogic> void BaseDiskCollisionQuery::Compute(WorkingMemory *workingMemory) {
    ScopedQueryStat stat(Type, m_database, m_queryStat);
    QueryUtils utils(m_database, workingMemory, m_traverseLogicUserData);
    utils.SetPerformQueryStat(m_queryStat);
    QueryDynamicOutputCollector collector(&m_dynamicOutput);
    // The lambda gives the early returns one common exit, so the collector is still handed to the
    // dynamic output below whatever the result.
    m_result = [&]() -> u32 {
        if (!utils.FindTriangleFromPositionIfNotValid(m_centerTrianglePtr, m_center3f, m_centerIntegerPos,
                                                      m_rangeAbove, m_rangeBelow))
            return DiskCollisionQueryResult_StartOutside;
        if (!NavTriangleRawPtr::CanBeTraversed<TraverseLogic>(m_traverseLogicUserData,
                                                              m_centerTrianglePtr.GetRawPtr(), nullptr))
            return DiskCollisionQueryResult_StartNavTagForbidden;
        const DatabaseGenMetrics &metrics = m_database->m_genMetrics;
        // A radius this long would ask for a cell box of millions of cells: no working memory
        // holds its marks.
        const i64 reach = metrics.WorldToInteger(m_radius);
        // Compared while still 64 bits wide: the narrowing to i32 on the next line then cannot
        // overflow.
        if (reach >= MaxQueryReachInCoord) return DiskCollisionQueryResult_LackOfWorkingMemory;
        // The extra cell covers a centre lying anywhere in its own cell. With cells of 1000
        // coordinates and a reach of 2500, k is 2 + 1 = 3, and the box spans 7 by 7 cells.
        const i32 k = i32(reach / metrics.GetCellSizeInCoordChecked()) + 1;
        const CellPos &c = m_centerIntegerPos.m_cellPos;
        const CellBox cellBox(c.x - k, c.y - k, c.x + k, c.y + k);
        const bool collect = (m_dynamicOutputMode & QueryDynamicOutputMode_Triangles) != 0;
        if (!collector.Init(workingMemory, m_dynamicOutputMode & QueryDynamicOutputMode_Triangles))
            return DiskCollisionQueryResult_LackOfWorkingMemory;

        DiskCollisionVisitor<TraverseLogic> visitor;
        visitor.m_integerPrecision = metrics.integerPrecision;
        // The height is dropped, so the visitor gets a centre at z = 0 and the disk is horizontal.
        visitor.m_centre = Vec3f{m_center3f.x, m_center3f.y, 0.0f};
        visitor.m_radius = m_radius;
        visitor.m_traverseLogicUserData = m_traverseLogicUserData;
        visitor.m_cellBox = cellBox;
        TriangleRingQueue queue;
        TriangleStatusInGrid visited;
        // The visited marks are sized by the same cell box the traversal gets below; the two must
        // stay equal.
        if (!queue.Init(workingMemory) || !visited.Init(workingMemory, cellBox))
            return DiskCollisionQueryResult_LackOfWorkingMemory;
        BreadthFirstSearchTraversal<DiskCollisionVisitor<TraverseLogic>> traversal(
            *m_database->m_activeNavFloorGrid, visitor, queue, visited, cellBox,
            collect ? &collector.m_triangles : nullptr);
        // A non-zero code from the start triangle skips the search and is translated like a search
        // failure.
        u32 code = traversal.SetStartTriangle(m_centerTrianglePtr.GetRawPtr());
        if (code == 0) code = traversal.Search();
        if (code != 0) return GetResultFromTraversalResult(code);
        // Reached when the traversal ended without an error code, so the visitor's flag alone
        // decides.
        return visitor.m_collision ? DiskCollisionQueryResult_Collision
                                   : DiskCollisionQueryResult_NoCollision;
    }();
    QueryDynamicOutput::SetFromWorkingMemory(collector);
}

} // namespace Ostra
