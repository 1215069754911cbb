/*
 * Collects NavTags, vertices and directed edges in growing arrays, then writes them out as one
 * NavGraphBlob. Edges are numbered graph-wide in the order added, and each start vertex keeps the
 * numbers of its outgoing edges, from which DoBuild makes the parallel neighbour and tag arrays.
 * Vertices must be added before the edges that name them, because AddEdge checks both ends against
 * the current vertex count.
 */
#include "wendralruntime/navgraph/blobs/navgraphblobbuilder.h"

#include "wendralruntime/log/log.h"

namespace Ostra {

NavGraphBlobBuilder::NavGraphBlobBuilder() {
    // Holds the place of index 0, so the first real tag gets 1; DoBuild must not dereference this
    // null entry.
    m_navTags.PushBack(nullptr); // index 0: the empty tag
}

NavGraphBlobBuilder::~NavGraphBlobBuilder() = default;

u32 NavGraphBlobBuilder::AddNavTag(const DynamicNavTag &tag) {
    if (tag.IsExclusive()) {
        OSTRA_LOG_ERROR("Exclusive NavTag won't be added to NavGraph since it is not supported.");
        return Invalid;
    }
    // Only the address is kept and no duplicate is looked for, so adding one tag twice gives two
    // indices.
    m_navTags.PushBack(&tag);
    return u32(m_navTags.GetSize() - 1);
}

u32 NavGraphBlobBuilder::AddVertex(const Vec3f &position, u32 navTagIdx, u16 type) {
    if (m_vertices.GetSize() >= MaxVertexCount) {
        OSTRA_LOG_ERROR("A NavGraph holds at most %u vertices", MaxVertexCount);
        return Invalid;
    }
    Vertex vertex;
    vertex.position = position;
    vertex.navTagIdx = navTagIdx;
    vertex.type = type;
    if (!m_vertices.PushBack(vertex)) return Invalid;
    return u32(m_vertices.GetSize() - 1);
}

u32 NavGraphBlobBuilder::AddVertex(const Vec3f &position, const DynamicNavTag &tag, u16 type) {
    const u32 tagIdx = AddNavTag(tag);
    return tagIdx == Invalid ? Invalid : AddVertex(position, tagIdx, type);
}

u32 NavGraphBlobBuilder::AddEdge(u32 start, u32 end, u32 navTagIdx) {
    if (start >= m_vertices.GetSize() || end >= m_vertices.GetSize()) {
        OSTRA_LOG_ERROR("Edge (%u, %u) names a vertex past the %u vertices of the NavGraph", start, end,
                        u32(m_vertices.GetSize()));
        return Invalid;
    }
    if (start == end) OSTRA_LOG_ERROR("Creation of an illegal circular edge.");
    const u32 index = u32(m_edges.GetSize());
    if (!m_edges.PushBack(Edge{start, end, navTagIdx})) return Invalid;
    // If edges (0, 1), (2, 0) and (0, 2) are added in turn, vertex 0 holds 0 and 2, and vertex 2
    // holds 1.
    m_vertices[start].edges.PushBack(index);
    return index;
}

u32 NavGraphBlobBuilder::AddEdge(u32 start, u32 end, const DynamicNavTag &tag) {
    const u32 tagIdx = AddNavTag(tag);
    return tagIdx == Invalid ? Invalid : AddEdge(start, end, tagIdx);
}

u32 NavGraphBlobBuilder::AddBidirectionalEdge(u32 a, u32 b, u32 navTagIdx) {
    if (AddEdge(a, b, navTagIdx) == Invalid) return Invalid;
    return AddEdge(b, a, navTagIdx);
}

u32 NavGraphBlobBuilder::AddBidirectionalEdge(u32 a, u32 b, const DynamicNavTag &tag) {
    // The tag is added once here so that both directions share its index; passing the tag itself
    // to AddEdge twice would store it twice.
    const u32 tagIdx = AddNavTag(tag);
    return tagIdx == Invalid ? Invalid : AddBidirectionalEdge(a, b, tagIdx);
}

// Also runs without writing, when the records are null. The arrays must still be requested with
// their counts then, so the allocations stay outside the null checks.
void NavGraphBlobBuilder::DoBuild() {
    NavGraphBlob *root = GetRoot();
    CopyString(BlobField(root, &NavGraphBlob::m_name), m_name.CStr());
    const u32 vertexCount = u32(m_vertices.GetSize());
    NavGraphVertexBlob *vertices = AllocArray(BlobField(root, &NavGraphBlob::m_vertices), vertexCount);
    u32 linkable = 0;
    for (u32 i = 0; i < vertexCount; ++i) {
        const Vertex &v = m_vertices[i];
        NavGraphVertexBlob *record = BlobElement(vertices, i);
        if (record) {
            record->m_position = v.position;
            record->m_navTagIdx = v.navTagIdx;
            record->m_type = v.type;
        }
        linkable += v.type == NavGraphVertexType_Linked;
        const u32 n = u32(v.edges.GetSize());
        u16 *neighbours = AllocArray(BlobField(record, &NavGraphVertexBlob::m_neighbours), n);
        u32 *tags = AllocArray(BlobField(record, &NavGraphVertexBlob::m_edgeNavTags), n);
        for (u32 e = 0; e < n && neighbours; ++e) {
            // The cast loses nothing: at most 0x10000 vertices means a highest index of 0xFFFF.
            neighbours[e] = u16(m_edges[v.edges[e]].end);
            tags[e] = m_edges[v.edges[e]].navTagIdx;
        }
    }
    const u32 tagCount = u32(m_navTags.GetSize());
    NavTag *tags = AllocArray(BlobField(root, &NavGraphBlob::m_navTags), tagCount);
    // Starts at 1 because entry 0 is the null placeholder; its record gets no words or flags here.
    for (u32 t = 1; t < tagCount; ++t) {
        const DynamicNavTag &source = *m_navTags[t];
        NavTag *record = BlobElement(tags, t);
        const u32 words = u32(source.m_words.GetSize());
        CopyArray(BlobField(record, &NavTag::m_words), words ? &source.m_words[0] : nullptr, words);
        if (record) {
            record->m_flags[0] = source.m_flags;
            record->m_flags[1] = source.m_colorR;
            record->m_flags[2] = source.m_colorG;
            record->m_flags[3] = source.m_colorB;
        }
    }
    if (IsWriting()) {
        root->m_edgeCount = u32(m_edges.GetSize());
        root->m_linkableCount = linkable;
    }
}

} // namespace Ostra
