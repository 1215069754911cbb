/*
 * Flattens a boundary graph into one relocatable record tree and writes it to the selected cells'
 * intermediate file. WriteIntermediate hands the graph to a builder, whose Build fills the handler
 * through DoBuild before the file system gets it. DoBuild copies the graph's objects and turns
 * pointers between them into m_index values. It has to request the same arrays whether or not
 * IsWriting holds, so the counts come from the graph and the stores alone are guarded.
 */
#include "wendralgeneration/boundary/boundarygraphblob.h"

#include "wendralgeneration/generator/cellintermediatepath.h"
#include "wendralruntime/blob/blobhandler.h"

namespace Ostra {

namespace {
template <typename T> i32 IndexOf(const T *record) {
    return record ? record->m_index : -1;
}
// Ring edges have no index of their own.
i32 EdgeIndex(const BoundaryEdge *edge) {
    return edge && !edge->m_ring ? edge->m_index : -1;
}
} // namespace

void BoundaryGraphBlobBuilder::DoBuild() {
    BoundaryGraphBlob *root = GetRoot();
    const GeneratorCellDescriptor &d = m_graph.GetDescriptor();
    if (IsWriting()) {
        root->m_pixelSize = m_pixelSize;
        root->m_metrics = m_metrics;
        root->m_descriptor = d;
    }
    const Array<BoundaryVertex *> &vertices = m_graph.GetVertices();
    BoundaryVertexBlob *v =
        AllocArray(BlobField(root, &BoundaryGraphBlob::m_vertices), u32(vertices.GetSize()));
    // v can be null, in which case the array has been requested but there is nothing to fill. The
    // loops over edges, contours, segments and polygons rely on the same check.
    for (uptr i = 0; v && i < vertices.GetSize(); ++i) {
        const BoundaryVertex &s = *vertices[i];
        BoundaryVertexBlob &o = v[i];
        o.m_x = s.m_x + d.cellPixelBox.minX;
        o.m_y = s.m_y + d.cellPixelBox.minY;
        o.m_altitude = s.m_altitude;
        for (u32 k = 0; k < 4; ++k) {
            // An empty slot and a slot holding a ring edge both become -1, so the file does not
            // tell them apart.
            o.m_in[k] = EdgeIndex(s.m_in[k]);
            o.m_out[k] = EdgeIndex(s.m_out[k]);
        }
        o.m_type = s.m_type;
        o.m_index = s.m_index;
    }
    const Array<BoundaryEdge *> &edges = m_graph.GetEdges();
    BoundaryEdgeBlob *e = AllocArray(BlobField(root, &BoundaryGraphBlob::m_edges), u32(edges.GetSize()));
    for (uptr i = 0; e && i < edges.GetSize(); ++i) {
        const BoundaryEdge &s = *edges[i];
        // The values follow the field order of BoundaryEdgeBlob. They are all integers, so a
        // swapped pair would still compile; change both places together.
        e[i] = {s.m_direction,       s.m_type, IndexOf(s.m_start), IndexOf(s.m_end), EdgeIndex(s.m_next),
                EdgeIndex(s.m_twin), s.m_index};
    }
    const Array<BoundaryContour *> &contours = m_graph.GetContours();
    BoundaryContourBlob *c =
        AllocArray(BlobField(root, &BoundaryGraphBlob::m_contours), u32(contours.GetSize()));
    for (uptr i = 0; c && i < contours.GetSize(); ++i) {
        const BoundaryContour &s = *contours[i];
        c[i] = {s.m_edgeCount, EdgeIndex(s.m_first), s.m_clockwise ? 1u : 0u, s.m_floor, s.m_index};
    }
    const Array<BoundaryFloor> &floors = m_graph.GetFloors();
    BoundaryFloorContoursBlob *f =
        AllocArray(BlobField(root, &BoundaryGraphBlob::m_floors), u32(floors.GetSize()));
    // There is no test of f here, unlike the flat arrays above: each floor owns a nested array
    // that must be requested even when nothing is written. The polyline and floor polygon loops do
    // the same.
    for (uptr i = 0; i < floors.GetSize(); ++i) {
        BoundaryFloorContoursBlob *out = BlobElement(f, i);
        if (IsWriting()) out->m_floor = floors[i].m_index;
        i32 *list =
            AllocArray(BlobField(out, &BoundaryFloorContoursBlob::m_contours), floors[i].m_contourCount);
        u32 k = 0;
        // Only the end of the chain stops this loop, so m_contourCount must equal the number of
        // contours linked through m_nextInFloor. A null list skips the walk.
        for (const BoundaryContour *s = floors[i].m_firstContour; list && s; s = s->m_nextInFloor)
            list[k++] = s->m_index;
    }
    const Array<BoundaryPolyline *> &polylines = m_graph.GetPolylines();
    BoundaryPolylineBlob *p =
        AllocArray(BlobField(root, &BoundaryGraphBlob::m_polylines), u32(polylines.GetSize()));
    for (uptr i = 0; i < polylines.GetSize(); ++i) {
        BoundaryPolylineBlob *out = BlobElement(p, i);
        if (IsWriting()) out->m_closed = polylines[i]->m_closed ? 1u : 0u;
        i32 *list = AllocArray(BlobField(out, &BoundaryPolylineBlob::m_vertices), polylines[i]->m_nodeCount);
        u32 k = 0;
        // The node order is kept, and m_nodeCount must match the chain length because k is not
        // compared with it.
        for (const BoundaryNode *n = polylines[i]->m_first; list && n; n = n->m_next)
            list[k++] = n->m_vertex->m_index;
    }
    const Array<BoundarySegment *> &segments = m_graph.GetSegments();
    BoundarySegmentBlob *s =
        AllocArray(BlobField(root, &BoundaryGraphBlob::m_segments), u32(segments.GetSize()));
    for (uptr i = 0; s && i < segments.GetSize(); ++i) {
        const BoundarySegment &r = *segments[i];
        s[i] = {r.m_type,          IndexOf(r.m_start), IndexOf(r.m_end),
                IndexOf(r.m_next), IndexOf(r.m_twin),  r.m_index};
    }
    const Array<BoundaryPolygon *> &polygons = m_graph.GetPolygons();
    BoundaryPolygonBlob *g =
        AllocArray(BlobField(root, &BoundaryGraphBlob::m_polygons), u32(polygons.GetSize()));
    for (uptr i = 0; g && i < polygons.GetSize(); ++i) {
        const BoundaryPolygon &r = *polygons[i];
        g[i] = {r.m_segmentCount, IndexOf(r.m_first), r.m_clockwise ? 1u : 0u, r.m_floor, r.m_index};
    }
    BoundaryFloorPolygonsBlob *fp =
        AllocArray(BlobField(root, &BoundaryGraphBlob::m_floorPolygons), u32(floors.GetSize()));
    // Walks the floors a second time, since contours and polygons go to separate arrays; entry i
    // describes the same floor in both.
    for (uptr i = 0; i < floors.GetSize(); ++i) {
        BoundaryFloorPolygonsBlob *out = BlobElement(fp, i);
        if (IsWriting()) out->m_floor = floors[i].m_index;
        i32 *list =
            AllocArray(BlobField(out, &BoundaryFloorPolygonsBlob::m_polygons), floors[i].m_polygonCount);
        u32 k = 0;
        for (const BoundaryPolygon *r = floors[i].m_firstPolygon; list && r; r = r->m_nextInFloor)
            list[k++] = r->m_index;
    }
}

bool BoundaryGraph::WriteIntermediate(GeneratorSystem &system) const {
    // With no cells selected there is nothing to write, and that counts as success.
    if (!system.HasSelectedCells()) return true;
    BoundaryGraphBlobBuilder builder(*this, system.GetParameters().m_pixelSize, system.GetPixelMetrics());
    Ptr<BlobHandler> handler;
    handler.Adopt(new TypedBlobHandler<BoundaryGraphBlob>());
    // Build must succeed before the write, as it fills the handler; the Ptr frees the handler on
    // each return path.
    if (!handler || !builder.Build(*handler)) return false;
    const String path = CellIntermediatePath(m_descriptor.cellX, m_descriptor.cellY, "BoundaryGraphCell");
    return GeneratorFileSystem::WriteBlobFile(system, path.CStr(), *handler, 1) != 0;
}

} // namespace Ostra
