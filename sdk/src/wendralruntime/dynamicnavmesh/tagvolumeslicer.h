#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/dynamicnavmesh/edgeintersector.h"
#include "wendralruntime/dynamicnavmesh/sliceedge.h"
#include "wendralruntime/math/vec2f.h"

namespace Ostra {

// An end of a slice edge: its point, 2i or 2i + 1 for edge i, and its kind (0 contour edge, 2
// iso piece, 1 border piece).
using SlicerEdgeEnd = ArrangementPoint;

class Database;
class DisplayListScope;
class NavFloor;
class TagVolume;
class WorkingMemory;

// The footprint of one tag volume on one floor: closed polylines, in pixels from the cell origin,
// around the part of the floor inside the volume's contour and altitude range. The floor's in-range
// boundary (contour lines) is cut against the contour, the contour pieces off the floor are dropped,
// and loops are traced from what remains.
class TagVolumeSlicer {
public:
    enum Result : u8 { Result_NotConcerned = 0, Result_Sliced = 1, Result_Failed = 2 };
    enum VertexStatus : i32 {
        VertexStatus_OnFloor = 0,
        VertexStatus_OffFloor = 1,
        VertexStatus_Undecided = 2
    };
    // Each polyline holds one point pair per segment (start, end, start, end, ...).
    using Polylines = Array<Array<CoordPos>>;

    TagVolumeSlicer(Database *database, NavFloor *floor, WorkingMemory *workingMemory);

    // 0: the volume does not concern the floor (nothing written); 1: loops written; 2: failed
    // (working memory, or a trace that does not close).
    u8 Slice(const TagVolume &tagVolume, Polylines *output, DisplayListScope *displayList);
    // Logs the volume as a text that reproduces the case.
    void DumpTagVolume(const TagVolume &tagVolume) const;

    // The status of a contour vertex standing on the floor at altitude z.
    static i32 ComputeAltitudeStatus(float altMin, float altMax, float z);

    // Steps, in the order Slice runs them.
    void AddContourEdges();
    // Contour edges first, then by start (x, then y), end and index: the arrangement takes the
    // contour edges as the leading run.
    static void SortEdges(SliceEdge *edges, u32 count);
    // Two ends per edge, in edge order; the buffer has room for them.
    static void CollectEdgeEnds(const SliceEdge *edges, u32 count, WorkingMemArray<SlicerEdgeEnd> &out);
    void CollectPointsOnEdges();
    // The contour with its cut vertices inserted; a contour step without an edge (two equal
    // points) adds nothing.
    void BuildContourPoints();
    void SplitEdges();

    Database *m_database;
    NavFloor *m_floor;
    WorkingMemory *m_workingMemory;
    float m_altMin = 0.0f;
    float m_altMax = 0.0f;
    Box2i m_contourBox;
    Box2i m_enlargedBox;
    Array<CoordPos> m_contour; // closed
    Array<i32> m_vertexStatus;
    Array<CoordPos> m_refinedContour;
    Array<SliceEdge> m_sliceEdges;
    Array<SlicerSubEdge> m_pieces;
    Polylines *m_output = nullptr;
    u16 m_loopStamp = 0;

    // Per slice edge, its vertex list in the arrangement; the vertices while it runs.
    Array<Array<u32>> m_edgeVertices;
    const CoordPos *m_vertices = nullptr;

private:
    u8 ComputeContour(const TagVolume &tagVolume);
    bool ComputeContourLinesAndStatus(DisplayListScope *displayList);
    bool RunArrangement();
    void SetContourVertexOnFloor(u32 contourStep, const CoordPos &at);
    void CancelDuplicates(Array<u8> &removed);
    bool Trace(Array<u8> &removed, bool fromContour);
    u32 FindNextPiece(const CoordPos &current, const CoordPos &previous, u32 startPiece, u32 lastTaken,
                      const Array<u8> &removed, bool fromContour) const;
    bool KeepsFloorLoop(const Array<CoordPos> &polyline) const;
    void DrawEdges(DisplayListScope *displayList, bool pieces) const;
    void DrawOutput(DisplayListScope *displayList) const;
    Vec3f ToWorld(const CoordPos &pixel, float altitude) const;

    CoordPos m_cellOrigin;
    u32 m_firstFloorPiece = 0;
};

} // namespace Ostra
