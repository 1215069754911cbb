// The sorts of the floor rebuild's integer stages, all on the library's quick sort (explicit stack
// of 40 ranges, insertion below 10 elements, median of three; not stable).
#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/dynamicnavmesh/sliceedge.h"

namespace Ostra {

// Point indices by squared distance to the reference, ascending (descending when asked).
void SortIndicesByDistance(u32 *indices, u32 count, const CoordPos &reference, const CoordPos *points,
                           bool decreasing = false);
// Contour pieces first, then by start (x, then y), end, and the edge's index; the slice edges
// sort the same way (TagVolumeSlicer::SortEdges).
void SortSubEdges(SlicerSubEdge *subEdges, u32 count);

struct PointPair {
    CoordPos m_first;
    CoordPos m_second;
};
// By the first point (x, then y).
void SortPointPairs(PointPair *pairs, u32 count);
// Keeps the first of each run of equal values.
void RemoveConsecutiveDuplicates(Array<u32> &values);

} // namespace Ostra
