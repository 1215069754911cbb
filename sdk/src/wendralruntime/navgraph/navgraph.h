#pragma once

#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/navgraph/blobs/navgraphblob.h"
#include "wendralruntime/navmesh/identifiers/navtrianglerawptr.h"
#include "wendralruntime/navmesh/navfloortonavgraphlinks.h"

#include <atomic>

namespace Ostra {

class Database;
class MemoryHeap;
class NavData;

using NavGraphLink = NavFloorToNavGraphConnection;

// What the runtime keeps per vertex: where its edges start in the graph-wide edge numbering (edge
// (v, k) is first(v) + k), its cell and its link to the mesh (null for vertices never linked).
struct NavGraphVertexData {
    u32 m_firstEdgeIdx = 0;
    CellPos m_cellPos;
    NavGraphLink *m_link = nullptr;
};

// The runtime side of one nav graph, in one block: this record, copies of the blob's NavTags, then
// the vertex data, the links of the linkable vertices and one byte per edge. Handles count it
// through its first word. Removing the graph from its database clears the blob ("unloaded"); the
// accessors that read the blob then report it.
class NavGraph {
public:
    static constexpr u32 NotLinked = 0x7fffffff;

    std::atomic<i32> m_refCount{1}; // first: counted handles rely on it
    Database *m_database = nullptr;
    i32 m_indexInManager = -1;
    CellBox m_cellBox;
    u32 m_linkedIndex = NotLinked; // in the database's array of linked graphs
    const NavGraphBlob *m_navGraphBlob = nullptr;
    NavTag *m_navTags = nullptr;
    NavGraphVertexData *m_vertexData = nullptr;
    u8 *m_edgeBytes = nullptr; // reserved, left uninitialised
    NavData *m_navData = nullptr;
    MemoryHeap *m_heap = nullptr; // the block's; the global heap when null

    // Null (logged) when the block cannot be allocated. Without database the graph only serves to
    // walk the blob.
    static NavGraph *Create(const NavGraphBlob *blob, Database *database, MemoryHeap *heap = nullptr);
    static uptr ComputeByteSize(const NavGraphBlob &blob);
    // Every array inside the blob's `size` bytes, every neighbour, vertex NavTag and edge NavTag
    // index in range, parallel edge arrays and counts that match the vertices; the first fault is
    // logged. Loaded graphs are read in place, so nothing past this check re-tests them.
    static bool IsBlobConsistent(const NavGraphBlob &blob, u32 size);

    void AddRef() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release frees the block.
    void Release();
    bool IsLoaded() const { return m_navGraphBlob && m_linkedIndex != NotLinked; }

    // Each vertex's cell from the database's metrics, and the box of them all.
    void ComputeCellBox();

    u32 GetVertexCount() const;
    const NavGraphVertexBlob *GetVertexBlob(u32 vertexIdx) const;
    Vec3f GetVertexPosition(u32 vertexIdx) const;
    u16 GetVertexType(u32 vertexIdx) const;
    u32 GetNeighborCount(u32 vertexIdx) const;
    // 0xFFFF when out of range or unloaded.
    u16 GetNeighborVertexIdx(u32 vertexIdx, u32 neighborIdx) const;
    // 0xFFFFFFFF when out of range or unloaded.
    u32 GetEdgeNavTagIdx(u32 vertexIdx, u32 neighborIdx) const;
    // The runtime copy of a NavTag of the blob; null when out of range or unloaded.
    const NavTag *GetNavTag(u32 navTagIdx) const;
    NavGraphVertexData &GetVertexData(u32 vertexIdx) { return m_vertexData[vertexIdx]; }
    // The mesh triangle the vertex is linked to; invalid while it is not linked, when the graph is
    // unloaded or the index is out of range.
    NavTriangleRawPtr GetLinkedTriangle(u32 vertexIdx) const;

private:
    bool CheckLoaded() const;
};

} // namespace Ostra
