/*
 * Sorts the classified edges by their end points, so that edges with equal ends become neighbours,
 * then renumbers the edges and the regions' references to them by sorted position.
 */
#include "wendralruntime/base/quicksort.h"
#include "wendralruntime/dynamicnavmesh/polygonbuilder.h"

namespace Ostra {

bool DynamicNavMeshQueryUtils::SortClassifiedEdges(SweepLineOutput &output) {
    Array<ClassifiedEdge> &edges = output.m_edges;
    QuickSort(edges.GetData(), 0, edges.GetSize(), [](const ClassifiedEdge &a, const ClassifiedEdge &b) {
        if (a.m_start.x != b.m_start.x) return a.m_start.x < b.m_start.x;
        if (a.m_start.y != b.m_start.y) return a.m_start.y < b.m_start.y;
        if (a.m_end.x != b.m_end.x) return a.m_end.x < b.m_end.x;
        if (a.m_end.y != b.m_end.y) return a.m_end.y < b.m_end.y;
        return a.m_edgeNumber < b.m_edgeNumber;
    });
    Array<u32> newPosition;
    if (!newPosition.Resize(edges.GetSize())) return false;
    for (uptr i = 0; i < edges.GetSize(); ++i) {
        // Read before the number is overwritten below: an edge numbered 5 that sorts to place 2
        // sets newPosition[5] to 2, and a region entry of 5 later becomes 2.
        const uptr old = uptr(edges[i].m_edgeNumber);
        if (old < newPosition.GetSize()) newPosition[old] = u32(i);
        edges[i].m_edgeNumber = i32(i);
    }
    for (Array<u32> &region : output.m_regionEdges) {
        for (u32 &e : region)
            if (e < newPosition.GetSize()) e = newPosition[e];
        // The renumbering does not keep the entries ascending, so each list is sorted again.
        QuickSort(region.GetData(), 0, region.GetSize(), [](u32 a, u32 b) { return a < b; });
    }
    return true;
}

} // namespace Ostra
