#pragma once

#include "wendralgeneration/generator/chunkedpool.h"
#include "wendralgeneration/generator/generatorcelldescriptor.h"
#include "wendralgeneration/navraster/dynamicnavrastercell.h"
#include "wendralruntime/containers/array.h"

namespace Ostra {

class GeneratorSystem;
struct BoundaryVertex;
struct BoundaryEdge;
struct BoundaryContour;
struct BoundaryPolyline;
struct BoundaryPolygon;
struct BoundarySegment;
struct BoundaryFloor;

// Edge types: 0 to 3 the cell border on +X, +Y, -X, -Y; 4 another floor; 5 another colour of the
// floor; 6 a wall or a plain hole; 7 a hole's erosion border.
enum BoundaryEdgeType : i32 {
    BoundaryEdge_CellBorderPlusX = 0,
    BoundaryEdge_CellBorderPlusY = 1,
    BoundaryEdge_CellBorderMinusX = 2,
    BoundaryEdge_CellBorderMinusY = 3,
    BoundaryEdge_OtherFloor = 4,
    BoundaryEdge_OtherColour = 5,
    BoundaryEdge_Wall = 6,
    BoundaryEdge_HoleErosion = 7,
};

// Vertex types: 0 plain, 1 junction (kept by simplification), 2 pinched, 3 wall-to-hole transition
// (only while vertices are built).
enum BoundaryVertexType : i32 {
    BoundaryVertex_Plain = 0,
    BoundaryVertex_Junction = 1,
    BoundaryVertex_Pinched = 2,
    BoundaryVertex_Transition = 3,
};

// 16 bytes: one is made for every pixel of the cell and most have no edge, so their edges live in
// slots taken by the pixels that have one.
struct BoundaryPixel {
    // Left as it is when an array of them is sized: every one is written before it is read.
    BoundaryPixel() {}
    BoundaryPixel(NavRasterPixel *pixel, u16 x, u16 y) : m_pixel(pixel), m_x(x), m_y(y), m_edgeSlot(0) {}
    // Read through the nav raster pixel: indexing the pixels then touches only their columns.
    i32 Floor() const { return m_pixel->m_floorIndex; }
    i32 Colour() const { return m_pixel->m_colour; }
    NavRasterPixel *m_pixel;
    u16 m_x, m_y;   // relative to the output box
    u32 m_edgeSlot; // 1 + its slot of four edges (by side), 0 while it has none
};

// On a pixel corner cell (x, y): the corner shared by pixels (x, y) to (x + 1, y + 1).
struct BoundaryVertex {
    i32 m_x = 0, m_y = 0;
    float m_altitude = 0.0f;
    BoundaryEdge *m_in[4] = {};  // by edge direction
    BoundaryEdge *m_out[4] = {}; // by edge direction
    i32 m_type = BoundaryVertex_Plain;
    i32 m_index = -1;
};

// On one side of one pixel, the pixel on its left: an edge on side s runs in direction s + 1.
struct BoundaryEdge {
    i32 m_index = -1; // among the interior edges
    i32 m_direction = 0;
    i32 m_type = 0;
    BoundaryVertex *m_start = nullptr, *m_end = nullptr;
    i32 m_floor = -1, m_colour = -1;
    bool m_ring = false;
    bool m_reversed = false; // runs against its polyline
    BoundaryEdge *m_twin = nullptr, *m_next = nullptr;
    BoundaryContour *m_contour = nullptr;
    BoundaryPolyline *m_polyline = nullptr;
    BoundarySegment *m_segment = nullptr;
    i32 m_halfEdge = -1; // filled by the floor builder
};

struct BoundaryPolylineRef {
    BoundaryPolyline *m_polyline = nullptr;
    bool m_reversed = false;
    BoundaryPolylineRef *m_next = nullptr;
};

struct BoundaryContour {
    i32 m_index = -1;
    u32 m_edgeCount = 0;
    BoundaryEdge *m_first = nullptr;
    bool m_clockwise = false; // holes
    i32 m_floor = -1, m_colour = -1;
    BoundaryPolylineRef *m_firstRef = nullptr, *m_lastRef = nullptr;
    BoundaryContour *m_nextInFloor = nullptr;
};

struct BoundaryNode {
    float m_x = 0.0f, m_y = 0.0f, m_altitude = 0.0f; // pixels, pixels, world units
    BoundaryVertex *m_vertex = nullptr;
    BoundaryEdge *m_before = nullptr, *m_after = nullptr;
    BoundaryNode *m_prev = nullptr, *m_next = nullptr;
    bool m_removed = false;
};

struct BoundaryPolyline {
    i32 m_index = -1;
    bool m_closed = false;
    bool m_clockwise = false;
    i32 m_type = 0;
    BoundaryNode *m_first = nullptr, *m_last = nullptr;
    u32 m_nodeCount = 0;
};

struct BoundaryPolygon {
    i32 m_index = -1;
    u32 m_segmentCount = 0;
    BoundarySegment *m_first = nullptr, *m_last = nullptr;
    bool m_clockwise = false;
    i32 m_floor = -1, m_colour = -1;
    BoundaryFloor *m_floorRecord = nullptr;
    BoundaryPolygon *m_nextInFloor = nullptr;
};

struct BoundarySegment {
    i32 m_index = -1;
    i32 m_type = 0;
    BoundaryEdge *m_firstEdge = nullptr, *m_lastEdge = nullptr;
    BoundaryVertex *m_start = nullptr, *m_end = nullptr;
    i32 m_floor = -1, m_colour = -1;
    BoundaryPolygon *m_polygon = nullptr;
    BoundarySegment *m_next = nullptr, *m_twin = nullptr;
    i32 m_halfEdge = -1; // the floor half-edge built on it, set by the floor builder
};

struct BoundaryFloor {
    i32 m_index = -1;
    BoundaryContour *m_firstContour = nullptr, *m_lastContour = nullptr;
    BoundaryPolygon *m_firstPolygon = nullptr, *m_lastPolygon = nullptr;
    u32 m_contourCount = 0, m_polygonCount = 0;
};

// The borders of a cell's painted navigation raster traced on the pixel corners: edges where
// walking stops or the painted area changes, vertices where they meet, closed contours, polylines
// between junctions (then simplified), and per floor its polygons of straight segments.
class BoundaryGraph {
public:
    explicit BoundaryGraph(const DynamicNavRasterCell &navRaster);
    BoundaryGraph(const BoundaryGraph &) = delete;
    BoundaryGraph &operator=(const BoundaryGraph &) = delete;

