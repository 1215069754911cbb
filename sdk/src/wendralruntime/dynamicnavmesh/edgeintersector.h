#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/dynamicnavmesh/rawedge.h"
#include "wendralruntime/querysystem/workingmemcontainers/workingmemarray.h"

namespace Ostra {

class DisplayListScope;

// A point of an arrangement: an edge end (2e, 2e + 1) or a crossing, with its number and, for the
// tag-volume slicing, what made it.
struct ArrangementPoint {
    CoordPos m_pos;
    u32 m_number = 0;
    u32 m_kind = 0;
};

// The steps the edge intersection shares with the tag-volume slicing.
namespace Arrangement {
// Sorts the points, gives each distinct position one vertex (in sorted order) and rewrites every
// list's point numbers into vertex numbers. False when working memory runs out.
bool MergeVertices(WorkingMemory *workingMemory, WorkingMemArray<ArrangementPoint> &points,
                   WorkingMemArray<CoordPos> &vertices, Array<u32> *lists, u32 listCount);
// Appends to each edge's list the vertices that lie on it (other than its ends): inside its box
// for a horizontal or vertical edge, else by the hot-pixel test.
void AddVerticesOnEdge(const CoordPos &start, const CoordPos &end, const CoordPos *vertices, u32 vertexCount,
                       Array<u32> &list);
// Orders a list along its edge by the squared distance of its vertices from the reference and
// drops consecutive repeats.
void OrderList(Array<u32> &list, const CoordPos &reference, const CoordPos *vertices, bool decreasing);
} // namespace Arrangement

// Turns the raw edges of one floor into a planar arrangement: crossings become vertices, vertices
// on edges split them, and each raw edge is cut into sub-edges between consecutive vertices.
class EdgeIntersector {
public:
    // Raw edges sorted by first end, then second end. False when working memory runs out.
    bool ComputeIntersections(WorkingMemory *workingMemory, const RawEdge *rawEdges, u32 rawEdgeCount,
                              Array<SubEdge> &subEdges);
    void Display(const RawEdge *rawEdges, u32 rawEdgeCount, const CoordPos *vertices, u32 vertexCount,
                 DisplayListScope *displayList) const;
    // No two sub-edges cross other than at shared ends; the first crossing is drawn.
    bool Validate(const RawEdge *rawEdges, u32 rawEdgeCount, const CoordPos *vertices,
                  DisplayListScope *displayList) const;
    // The hot-pixel test: P on the segment, or the segment passes through P's pixel diagonals at P.
    static bool IsPointOnEdge(const CoordPos &p, const CoordPos &a, const CoordPos &b);

    Array<Array<u32>> m_vertexLists;
    DisplayListScope *m_displayList = nullptr;
    DisplayListScope *m_secondDisplayList = nullptr;
    float m_integerPrecision = 1.0f;
    CoordPos m_cellOriginInPixels;
};

// The order of sub-edges along the sweep line at m_x.
struct SubEdgeComparator {
    i32 m_x = 0;
    const i32 *m_reverse = nullptr;

    bool IsLess(const SubEdge &a, const SubEdge &b) const;
};

namespace IntegerSegment {
// 1 when P is left of S->E, -1 right, 0 on its line (64-bit products).
i32 GetSide(const CoordPos &s, const CoordPos &e, const CoordPos &p);
inline i32 GetSide(const SubEdge &segment, const CoordPos &p) {
    return GetSide(segment.m_start, segment.m_end, p);
}
} // namespace IntegerSegment

// The query's sub-edge order: by start (x, then y), equal starts by the comparator at that x.
void SortSubEdgesForSweep(SubEdge *subEdges, u32 count);

} // namespace Ostra
