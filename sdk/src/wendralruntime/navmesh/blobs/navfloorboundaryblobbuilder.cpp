/*
 * Collects a floor's boundary half-edges into a record with its own small vertex table. DoBuild
 * counts the edges and their distinct vertices to size the arrays, and WriteEdges fills them group
 * by group. WriteEdges also changes the floor: it stores each edge's position as the half-edge's
 * link index, which NavFloorBoundaryLinkBuilder later reads to build the floor blob's link tables.
 */
#include "wendralruntime/navmesh/blobs/navfloorboundaryblobbuilder.h"

#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/dynamicnavfloor.h"

namespace Ostra {

void NavFloorBoundaryBlobBuilder::DoBuild() {
    // The distinct vertices of the boundary half-edges.
    Array<u8> used(m_heap);
    used.Resize(m_floor.GetVertexCount());
    u32 vertexCount = 0, boundaryCount = 0;
    for (const DynamicNavFloorHalfEdge &h : m_floor.m_halfEdges) {
        if (h.m_type != DynamicNavHalfEdgeType_FloorBoundary &&
            h.m_type != DynamicNavHalfEdgeType_CellBoundary)
            continue;
        ++boundaryCount;
        // Neighbouring boundary edges share end points, so each vertex is counted once; WriteEdges
        // hands out no more numbers than this count.
        for (u32 v : {h.m_startVertex, h.m_endVertex}) {
            if (v < used.GetSize() && !used[v]) {
                used[v] = 1;
                ++vertexCount;
            }
        }
    }
    NavFloorBoundaryBlob *root = GetRoot();
    NavVertex *vertices = AllocArray(BlobField(root, &NavFloorBoundaryBlob::m_vertices), vertexCount);
    AllocArray(BlobField(root, &NavFloorBoundaryBlob::m_altitudes), vertexCount);
    AllocArray(BlobField(root, &NavFloorBoundaryBlob::m_edges), boundaryCount);
    if (!IsWriting()) return;
    for (u32 v = 0; v < vertexCount; ++v)
        vertices[v] = {255, 255}; // unused until numbered
    WriteEdges(*root, boundaryCount);
}

void NavFloorBoundaryBlobBuilder::WriteEdges(NavFloorBoundaryBlob &root, u32 boundaryCount) {
    DynamicNavFloor &f = m_floor;
    NavVertex *vertices = root.m_vertices.GetValues();
    float *altitudes = root.m_altitudes.GetValues();
    u32 *edges = root.m_edges.GetValues();
    Array<u32> numbers(m_heap); // the boundary number of each floor vertex, once it has one
    Array<u16> group(m_heap);
    // If either array cannot be allocated, the edges and the floor's link indices are left as they
    // were.
    if (!numbers.Resize(f.GetVertexCount()) || !group.Reserve(boundaryCount)) return;
    for (u32 &n : numbers)
        n = DynamicNavFloor::Invalid;
    u32 vertexCount = 0, written = 0;
    // Numbers vertices in order of first use and copies their data then: if floor vertex 7 comes
    // first it becomes 0, and later edges touching it get 0 again.
    auto number = [&](u32 v) {
        if (numbers[v] == DynamicNavFloor::Invalid && vertexCount < root.m_vertices.GetCount()) {
            const DynamicNavFloorVertex &vertex = f.m_vertices[v];
            vertices[vertexCount] = {u8(vertex.m_pos.x), u8(vertex.m_pos.y)};
            altitudes[vertexCount] = vertex.m_altitude;
            numbers[v] = vertexCount++;
        }
        return numbers[v];
    };
    // Groups 0-3: the cell sides East, North, West, South; group 4: the floor boundaries.
    for (u32 side = 0; side <= NavFloorBoundaryBlob::FloorBoundaryGroup; ++side) {
        group.Clear();
        for (u32 h = 0; h < f.GetHalfEdgeCount(); ++h) {
            const DynamicNavFloorHalfEdge &he = f.m_halfEdges[h];
            if (side < 4 ? he.m_type == DynamicNavHalfEdgeType_CellBoundary && he.m_cardinalDir == side
                         : he.m_type == DynamicNavHalfEdgeType_FloorBoundary)
                group.PushBack(u16(h));
        }
        // East and West edges have a constant x and are sorted along axis 1; North and South edges
        // are sorted along axis 0.
        if (side < 4)
            f.SortHalfEdgesAlongAxis(group.GetData(), u32(group.GetSize()), side % 2 == 0 ? 1 : 0);
        else
            f.SortHalfEdgesByLowerEnd(group.GetData(), u32(group.GetSize()));
        // Groups lie back to back: with two East, no North and three West edges, the first three
        // groups start at 0, 2 and 2.
        root.m_firstEdge[side] = u16(written);
        root.m_edgeCount[side] = u16(group.GetSize());
        for (u16 h : group) {
            if (written >= boundaryCount) break;
            DynamicNavFloorHalfEdge &he = f.m_halfEdges[h];
            const u32 start = number(he.m_startVertex), end = number(he.m_endVertex);
            // Start 3 and end 5 pack to 5 * 4096 + 3 = 20483, with the group above them in bits 29
            // to 31. Each vertex number has 12 bits, so 4095 is the highest that fits.
            edges[written] = ((end & 0xFFF) << 12) | (start & 0xFFF) | (side << 29);
            he.m_linkIndex = written++;
        }
    }
    if (written != boundaryCount) OSTRA_LOG_ERROR("Error in navFloorBlob builder");
}

} // namespace Ostra
