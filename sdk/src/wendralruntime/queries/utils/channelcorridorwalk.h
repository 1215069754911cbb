#pragma once

#include "wendralruntime/channel/edgebordercollector.h"
#include "wendralruntime/channel/segmentvstriangletest.h"
#include "wendralruntime/database/activenavfloorgrid.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/navmesh/navhalfedge.h"
#include "wendralruntime/queries/utils/rayqueryutils.h"
#include "wendralruntime/queries/utils/traverselogic.h"
#include "wendralruntime/queries/utils/trianglebinaryheap.h"
#include "wendralruntime/querysystem/workingmemcontainers/trianglestatusingrid.h"

namespace Ostra {

// The best-first walk that hands a collector every border around its corridor: the triangles
// nearest to the corridor's axis first, crossing only the half-edges the collector finds relevant.
// A neighbour the traverse logic refuses is a border like the edge of the mesh.
template <typename TraverseLogic> class ChannelCorridorWalk {
public:
    ChannelCorridorWalk(WorkingMemory *workingMemory, Database *database, void *traverseLogicData)
        : m_workingMemory(workingMemory), m_database(database), m_traverseLogicData(traverseLogicData) {}

    // False for no seed, or when a working buffer is missing or cannot grow; the buffers are given
    // back in every case.
    bool CollectBordersInCorridor(const NavTrianglePtr *seeds, u32 seedCount, EdgeBorderCollector &collector);
    // The collector as a triangle: right side collapsed onto p2 when p3 differs from p1, else left
    // side collapsed onto p1; then the walk.
    bool CollectBordersInTriangle(const NavTrianglePtr *seeds, u32 seedCount, EdgeBorderCollector &collector,
                                  const Vec3f &p, const Vec3f &q, const Vec3f &p1, const Vec3f &p2,
                                  const Vec3f &p3, const Vec3f &p4);

private:
    struct NeighbourScratch {
        NavTriangleRawPtr m_triangle;
        bool m_crossable = false;
        bool m_visited = false;
        bool m_relevant = false;
    };
    // The floor of the last triangle met, at hand: a walk stays on a floor for many steps.
    struct FloorAtHand {
        RayWalkFloor m_walk;
        const float *m_altitudes = nullptr;
        float m_precision = 0.0f;

        const RayWalkFloor &Of(NavFloor *floor) {
            if (floor != m_walk.m_floor) {
                m_walk = RayWalkFloor::Of(floor);
                m_altitudes = floor->m_navFloorBlob->m_altitudes.GetValues();
                m_precision = floor->m_database->m_genMetrics.integerPrecision;
            }
            return m_walk;
        }
        // The start vertex of a half-edge in world units, as NavHalfEdgeRawPtr gives it.
        Vec3f Position(u32 halfEdge) const {
            const CoordPos64 c = m_walk.Vertex(halfEdge);
            const u32 vertex = NavHalfEdgeWord::GetStartVertex(m_walk.m_halfEdgeWords[halfEdge]);
            return Vec3f{float(c.x) * m_precision, float(c.y) * m_precision, m_altitudes[vertex]};
        }
    };
    // Hands the triangle's half-edges to the collector; which neighbours to visit in `out`.
    void VisitTriangle(const NavTriangleRawPtr &triangle, const TriangleStatusInGrid &visited,
                       EdgeBorderCollector &collector, FloorAtHand &floors, NeighbourScratch out[3]) const;
    static float KeyOf(const NavTriangleRawPtr &triangle, const SegmentVsTriangleTest &test,
                       FloorAtHand &floors);

    WorkingMemory *m_workingMemory;
    Database *m_database;
    void *m_traverseLogicData;
};

template <typename TraverseLogic>
bool ChannelCorridorWalk<TraverseLogic>::CollectBordersInCorridor(const NavTrianglePtr *seeds, u32 seedCount,
                                                                  EdgeBorderCollector &collector) {
    if (!seeds || seedCount == 0 || !m_database || !m_database->m_activeNavFloorGrid) return false;
    const ActiveNavFloorGrid &grid = *m_database->m_activeNavFloorGrid;
    TriangleBinaryHeap heap;
    TriangleStatusInGrid visited;
    if (!heap.Init(m_workingMemory)) return false;
    if (!visited.Init(m_workingMemory, grid.GetCellBox())) {
        heap.ReleaseWorkingMemoryBuffer();
        return false;
    }
    const SegmentVsTriangleTest keyTest(collector.m_start, collector.m_end,
                                        m_database->m_genMetrics.integerPrecision);
    FloorAtHand floors;
    bool ok = true;
    bool newly = false;
    for (u32 i = 0; ok && i < seedCount; ++i) {
        if (!seeds[i].IsValid()) continue;
        const NavTriangleRawPtr seed = seeds[i].GetRawPtr();
        ok = heap.MakeRoomForOne() &&
             visited.SetTriangleVisited(grid, seed, newly) == TriangleStatusInGrid::Code_Done;
        if (ok && newly) heap.Insert(TriangleBinaryHeapEntry{seed, 0.0f});
    }
    while (ok && !heap.IsEmpty()) {
        TriangleBinaryHeapEntry entry;
        heap.ExtractFirst(entry);
        NeighbourScratch scratch[3];
        VisitTriangle(entry.m_triangle, visited, collector, floors, scratch);
        for (u32 k = 0; ok && k < 3; ++k) {
            const NeighbourScratch &n = scratch[k];
            if (!n.m_crossable || n.m_visited || !n.m_relevant) continue;
            ok = visited.SetTriangleVisited(grid, n.m_triangle, newly) == TriangleStatusInGrid::Code_Done;
            if (!ok || !newly) continue;
            ok = heap.MakeRoomForOne();
            if (ok) heap.Insert(TriangleBinaryHeapEntry{n.m_triangle, KeyOf(n.m_triangle, keyTest, floors)});
        }
    }
    visited.ReleaseWorkingMemoryBuffer();
    heap.ReleaseWorkingMemoryBuffer();
    return ok;
}

template <typename TraverseLogic>
void ChannelCorridorWalk<TraverseLogic>::VisitTriangle(const NavTriangleRawPtr &triangle,
                                                       const TriangleStatusInGrid &visited,
                                                       EdgeBorderCollector &collector, FloorAtHand &floors,
                                                       NeighbourScratch out[3]) const {
    const RayWalkFloor floor = floors.Of(triangle.m_navFloor);
    const u32 first = 3 * triangle.m_triangleIndex;
    const Vec3f corners[3] = {floors.Position(first), floors.Position(first + 1), floors.Position(first + 2)};
    for (u32 k = 0; k < 3; ++k) {
        NeighbourScratch &n = out[k];
        const NavHalfEdgeRawPtr across = RayQueryUtils::CrossHalfEdge(floor, first + k);
        if (across.IsValid()) {
            // Another floor's blob is far in memory: its header is fetched while the half-edges are
            // tested, before the visited table and the key read it.
            if (across.m_navFloor != floor.m_floor) __builtin_prefetch(across.m_navFloor->m_navFloorBlob);
            n.m_triangle =
                NavTriangleRawPtr{across.m_navFloor, NavHalfEdgeTriangle(across.GetHalfEdgeIndex())};
            n.m_crossable =
                NavTriangleRawPtr::CanBeTraversed<TraverseLogic>(m_traverseLogicData, n.m_triangle, nullptr);
        }
        n.m_visited = n.m_crossable && visited.IsTriangleVisited(n.m_triangle);
    }
    for (u32 k = 0; k < 3; ++k) {
        NeighbourScratch &n = out[k];
        n.m_relevant =
            n.m_visited || collector.AddBorderHalfEdge(NavHalfEdgeRawPtr(floor.m_floor, first + k),
                                                       corners[k], corners[(k + 1) % 3], n.m_crossable) == 1;
    }
}

template <typename TraverseLogic>
float ChannelCorridorWalk<TraverseLogic>::KeyOf(const NavTriangleRawPtr &triangle,
                                                const SegmentVsTriangleTest &test, FloorAtHand &floors) {
    const RayWalkFloor &floor = floors.Of(triangle.m_navFloor);
    const u32 first = 3 * triangle.m_triangleIndex;
    // The floors beyond the triangle's links are fetched while it waits in the heap: its visit
    // crosses them.
    for (u32 k = 0; k < 3; ++k) {
        const u32 word = floor.m_halfEdgeWords[first + k];
        const u32 index = NavHalfEdgeWord::GetIndex(word);
        if (!NavHalfEdgeWord::HasPair(word) && NavHalfEdgeWord::IsLink(word) &&
            index < floor.m_floor->m_linkCount)
            __builtin_prefetch(floor.m_floor->GetLinks()[index].m_navFloor);
    }
    float key = 0.0f;
    test.Test(floor.Vertex(first), floor.Vertex(first + 1), floor.Vertex(first + 2), key);
    return key;
}

template <typename TraverseLogic>
bool ChannelCorridorWalk<TraverseLogic>::CollectBordersInTriangle(const NavTrianglePtr *seeds, u32 seedCount,
                                                                  EdgeBorderCollector &collector,
                                                                  const Vec3f &p, const Vec3f &q,
                                                                  const Vec3f &p1, const Vec3f &p2,
                                                                  const Vec3f &p3, const Vec3f &p4) {
    const float precision = m_database->m_genMetrics.integerPrecision;
    const bool rightCollapsed = p3.x != p1.x || p3.y != p1.y || p3.z != p1.z;
    const bool valid = rightCollapsed ? collector.InitializeRightCollapsed(precision, p, q, p1, p3, p2)
                                      : collector.InitializeLeftCollapsed(precision, p, q, p1, p2, p4);
    return valid && CollectBordersInCorridor(seeds, seedCount, collector);
}

} // namespace Ostra
