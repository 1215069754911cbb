/*
 * Gives the slicing stages their deterministic integer orders, and compacts index lists. Edges and
 * their pieces share one comparison, so both come out in the same sequence.
 */
#include "wendralruntime/dynamicnavmesh/slicingsorts.h"

#include "wendralruntime/base/quicksort.h"
#include "wendralruntime/dynamicnavmesh/tagvolumeslicer.h"

namespace Ostra {

namespace {

// The square orders points as the distance would, without a root or rounding: (3,4) from the
// origin gives 25.
i64 SquaredDistanceFrom(const CoordPos &a, const CoordPos &b) {
    const i64 dx = i64(a.x) - b.x, dy = i64(a.y) - b.y;
    return dx * dx + dy * dy;
}

// Contour first, then ends, then index.
bool SliceOrderLess(const CoordPos &aStart, const CoordPos &aEnd, u32 aType, u32 aIndex,
                    const CoordPos &bStart, const CoordPos &bEnd, u32 bType, u32 bIndex) {
    // Tested explicitly, because Contour has the highest type value and would otherwise sort last.
    const bool aContour = aType == SliceEdgeType_Contour, bContour = bType == SliceEdgeType_Contour;
    if (aContour != bContour) return aContour;
    if (!(aStart == bStart)) return IsLessXY(aStart, bStart);
    if (!(aEnd == bEnd)) return IsLessXY(aEnd, bEnd);
    return aIndex < bIndex;
}

} // namespace

void SortIndicesByDistance(u32 *indices, u32 count, const CoordPos &reference, const CoordPos *points,
                           bool decreasing) {
    // Only the indices move; points stays as it is and must cover every index.
    QuickSort(indices, 0, count, [&](u32 a, u32 b) {
        const i64 da = SquaredDistanceFrom(points[a], reference),
                  db = SquaredDistanceFrom(points[b], reference);
        return decreasing ? da > db : da < db;
    });
}

// Each piece must have its m_edge set, as type and index are read through it.
void SortSubEdges(SlicerSubEdge *subEdges, u32 count) {
    QuickSort(subEdges, 0, count, [](const SlicerSubEdge &a, const SlicerSubEdge &b) {
        return SliceOrderLess(a.m_start, a.m_end, a.m_edge->m_type, a.m_edge->m_index, b.m_start, b.m_end,
                              b.m_edge->m_type, b.m_edge->m_index);
    });
}

void TagVolumeSlicer::SortEdges(SliceEdge *edges, u32 count) {
    QuickSort(edges, 0, count, [](const SliceEdge &a, const SliceEdge &b) {
        return SliceOrderLess(a.m_start, a.m_end, a.m_type, a.m_index, b.m_start, b.m_end, b.m_type,
                              b.m_index);
    });
}

void SortPointPairs(PointPair *pairs, u32 count) {
    QuickSort(pairs, 0, count,
              [](const PointPair &a, const PointPair &b) { return IsLessXY(a.m_first, b.m_first); });
}

// Compacts in place. {4, 4, 7, 4} becomes {4, 7, 4}, so only sorted input ends up free of all
// duplicates.
void RemoveConsecutiveDuplicates(Array<u32> &values) {
    uptr kept = 0;
    for (uptr i = 0; i < values.GetSize(); ++i)
        if (kept == 0 || values[kept - 1] != values[i]) values[kept++] = values[i];
    values.Resize(kept);
}

} // namespace Ostra