    // False, with an error, on a spiral pattern, an inconsistent painting, a refused allocation or a
    // polyline that cannot be simplified. True also when there is no border at all.
    bool Build();
    // Writes the "BoundaryGraphCell" intermediate file of a run with selected cells. True when
    // written or not wanted.
    bool WriteIntermediate(GeneratorSystem &system) const;

    const GeneratorSystem &GetSystem() const { return m_system; }
    const GeneratorCellDescriptor &GetDescriptor() const { return m_descriptor; }
    i32 GetWidth() const { return m_width; }
    i32 GetHeight() const { return m_height; }
    const Array<BoundaryVertex *> &GetVertices() const { return m_vertices; }
    const Array<BoundaryEdge *> &GetEdges() const { return m_edges; } // the interior edges
    const Array<BoundaryContour *> &GetContours() const { return m_contours; }
    const Array<BoundaryPolyline *> &GetPolylines() const { return m_polylines; }
    const Array<BoundaryPolygon *> &GetPolygons() const { return m_polygons; }
    const Array<BoundarySegment *> &GetSegments() const { return m_segments; }
    Array<BoundaryFloor> &GetFloors() { return m_floors; }
    const Array<BoundaryFloor> &GetFloors() const { return m_floors; }
    // The pixels of the output column (x, y), relative to the output box.
    const BoundaryPixel *GetPixels(i32 x, i32 y, u32 &count) const {
        count = 0;
        if (x < 0 || y < 0 || x >= m_width || y >= m_height || m_columnStarts.IsEmpty()) return nullptr;
        const u32 *start = m_columnStarts.GetData() + (uptr(y) * uptr(m_width) + uptr(x));
        count = start[1] - start[0];
        return m_pixels.GetData() + start[0];
    }

