#pragma once

#include "wendralruntime/base/visualcolor.h"
#include "wendralruntime/containers/array.h"
#include "wendralruntime/dynamicnavmesh/sweepline.h"
#include "wendralruntime/math/vec2f.h"

namespace Ostra {

class DisplayListScope;

// One closed contour of an output polygon: per point the edge that ends at it.
struct PolygonBuilderContour {
    Array<CoordPos> m_points;
    Array<const ClassifiedEdge *> m_edges;
};

// An outer boundary and the holes inside it, each walking its edges in their own direction.
struct PolygonBuilderPolygon {
    PolygonBuilderContour m_outer;
    Array<PolygonBuilderContour> m_holes;
};

// Chains the classified edges of one region into closed contours, tells outer boundaries from
// holes and attaches every hole to the boundary around it. Tracing is budgeted: Build returns with
// paused set when the budget is spent, and the next Build call goes on where it stopped. Between
// calls only indices into the edge array are kept, so the array may not change but the builder
// holds no pointer of its own working buffers.
class PolygonBuilder {
public:
    static constexpr u32 DefaultWorkBudget = 15000;

    enum ContourClass : u8 {
        ContourClass_Hole = 0,  // counter-clockwise as traced
        ContourClass_Outer = 1, // clockwise or flat as traced
        ContourClass_Small = 2, // fewer than three points
    };

    struct Contour {
        PolygonBuilderContour m_traced; // in tracing order (against the edges' direction)
        u32 m_firstEdge = 0;            // index in the region's edge array
        CoordPos m_rightmost;
        u8 m_class = ContourClass_Small;
        i32 m_root = -1;
        i32 m_slot = -1;
    };

    // The region's edges sorted by x0 ascending, as the sweep delivers them; they must outlive
    // the builder's use. 0 when a buffer cannot be had.
    int Initialize(const ClassifiedEdge *const *edges, u32 count);
    // 1 with paused = 1 when tracing stopped on the budget; otherwise the polygons are appended to
    // output and 1 is returned. 0 when a contour does not close, a hole finds no boundary around
    // it, or a buffer cannot be had.
    int Build(Array<PolygonBuilderPolygon> &output, u32 &paused);

    int Trace(u32 &paused);
    int Classify();
    int AssignHoles();
    int WriteOutput(Array<PolygonBuilderPolygon> &output);

    // The ends an edge is walked between: forward from (x0, y0) to (x1, y1) when
    // (x0 < x1 ? d : -d) >= 0.
    static const CoordPos &GetWalkStart(const ClassifiedEdge &e);
    static const CoordPos &GetWalkEnd(const ClassifiedEdge &e);

    // Debug drawing; a coordinate is (coordinate x 128) x integer precision + origin in metres.
    // Each edge of the region as an arrow with its number, in its region's colour.
    void DisplayEdges(DisplayListScope &displayList, float integerPrecision, const Vec2f &origin) const;
    // Every contour of the output as arrows labelled with its polygon (and hole) index.
    static void DisplayPolygons(DisplayListScope &displayList, const Array<PolygonBuilderPolygon> &polygons,
                                float integerPrecision, const Vec2f &origin);
    // An open polyline with the index of each point.
    static void DisplayPolyline(DisplayListScope &displayList, const Array<CoordPos> &points,
                                const VisualColor &color, float integerPrecision, const Vec2f &origin);

    u32 m_workBudget = DefaultWorkBudget;
    Array<Contour> m_contours;

private:
    // Appends the next edge of the contour being traced; false when none continues it.
    bool FollowContour(Contour &contour, u32 &work);
    bool IsUsed(u32 i) const { return (m_used[i >> 5] >> (i & 31)) & 1u; }
    void SetUsed(u32 i) { m_used[i >> 5] |= 1u << (i & 31); }
    // The three points around the contour's leftmost point: arriving, leftmost, leaving.
    void GetLeftmostTurn(const Contour &contour, CoordPos &before, CoordPos &at, CoordPos &after) const;

    const ClassifiedEdge *const *m_edges = nullptr;
    u32 m_count = 0;
    Array<u32> m_used;
    Array<u32> m_candidates;
    u32 m_startIndex = 0;
    // The contour being followed when tracing paused: its current edge and point.
    u32 m_resumeEdge = 0;
    CoordPos m_resumePoint;
    u8 m_resuming = 0;
};

namespace DynamicNavMeshQueryUtils {
// Orders the classified edges by their ends (x0, y0, x1, y1; emission order on equal ends), so
// that each region's edges come in x0 order and the two copies of an edge between two regions lie
// side by side; writes each edge's position into its number and renumbers the region lists (each
// ascending, so in x0 order). False
// when a buffer cannot be had.
bool SortClassifiedEdges(SweepLineOutput &output);
} // namespace DynamicNavMeshQueryUtils

} // namespace Ostra
