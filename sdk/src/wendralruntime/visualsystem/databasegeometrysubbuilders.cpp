/*
 * Each constructor turns one runtime object into the plain arrays its display base class reads.
 * Data the blob already holds in the right form is pointed to, and the rest is converted into
 * arrays owned by the builder. The pointers and counts are published last, so an early return on a
 * failed allocation or check leaves the display with its defaults. The source object and its blob
 * must outlive the builder.
 */
#include "wendralruntime/visualsystem/databasegeometrysubbuilders.h"

#include "wendralruntime/abstractgraph/abstractgraph.h"
#include "wendralruntime/abstractgraph/blobs/abstractgraphblob.h"
#include "wendralruntime/navgraph/blobs/navgraphblob.h"
#include "wendralruntime/navgraph/navgraph.h"
#include "wendralruntime/navmesh/blobs/navfloorblob.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/navmesh/navhalfedge.h"

namespace Ostra {

NavFloorGeometryBuilder::NavFloorGeometryBuilder(const NavFloor &floor, i32 cellSizeInPixels,
                                                 float integerPrecision) {
    // The base class is given the address of a member, so a copied builder would still point into
    // the one it was copied from.
    m_floor = &m_data;
    m_integerFactor = integerPrecision;
    // A cell of 100 pixels becomes 12800 coordinate units.
    m_cellSize = cellSizeInPixels * 128;
    m_cellPos[0] = floor.m_cellPos.x;
    m_cellPos[1] = floor.m_cellPos.y;
    const NavFloorBlob *blob = floor.m_navFloorBlob;
    if (!blob) return;
    const u32 triangles = blob->GetTriangleCount();
    // Tags as the floor holds them at run time, else as stored.
    const NavTag *tags = floor.m_navTags ? floor.m_navTags : blob->m_navTags.GetValues();
    const u32 tagCount = blob->m_navTags.GetCount();
    // Triangle t owns half-edges 3t to 3t + 2, so fewer than three per triangle would make the
    // loop below read past the array.
    if (blob->GetHalfEdgeCount() < 3 * triangles || !m_triangleVertices.Resize(3 * triangles) ||
        !m_tagColors.Resize(tagCount))
        return;
    // The display indexes with these without checking: a floor that does not hold together draws
    // nothing.
    const u32 vertexCount = blob->GetVertexCount();
    if (blob->m_altitudes.GetCount() < vertexCount) return;
    // The start vertices of a triangle's three half-edges are its corners: triangle 2 takes them
    // from half-edges 6, 7 and 8.
    for (u32 h = 0; h < 3 * triangles; ++h) {
        m_triangleVertices[h] = u16(NavHalfEdgeWord::GetStartVertex(blob->GetHalfEdgeWord(h)));
        if (m_triangleVertices[h] >= vertexCount) return;
    }
    for (u32 t = 0; t < triangles; ++t)
        if (blob->m_triangleNavTagIndices.GetValues()[t] >= tagCount) return;
    // Flags 1, 2 and 3 of a tag serve as its red, green and blue; flag 0 is not used for the
    // colour.
    for (u32 i = 0; i < tagCount; ++i)
        m_tagColors[i] = VisualColor(tags[i].m_flags[1], tags[i].m_flags[2], tags[i].m_flags[3]);
    m_data.vertexCoords = reinterpret_cast<const u8 *>(blob->m_vertices.GetValues());
    m_data.altitudes = blob->m_altitudes.GetValues();
    m_data.vertexCount = vertexCount;
    m_data.triangleVertices = m_triangleVertices.GetData();
    m_data.edgeWords = blob->m_halfEdges.GetValues();
    m_data.triangleTags = blob->m_triangleNavTagIndices.GetValues();
    m_data.tagColors = m_tagColors.GetData();
    m_data.triangleCount = triangles;
}

// Flattens the per-vertex neighbour lists into one array plus start offsets, where the neighbours
// of v lie from m_neighbourStart[v] up to but not including m_neighbourStart[v + 1]. Lists {1, 2},
// {0} and {} give neighbours 1, 2, 0 and starts 0, 2, 3, 3. The extra last entry closes the final
// range.
NavGraphGeometryBuilder::NavGraphGeometryBuilder(const NavGraph &graph) {
    m_graph = &m_data;
    const NavGraphBlob *blob = graph.m_navGraphBlob;
    if (!blob) {
        m_data.unloaded = true;
        return;
    }
    const u32 count = blob->m_vertices.GetCount();
    const NavGraphVertexBlob *vertices = blob->m_vertices.GetValues();
    if (!m_positions.Resize(count) || !m_types.Resize(count) || !m_neighbourStart.Resize(count + 1)) return;
    m_neighbourStart[0] = 0;
    for (u32 v = 0; v < count; ++v) {
        m_positions[v] = vertices[v].m_position;
        // Types are narrowed to a byte, and larger values are held at 255 instead of wrapping
        // round to another type.
        m_types[v] = u8(vertices[v].m_type < 255 ? vertices[v].m_type : 255);
        const BlobArray<u16> &out = vertices[v].m_neighbours;
        for (u32 i = 0; i < out.GetCount(); ++i) {
            const u32 n = out.GetValues()[i];
            // A neighbour index outside the graph is dropped, while a failed append abandons the
            // whole graph before anything is published.
            if (n < count && !m_neighbours.PushBack(n)) return;
        }
        m_neighbourStart[v + 1] = u32(m_neighbours.GetSize());
    }
    // Taken only now because appending can move the storage of m_neighbours.
    m_data.positions = m_positions.GetData();
    m_data.vertexTypes = m_types.GetData();
    m_data.neighbourStart = m_neighbourStart.GetData();
    m_data.neighbours = m_neighbours.GetData();
    m_data.vertexCount = count;
}

// The graph must have a blob, since it is dereferenced at once; DrawAbstractGraphs skips graphs
// without one.
AbstractGraphGeometryBuilder::AbstractGraphGeometryBuilder(const AbstractGraph &graph) {
    const AbstractGraphBlob &blob = *graph.m_blob;
    const u32 count = graph.GetNodeCount();
    if (!m_nodeArray.Resize(count)) return;
    for (u32 i = 0; i < count; ++i) {
        const AbstractGraphNodeBlob &node = blob.m_nodes.GetValues()[i];
        const AbstractGraphCellBlob &cell = *blob.m_cells.GetValues()[node.m_cellIdx].Get();
        const AbstractGraphFloorBlob &floor = *cell.m_floors.GetValues()[node.m_floorIdx].Get();
        // The side is looked up by the node's index within its floor: node 13 on a floor whose
        // first node is 10 is local node 3. A negative result is shown as direction 0.
        const i32 side = AbstractGraphBlob::GetNodeCardinalDir(floor, i - floor.m_firstNodeIdx);
        AbstractGraphDisplayNode &shown = m_nodeArray[i];
        shown.position = graph.GetNodePosition(i);
        shown.direction = u8(side < 0 ? 0 : side);
        shown.counterpartLoaded = graph.IsNodeLinked(i);
    }
    m_nodes = m_nodeArray.GetData();
    m_nodeCount = count;
}

} // namespace Ostra