    // The edge on the given side of a pixel, null when none.
    BoundaryEdge *GetEdge(const BoundaryPixel &p, u32 side) const {
        return p.m_edgeSlot ? m_edgeSlots[p.m_edgeSlot - 1].edges[side] : nullptr;
    }
    bool IsRing(const BoundaryPixel &p) const {
        return p.m_x == 0 || p.m_y == 0 || p.m_x == m_width - 1 || p.m_y == m_height - 1;
    }

    // Node storage of the polylines, for the simplifier.
    BoundaryNode *NewNode();
    void FreeNode(BoundaryNode *node);

private:
    bool IndexPixels();
    bool MakeEdges();
    bool MakeVertices();
    bool MakeVertexAt(i32 cx, i32 cy);
    bool MakeContours();
    bool MakePolylines();
    bool MakePolygons();
    BoundaryEdge *NewEdge(BoundaryPixel &pixel, u32 side, i32 type);
    bool PairEdges(BoundaryPixel &a, BoundaryPixel &b, u32 side, i32 type);
    void Queue(i32 cx, i32 cy);
    BoundaryPixel *Linked(const BoundaryPixel &p, u32 side) {
        static constexpr i32 StepX[4] = {1, 0, -1, 0}, StepY[4] = {0, 1, 0, -1};
        const i32 index = p.m_pixel->m_neighbours[side];
        if (index < 0) return nullptr;
        u32 count = 0;
        const BoundaryPixel *column = GetPixels(p.m_x + StepX[side], p.m_y + StepY[side], count);
        return column && u32(index) < count ? const_cast<BoundaryPixel *>(column) + index : nullptr;
    }
    BoundaryPolyline *NewPolyline(const BoundaryContour &contour, BoundaryEdge *first);
    bool AddNode(BoundaryPolyline &polyline, BoundaryVertex *vertex, BoundaryEdge *before,
                 BoundaryEdge *after);
    bool AddRef(BoundaryContour &contour, BoundaryPolyline *polyline, bool reversed);
    bool Fail(const char *what);

    const DynamicNavRasterCell &m_navRaster;
    const GeneratorSystem &m_system;
    GeneratorCellDescriptor m_descriptor;
    GeneratorIntBox m_outputBox;
    i32 m_width = 0, m_height = 0;

    struct EdgeSlot {
        BoundaryEdge *edges[4];
    };
    Array<BoundaryPixel> m_pixels;
    Array<EdgeSlot> m_edgeSlots;
    Array<u32> m_columnStarts; // w * h + 1
    Array<u32> m_cornerBits;
    Array<u32> m_cornerQueue; // cy * (w - 1) + cx

    ChunkedPool<BoundaryEdge> m_edgePool, m_ringEdgePool;
    ChunkedPool<BoundaryVertex> m_vertexPool;
    ChunkedPool<BoundaryContour> m_contourPool;
    ChunkedPool<BoundaryPolyline> m_polylinePool;
    ChunkedPool<BoundaryPolylineRef> m_refPool;
    ChunkedPool<BoundaryNode> m_nodePool;
    ChunkedPool<BoundaryPolygon> m_polygonPool;
    ChunkedPool<BoundarySegment> m_segmentPool;
    BoundaryNode *m_freeNodes = nullptr;

    Array<BoundaryEdge *> m_edges;
    Array<BoundaryVertex *> m_vertices;
    Array<BoundaryContour *> m_contours;
    Array<BoundaryPolyline *> m_polylines;
    Array<BoundaryPolygon *> m_polygons;
    Array<BoundarySegment *> m_segments;
    Array<BoundaryFloor> m_floors;
    bool m_failed = false;
};

} // namespace Ostra
