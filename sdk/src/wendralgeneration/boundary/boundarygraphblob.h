/*
 * Defines the flat records of a boundary graph file and the builder that fills them.
 * BoundaryGraphBlob is the root and holds one array per kind of record; floors and polylines own
 * nested index lists. The records hold no pointers, and the asserts pin their sizes, so changing a
 * field changes the file layout.
 */
#pragma once

#include "wendralgeneration/boundary/boundarygraph.h"
#include "wendralgeneration/common/generatorsystem.h"
#include "wendralruntime/blob/blobbuilder.h"

namespace Ostra {

// A boundary graph as its intermediate file holds it; records name one another by index, -1 for
// none.
struct BoundaryVertexBlob {
    i32 m_x, m_y; // the corner cell plus the cell's pixel box minimum
    float m_altitude;
    i32 m_in[4], m_out[4];
    i32 m_type, m_index;
};
struct BoundaryEdgeBlob {
    i32 m_direction, m_type, m_start, m_end, m_next, m_twin, m_index;
};
// m_firstEdge is -1 when the contour starts at a ring edge, because those are written without an
// index.
struct BoundaryContourBlob {
    u32 m_edgeCount;
    i32 m_firstEdge;
    u32 m_clockwise;
    i32 m_floor, m_index;
};
struct BoundaryFloorContoursBlob {
    i32 m_floor;
    BlobArray<i32> m_contours;
};
struct BoundaryPolylineBlob {
    u32 m_closed;
    BlobArray<i32> m_vertices;
};
struct BoundarySegmentBlob {
    i32 m_type, m_start, m_end, m_next, m_twin, m_index;
};
struct BoundaryPolygonBlob {
    u32 m_segmentCount;
    i32 m_firstSegment;
    u32 m_clockwise;
    i32 m_floor, m_index;
};
struct BoundaryFloorPolygonsBlob {
    i32 m_floor;
    BlobArray<i32> m_polygons;
};
struct BoundaryGraphBlob {
    float m_pixelSize = 0.0f;
    GeneratorPixelMetrics m_metrics;
    GeneratorCellDescriptor m_descriptor;
    BlobArray<BoundaryVertexBlob> m_vertices;
    BlobArray<BoundaryEdgeBlob> m_edges;
    BlobArray<BoundaryContourBlob> m_contours;
    BlobArray<BoundaryFloorContoursBlob> m_floors;
    BlobArray<BoundaryPolylineBlob> m_polylines;
    BlobArray<BoundarySegmentBlob> m_segments;
    BlobArray<BoundaryPolygonBlob> m_polygons;
    BlobArray<BoundaryFloorPolygonsBlob> m_floorPolygons;
};
// The 12-byte records are a 4-byte field plus a BlobArray of 8 bytes, which therefore needs no
// more than 4-byte alignment.
static_assert(sizeof(BoundaryVertexBlob) == 52 && sizeof(BoundaryEdgeBlob) == 28 &&
              sizeof(BoundaryContourBlob) == 20 && sizeof(BoundaryFloorContoursBlob) == 12 &&
              sizeof(BoundaryPolylineBlob) == 12 && sizeof(BoundarySegmentBlob) == 24 &&
              sizeof(BoundaryPolygonBlob) == 20 && sizeof(BoundaryFloorPolygonsBlob) == 12);
// The eight arrays take 64 bytes and m_pixelSize 4, which leaves 140 for the metrics and the
// descriptor. A change to either of those types trips this assert too.
static_assert(sizeof(BoundaryGraphBlob) == 208);

class BoundaryGraphBlobBuilder final : public BlobBuilder<BoundaryGraphBlob> {
public:
    BoundaryGraphBlobBuilder(const BoundaryGraph &graph, float pixelSize,
                             const GeneratorPixelMetrics &metrics)
        : m_graph(graph), m_pixelSize(pixelSize), m_metrics(metrics) {}
    void DoBuild() override;

private:
    // Held by reference, as is m_metrics, so both must outlive the builder.
    const BoundaryGraph &m_graph;
    float m_pixelSize;
    const GeneratorPixelMetrics &m_metrics;
};

} // namespace Ostra
