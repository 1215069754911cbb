/*
 * Checks nav graph blobs and builds the counted runtime graph that reads them. A loaded blob goes
 * through IsBlobConsistent before Create, which trusts its indices and counts and lays out
 * everything in one block. The vertices and edges are not copied, so the blob must stay in place
 * while m_navGraphBlob points at it. ComputeCellBox can run only once the database has metrics,
 * and the last Release returns the block to its heap.
 */
#include "wendralruntime/navgraph/navgraph.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/memory/memoryheap.h"

#include <new>

namespace Ostra {

namespace {

// Counts the tag records and their 4-byte words: two tags with 1 and 3 words take two records plus
// 16 bytes.
uptr NavTagBytes(const NavGraphBlob &blob) {
    uptr size = 0;
    for (u32 i = 0; i < blob.m_navTags.GetCount(); ++i)
        size += sizeof(NavTag) + 4 * uptr(blob.m_navTags.GetValues()[i].m_words.GetCount());
    return size;
}

// Rounds up to a multiple of 8: 13 becomes 16, while 16 stays 16.
uptr AlignUp8(uptr v) {
    return (v + 7) & ~uptr(7);
}

} // namespace

// Must add up the same parts that Create lays out, padding included, or Create would write past
// the block. Without vertices nothing follows the tags, so no padding is counted.
uptr NavGraph::ComputeByteSize(const NavGraphBlob &blob) {
    uptr size = sizeof(NavGraph) + NavTagBytes(blob);
    const u32 vertexCount = blob.m_vertices.GetCount();
    if (vertexCount)
        size = AlignUp8(size) + vertexCount * sizeof(NavGraphVertexData) +
               blob.m_linkableCount * sizeof(NavGraphLink) + blob.m_edgeCount;
    return size;
}

bool NavGraph::IsBlobConsistent(const NavGraphBlob &blob, u32 size) {
    const BlobBounds bounds{reinterpret_cast<const u8 *>(&blob), reinterpret_cast<const u8 *>(&blob) + size};
    auto inside = [&bounds](const auto &array) { return array.GetCount() == 0 || bounds.Values(array); };
    // The size is tested first so that no field is read from a blob too small to hold the root,
    // and the outer arrays are checked before the loops read their elements.
    if (size < sizeof(NavGraphBlob) || !inside(blob.m_name) || !inside(blob.m_vertices) ||
        !inside(blob.m_navTags)) {
        OSTRA_LOG_ERROR("NavGraphBlob refused: an array lies outside the blob");
        return false;
    }
    const u32 vertexCount = blob.m_vertices.GetCount();
    const u32 tagCount = blob.m_navTags.GetCount();
    for (u32 t = 0; t < tagCount; ++t)
        if (!inside(blob.m_navTags.GetValues()[t].m_words)) {
            OSTRA_LOG_ERROR("NavGraphBlob refused: the words of NavTag %u lie outside the blob", t);
            return false;
        }
    // 64 bits wide so that the sum cannot wrap round to a matching m_edgeCount.
    u64 edgeCount = 0;
    u32 linkableCount = 0;
    for (u32 v = 0; v < vertexCount; ++v) {
        const NavGraphVertexBlob &vertex = blob.m_vertices.GetValues()[v];
        const u32 neighbourCount = vertex.m_neighbours.GetCount();
        if (!inside(vertex.m_neighbours) || !inside(vertex.m_edgeNavTags)) {
            OSTRA_LOG_ERROR("NavGraphBlob refused: the edges of vertex %u lie outside the blob", v);
            return false;
        }
        // The loop below reads both edge arrays with one index, so their counts must be equal.
        // Index 0 must exist too, so a blob with vertices needs at least one NavTag entry.
        if (vertex.m_navTagIdx >= tagCount || vertex.m_edgeNavTags.GetCount() != neighbourCount) {
            OSTRA_LOG_ERROR("NavGraphBlob refused: vertex %u has a NavTag index or edge arrays out of range",
                            v);
            return false;
        }
        for (u32 k = 0; k < neighbourCount; ++k)
            if (vertex.m_neighbours.GetValues()[k] >= vertexCount ||
                vertex.m_edgeNavTags.GetValues()[k] >= tagCount) {
                OSTRA_LOG_ERROR("NavGraphBlob refused: edge %u of vertex %u has an index out of range", k, v);
                return false;
            }
        edgeCount += neighbourCount;
        linkableCount += vertex.m_type == NavGraphVertexType_Linked;
    }
    // ComputeByteSize reserves links and edge bytes from these stored counts, while Create numbers
    // edges from the vertices themselves, so the two must agree.
    if (edgeCount != blob.m_edgeCount || linkableCount != blob.m_linkableCount) {
        OSTRA_LOG_ERROR("NavGraphBlob refused: its edge or linkable count does not match its vertices");
        return false;
    }
    return true;
}

NavGraph *NavGraph::Create(const NavGraphBlob *blob, Database *database, MemoryHeap *heap) {
    MemoryHeap *from = heap ? heap : MemoryHeap::GetGlobalHeap();
    const uptr size = ComputeByteSize(*blob);
    u8 *block = static_cast<u8 *>(from->Alloc(size, 8, nullptr));
    if (!block) {
        OSTRA_LOG_ERROR("NavGraph won't be inserted!");
        return nullptr;
    }
    NavGraph *graph = new (block) NavGraph();
    graph->m_database = database;
    graph->m_navGraphBlob = blob;
    graph->m_heap = heap;

    // NavTag copies: the records first, each pointing at its words placed after all the records.
    u8 *at = block + sizeof(NavGraph);
    const u32 tagCount = blob->m_navTags.GetCount();
    graph->m_navTags = reinterpret_cast<NavTag *>(at);
    u32 *words = reinterpret_cast<u32 *>(at + tagCount * sizeof(NavTag));
    for (u32 i = 0; i < tagCount; ++i) {
        const NavTag &source = blob->m_navTags.GetValues()[i];
        NavTag *copy = new (&graph->m_navTags[i]) NavTag();
        for (u32 f = 0; f < 4; ++f)
            copy->m_flags[f] = source.m_flags[f];
        const u32 wordCount = source.m_words.GetCount();
        copy->m_words.m_count = wordCount;
        // The offset is relative to the address of m_offset itself: words at byte 200 of the block
        // with the field at byte 164 give 36. The blob's own offset cannot be reused, since the
        // distance may differ there.
        copy->m_words.m_offset =
            i32(reinterpret_cast<u8 *>(words) - reinterpret_cast<u8 *>(&copy->m_words.m_offset));
        for (u32 w = 0; w < wordCount; ++w)
            words[w] = source.m_words.GetValues()[w];
        words += wordCount;
    }
    at = reinterpret_cast<u8 *>(words);

    const u32 vertexCount = blob->m_vertices.GetCount();
    if (vertexCount == 0) return graph;
    // Tag words take 4 bytes each, so they may end off a multiple of 8, while the vertex data
    // holds pointers.
    at = block + AlignUp8(uptr(at - block));
    graph->m_vertexData = reinterpret_cast<NavGraphVertexData *>(at);
    NavGraphLink *links = reinterpret_cast<NavGraphLink *>(at + vertexCount * sizeof(NavGraphVertexData));
    u32 firstEdge = 0;
    u32 linkCount = 0;
    for (u32 v = 0; v < vertexCount; ++v) {
        const NavGraphVertexBlob &vertex = blob->m_vertices.GetValues()[v];
        NavGraphVertexData *data = new (&graph->m_vertexData[v]) NavGraphVertexData();
        // Running sum of the earlier neighbour counts: vertices with 2, 0 and 3 edges start at 0,
        // 2 and 2, so edge (2, 1) is number 3.
        data->m_firstEdgeIdx = firstEdge;
        data->m_cellPos = CellPos{0, 0};
        firstEdge += vertex.m_neighbours.GetCount();
        // The last test keeps the links inside the m_linkableCount slots reserved for them. A
        // vertex that fails any test keeps a null link.
        if (blob->m_linkableCount != 0 && vertex.m_type == NavGraphVertexType_Linked &&
            linkCount < blob->m_linkableCount) {
            NavGraphLink *link = new (&links[linkCount++]) NavGraphLink();
            link->m_navGraph = graph;
            link->m_vertexIdx = u16(v);
            data->m_link = link;
        }
    }
    if (blob->m_edgeCount != 0) graph->m_edgeBytes = reinterpret_cast<u8 *>(links + blob->m_linkableCount);
    return graph;
}

NavTriangleRawPtr NavGraph::GetLinkedTriangle(u32 vertexIdx) const {
    if (!m_navGraphBlob || !m_vertexData || vertexIdx >= m_navGraphBlob->m_vertices.GetCount()) return {};
    const NavGraphLink *link = m_vertexData[vertexIdx].m_link;
    // A linkable vertex has a link record from creation on, so a non-null link does not yet mean a
    // connection.
    if (!link || !link->IsConnected() || !link->m_navFloor) return {};
    return NavTriangleRawPtr{link->m_navFloor, link->m_triangleIdx};
}

void NavGraph::Release() {
    // fetch_sub returns the value before the decrement, so 1 means this was the last reference.
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // Read before the destructor ends the object's life. The graph sits at the start of its block,
    // so its own address is the one to free.
    MemoryHeap *heap = m_heap ? m_heap : MemoryHeap::GetGlobalHeap();
    this->~NavGraph();
    heap->Free(this);
}

bool NavGraph::CheckLoaded() const {
    if (m_navGraphBlob) return true;
    OSTRA_LOG_ERROR("You Cannot call this function if graph has been unloaded");
    return false;
}

void NavGraph::ComputeCellBox() {
    if (!m_database || !m_database->HasMetrics()) {
        OSTRA_LOG_ERROR("You should insert at least a valid NavMesh first");
        return;
    }
    if (!CheckLoaded()) return;
    // Cleared so that a repeated call does not keep earlier cells; the early returns above leave
    // the old box as it was.
    m_cellBox.Clear();
    const DatabaseGenMetrics &metrics = m_database->m_genMetrics;
    for (u32 v = 0; v < m_navGraphBlob->m_vertices.GetCount(); ++v) {
        WorldIntegerPos pos;
        metrics.GetWorldIntegerPosFromVec3f(m_navGraphBlob->m_vertices.GetValues()[v].m_position, pos);
        m_vertexData[v].m_cellPos = pos.m_cellPos;
        m_cellBox.ExpandByPos(pos.m_cellPos.x, pos.m_cellPos.y);
    }
}

u32 NavGraph::GetVertexCount() const {
    return CheckLoaded() ? m_navGraphBlob->m_vertices.GetCount() : 0;
}

const NavGraphVertexBlob *NavGraph::GetVertexBlob(u32 vertexIdx) const {
    // The accessors below rely on this test for both an unloaded graph and a bad index, and turn
    // null into their own fallback values.
    if (!CheckLoaded() || vertexIdx >= m_navGraphBlob->m_vertices.GetCount()) return nullptr;
    return &m_navGraphBlob->m_vertices.GetValues()[vertexIdx];
}

Vec3f NavGraph::GetVertexPosition(u32 vertexIdx) const {
    const NavGraphVertexBlob *vertex = GetVertexBlob(vertexIdx);
    return vertex ? vertex->m_position : Vec3f{0.0f, 0.0f, 0.0f};
}

u16 NavGraph::GetVertexType(u32 vertexIdx) const {
    const NavGraphVertexBlob *vertex = GetVertexBlob(vertexIdx);
    return vertex ? vertex->m_type : u16(NavGraphVertexType_NotLinked);
}

u32 NavGraph::GetNeighborCount(u32 vertexIdx) const {
    const NavGraphVertexBlob *vertex = GetVertexBlob(vertexIdx);
    return vertex ? vertex->m_neighbours.GetCount() : 0;
}

u16 NavGraph::GetNeighborVertexIdx(u32 vertexIdx, u32 neighborIdx) const {
    const NavGraphVertexBlob *vertex = GetVertexBlob(vertexIdx);
    if (!vertex || neighborIdx >= vertex->m_neighbours.GetCount()) return 0xFFFF;
    return vertex->m_neighbours.GetValues()[neighborIdx];
}

u32 NavGraph::GetEdgeNavTagIdx(u32 vertexIdx, u32 neighborIdx) const {
    const NavGraphVertexBlob *vertex = GetVertexBlob(vertexIdx);
    if (!vertex || neighborIdx >= vertex->m_edgeNavTags.GetCount()) return 0xFFFFFFFF;
    return vertex->m_edgeNavTags.GetValues()[neighborIdx];
}

const NavTag *NavGraph::GetNavTag(u32 navTagIdx) const {
    // The tag count is read from the blob, so the copies, though still in the block, are out of
    // reach once the blob is cleared.
    if (!CheckLoaded() || navTagIdx >= m_navGraphBlob->m_navTags.GetCount()) return nullptr;
    return &m_navTags[navTagIdx];
}

} // namespace Ostra
