/*
 * Packs an editable floor into the compact NavFloorBlob. Build turns away floors that cannot be
 * stored; DoBuild then lays out the arrays, fills the geometry and packs each half-edge into one
 * 32-bit word, and hands over to NavFloorBoundaryLinkBuilder for the link tables. Both builders
 * walk the boundary half-edges in the same order, cell sides first and floor borders last, which
 * is what lets the index in a boundary word find its entry in the link tables.
 */
#include "wendralruntime/navmesh/blobs/navfloorblobbuilder.h"

#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/blobs/navtagblobbuilder.h"
#include "wendralruntime/navmesh/dynamicnavfloor.h"

namespace Ostra {

namespace {
bool IsBoundary(const DynamicNavFloorHalfEdge &h) {
    return h.m_type == DynamicNavHalfEdgeType_FloorBoundary ||
           h.m_type == DynamicNavHalfEdgeType_CellBoundary;
}

// A value above 254 is logged and still cut to its low 8 bits, so 256 would be stored as 0.
u8 ToBoxByte(i32 value) {
    if (value > 254) OSTRA_LOG_ERROR("FloorAABB out of bounds, cannot be stored on  8 bits");
    return u8(value);
}
} // namespace

NavFloorBlob *NavFloorBlobBuilder::Build(BlobHandler &handler) {
    return m_floor.IsStorable() ? BlobBuilder::Build(handler) : nullptr;
}

// The allocations stay outside the IsWriting test so that they are requested in the same order
// whether or not this run writes; the data behind them is touched only when writing.
void NavFloorBlobBuilder::DoBuild() {
    const DynamicNavFloor &f = m_floor;
    const u32 t = f.GetTriangleCount(), n = f.GetVertexCount(), g = f.GetNavTagCount();
    NavFloorBlob *root = GetRoot();
    u16 *triangleNavTags = AllocArray(BlobField(root, &NavFloorBlob::m_triangleNavTagIndices), t);
    NavTag *navTags = AllocArray(BlobField(root, &NavFloorBlob::m_navTags), g);
    u32 *words = AllocArray(BlobField(root, &NavFloorBlob::m_halfEdges), 3 * t);
    NavVertex *vertices = AllocArray(BlobField(root, &NavFloorBlob::m_vertices), n);
    float *altitudes = AllocArray(BlobField(root, &NavFloorBlob::m_altitudes), n);
    for (u32 i = 0; i < g; ++i) {
        NavTagBlobBuilder navTag(*f.m_navTags[i]);
        BuildRecordWith(navTag, BlobElement(navTags, i));
        // Clears bit 1 in the blob's copy once the tag has been built, so a flag value of 7
        // becomes 5; the floor's own tag is not changed.
        if (navTags) navTags[i].m_flags[0] &= u8(~2u);
    }
    if (IsWriting()) {
        // The extremes start beyond any byte position so that the first vertex replaces them. On a
        // floor without vertices the -255 survives and its cast to u8 gives 1.
        i32 box[4] = {255, 255, -255, -255};
        for (const DynamicNavFloorVertex &v : f.m_vertices) {
            box[0] = v.m_pos.x < box[0] ? v.m_pos.x : box[0];
            box[1] = v.m_pos.y < box[1] ? v.m_pos.y : box[1];
            box[2] = v.m_pos.x > box[2] ? v.m_pos.x : box[2];
            box[3] = v.m_pos.y > box[3] ? v.m_pos.y : box[3];
        }
        for (u32 i = 0; i < 4; ++i)
            root->m_box[i] = n ? ToBoxByte(box[i]) : u8(box[i]); // no vertex: 255, 255, 1, 1
        root->m_altMin = f.m_altMin;
        root->m_altMax = f.m_altMax;
        for (u32 v = 0; v < n; ++v) {
            const DynamicNavFloorVertex &vertex = f.m_vertices[v];
            if (vertex.m_pos.x > 254 || vertex.m_pos.y > 254)
                OSTRA_LOG_ERROR("Vertex Position out of bounds, cannot be stored on  8 bits");
            vertices[v] = {u8(vertex.m_pos.x), u8(vertex.m_pos.y)};
            altitudes[v] = vertex.m_altitude;
        }
        WriteEdgeWords(words);
        for (u32 i = 0; i < t; ++i)
            triangleNavTags[i] = u16(f.m_triangleNavTags[i]);
    }
    // Without a link table the number of links is the number of boundary half-edges. The link
    // builder reads each half-edge's m_linkIndex, so those have to be assigned before this runs;
    // NavFloorBoundaryBlobBuilder assigns them as it writes its edges.
    NavFloorBoundaryLinkBuilder links(
        f, m_linkCount == NoLinkTable ? f.CountBoundaryHalfEdges() : m_linkCount, m_linkCount != NoLinkTable);
    BuildContentWith(links);
}

// Words are placed by triangle order, at 3 * i + k, while pair indices are copied from the floor
// unchanged. The two agree only if triangle i's half-edges sit at 3 * i and the two places after
// it.
void NavFloorBlobBuilder::WriteEdgeWords(u32 *words) const {
    const DynamicNavFloor &f = m_floor;
    for (u32 i = 0; i < f.GetTriangleCount(); ++i) {
        const u32 h = f.m_triangles[i];
        if (f.m_halfEdges[h].m_next != h + 1 || f.m_halfEdges[h + 1].m_next != h + 2)
            OSTRA_LOG_ERROR("Indexing issue during the building of a navFloor");
        for (u32 k = 0; k < 3; ++k) {
            const DynamicNavFloorHalfEdge &he = f.m_halfEdges[h + k];
            // The start vertex goes above the 14 index bits, and the type goes into bits 29 to 31.
            // Start vertex 5 with pair 9 gives 5 * 16384 + 9 = 81929 before the type is added.
            u32 word = he.m_startVertex << 14;
            switch (he.m_type) {
            case DynamicNavHalfEdgeType_Paired: {
                const u32 pairTriangle = f.m_halfEdges[he.m_pair].m_triangle;
                // Compares tag indices, not tag contents: two triangles holding equal tags under
                // different indices still get a NavTag boundary between them.
                const bool sameTag = f.m_triangleNavTags[he.m_triangle] == f.m_triangleNavTags[pairTriangle];
                word |= he.m_pair |
                        (u32(sameTag ? NavHalfEdgeType_Paired : NavHalfEdgeType_NavTagBoundary) << 29);
                break;
            }
            case DynamicNavHalfEdgeType_Obstacle:
            case DynamicNavHalfEdgeType_SecondObstacle: {
                const u32 next = f.GetNextBorderHalfEdge(h + k);
                if (next > 16383)
                    OSTRA_LOG_ERROR(
                        "Indexing issue during the building of a navFloor. An index of halfEdge should be "
                        "coded en 14 bits");
                // The mask keeps an oversized index from spilling into the vertex bits; 16384
                // would be stored as 0.
                word |= (next & 0x3FFF) | (u32(NavHalfEdgeType_Obstacle) << 29);
                // Bit 28 lies between the vertex and the type, and marks the second kind of
                // obstacle, which otherwise shares the obstacle type.
                if (he.m_type == DynamicNavHalfEdgeType_SecondObstacle) word |= 1u << 28;
                break;
            }
            case DynamicNavHalfEdgeType_FloorBoundary:
                word |= u32(NavHalfEdgeType_FloorBoundary) << 29;
                break;
            default:
                if (he.m_type != DynamicNavHalfEdgeType_CellBoundary)
                    OSTRA_LOG_ERROR("Error during the building of a navFloor. The only remaining type is "
                                    "DynamicNavHalfEdgeType_CellBoundary");
                if (he.m_cardinalDir > 3)
                    OSTRA_LOG_ERROR(
                        "Indexing issue during the building of a navFloor. A CardinalDir should be coded "
                        "en 2 bits");
                // The direction, 0 to 3, serves directly as the type. As with floor borders, the
                // index bits stay zero here, because the closing loop ORs the index in.
                word |= (he.m_cardinalDir & 3) << 29;
                break;
            }
            words[3 * i + k] = word;
        }
    }
    // Boundary indices: the cell sides 0 to 3, then the floor boundaries, each in word order.
    u32 next = 0;
    // The counter is not reset between types: two East edges, one North edge and one floor border
    // get the indices 0, 1, 2 and 3.
    for (u32 type = NavHalfEdgeType_CellBoundaryEast; type <= NavHalfEdgeType_FloorBoundary; ++type)
        for (u32 w = 0; w < 3 * f.GetTriangleCount(); ++w)
            if (NavHalfEdgeWord::GetType(words[w]) == type) words[w] |= next++ & 0x3FFF;
}

void NavFloorBoundaryLinkBuilder::DoBuild() {
    const DynamicNavFloor &f = m_floor;
    const u32 k = f.CountBoundaryHalfEdges();
    NavFloorBlob *root = GetRoot();
    u16 *linkIndices = AllocArray(BlobField(root, &NavFloorBlob::m_linkEdgeIndices), k);
    u16 *halfEdges = AllocArray(BlobField(root, &NavFloorBlob::m_linkHalfEdges), k);
    u16 *first = AllocArray(BlobField(root, &NavFloorBlob::m_edgeGroupFirst), m_linkCount);
    u16 *count = AllocArray(BlobField(root, &NavFloorBlob::m_edgeGroupCount), m_linkCount);
    if (!IsWriting()) return;
    root->m_rebuilt = u8(m_hasLinkTable);
    FillLinks(halfEdges, first, count, k);
    u32 written = 0;
    // Has to follow the numbering in WriteEdgeWords, so that entry i here belongs to the boundary
    // word whose index is i.
    for (u32 side = 0; side <= 4; ++side) {
        for (const DynamicNavFloorHalfEdge &h : f.m_halfEdges) {
            const bool inGroup =
                side < 4 ? h.m_type == DynamicNavHalfEdgeType_CellBoundary && h.m_cardinalDir == side
                         : h.m_type == DynamicNavHalfEdgeType_FloorBoundary;
            if (inGroup && written < k) linkIndices[written++] = u16(h.m_linkIndex);
        }
    }
    // Falls short when a half-edge fits no group, for example a cell boundary whose direction is
    // above 3.
    if (written != k) OSTRA_LOG_ERROR("Error in navFloorBlob builder");
}

// A counting sort by link index; count has to arrive zeroed, as it is incremented in place. If
// half-edges 0, 4 and 7 have links 1, 0 and 1, count becomes {1, 2}, first {0, 1} and halfEdges
// {4, 0, 7}.
void NavFloorBoundaryLinkBuilder::FillLinks(u16 *halfEdges, u16 *first, u16 *count, u32 k) const {
    // Counted per link, then placed in half-edge order: link j's half-edges from first[j] on.
    for (const DynamicNavFloorHalfEdge &h : m_floor.m_halfEdges)
        if (IsBoundary(h) && h.m_linkIndex < m_linkCount) ++count[h.m_linkIndex];
    u32 position = 0;
    for (u32 j = 0; j < m_linkCount; ++j) {
        first[j] = u16(position);
        position += count[j];
    }
    // The sum is below k when some boundary half-edge has a link index of m_linkCount or more,
    // since the count skips it.
    if (position != k) OSTRA_LOG_ERROR("Error in navFloorBlob builder");
    // A separate write cursor per link, so that first keeps the group starts. If it cannot be
    // sized, the placing loop does not run.
    Array<u32> fill;
    fill.Resize(m_linkCount);
    for (u32 j = 0; j < m_linkCount && j < fill.GetSize(); ++j)
        fill[j] = first[j];
    for (u32 h = 0; h < m_floor.GetHalfEdgeCount() && fill.GetSize() == m_linkCount; ++h) {
        const DynamicNavFloorHalfEdge &he = m_floor.m_halfEdges[h];
        if (IsBoundary(he) && he.m_linkIndex < m_linkCount && fill[he.m_linkIndex] < k)
            halfEdges[fill[he.m_linkIndex]++] = u16(h);
    }
}

} // namespace Ostra
