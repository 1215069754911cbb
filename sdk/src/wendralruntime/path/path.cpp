/*
 * Creates, copies into and frees a path held in one heap block: the Path object, then its arrays
 * at the offsets Layout computes. CreatePath fixes the node and edge counts, constructs the
 * elements and returns the first reference; the last Release destroys the object and gives the
 * block back. The array pointers point into that same block, so they are never freed on their own.
 */
#include "wendralruntime/path/path.h"

#include "wendralruntime/database/databasegenmetrics.h"
#include "wendralruntime/memory/memoryheap.h"

#include <new>

namespace Ostra {

namespace {

// The alignment must be a power of two for the mask to work: AlignUp(13, 8) is 20 & ~7 = 16, and
// 16 stays 16.
constexpr u32 AlignUp(u32 offset, u32 alignment) {
    return (offset + alignment - 1) & ~(alignment - 1);
}

// The offsets of the six arrays after the object, each at its element's alignment, and the block's
// end: positions, integer positions, triangles, graph vertices (per node), graph edges, edge types
// (per edge).
struct Layout {
    // Counted from the block's start; 0 marks an array without elements, as the object itself lies
    // there.
    u32 offsets[6] = {};
    u32 end = 0;

    Layout(u32 nodeCount, u32 edgeCount) {
        const u32 sizes[6] = {sizeof(Vec3f),           sizeof(WorldIntegerPos),
                              sizeof(NavTrianglePtr),  sizeof(NavGraphVertexPtr),
                              sizeof(NavGraphEdgePtr), sizeof(PathEdgeType)};
        const u32 alignments[6] = {alignof(Vec3f),           alignof(WorldIntegerPos),
                                   alignof(NavTrianglePtr),  alignof(NavGraphVertexPtr),
                                   alignof(NavGraphEdgePtr), alignof(PathEdgeType)};
        u32 at = u32(sizeof(Path));
        for (int i = 0; i < 6; ++i) {
            const u32 count = i < 4 ? nodeCount : edgeCount;
            // An empty array gets neither offset nor padding, so a one-node path ends after its
            // four node arrays.
            if (count == 0) continue;
            at = AlignUp(at, alignments[i]);
            offsets[i] = at;
            at += count * sizes[i];
        }
        end = at;
    }
};

// The test keeps 0 nodes from wrapping to 0xFFFFFFFF edges.
u32 EdgeCountOf(u32 nodeCount) {
    return nodeCount < 2 ? 0 : nodeCount - 1;
}

template <typename T> void ReleaseBackwards(T *&array, u32 count) {
    // A count of 3 visits 2, 1, 0; a count of 0 visits nothing, so a null array is fine.
    for (u32 i = count; i-- > 0;)
        array[i].~T();
    array = nullptr;
}

} // namespace

u32 Path::ComputeByteSize(u32 nodeCount) {
    return Layout(nodeCount, EdgeCountOf(nodeCount)).end;
}

Ptr<Path> Path::CreatePath(u32 nodeCount) {
    // Node counts come from a path finder; keep the block within 32 bits.
    if (nodeCount > (0xFFFFFFFFu - sizeof(Path)) / 128) return Ptr<Path>();
    const u32 edgeCount = EdgeCountOf(nodeCount);
    const Layout layout(nodeCount, edgeCount);
    void *block = MemoryHeap::GetGlobalHeap()->Alloc(layout.end);
    if (!block) return Ptr<Path>();
    u8 *bytes = static_cast<u8 *>(block);
    Path *path = new (block) Path();
    path->m_byteSize = layout.end;
    path->m_nodeCount = nodeCount;
    path->m_edgeCount = edgeCount;
    if (nodeCount) {
        // Positions and edge types are the creator's to write.
        path->m_nodePositions = reinterpret_cast<Vec3f *>(bytes + layout.offsets[0]);
        path->m_nodeIntegerPositions = reinterpret_cast<WorldIntegerPos *>(bytes + layout.offsets[1]);
        path->m_nodeTriangles = reinterpret_cast<NavTrianglePtr *>(bytes + layout.offsets[2]);
        path->m_nodeNavGraphVertices = reinterpret_cast<NavGraphVertexPtr *>(bytes + layout.offsets[3]);
        for (u32 i = 0; i < nodeCount; ++i) {
            new (&path->m_nodePositions[i]) Vec3f();
            // INT_MAX stands in each component until CopyNode or
            // ComputeNodeIntegerPositionsAndCellBox writes the real value.
            new (&path->m_nodeIntegerPositions[i])
                WorldIntegerPos{CellPos{INT_MAX, INT_MAX}, CoordPos{INT_MAX, INT_MAX}};
            // The handles need live objects before they can be assigned or destroyed, so each slot
            // is constructed even if the creator soon overwrites it.
            new (&path->m_nodeTriangles[i]) NavTrianglePtr();
            new (&path->m_nodeNavGraphVertices[i]) NavGraphVertexPtr();
        }
    }
    if (edgeCount) {
        path->m_edgeNavGraphEdges = reinterpret_cast<NavGraphEdgePtr *>(bytes + layout.offsets[4]);
        path->m_edgeTypes = reinterpret_cast<PathEdgeType *>(bytes + layout.offsets[5]);
        for (u32 i = 0; i < edgeCount; ++i) {
            new (&path->m_edgeNavGraphEdges[i]) NavGraphEdgePtr();
            path->m_edgeTypes[i] = PathEdgeType_Undefined;
        }
    }
    Ptr<Path> result;
    // m_refCount starts at 1, and that count is the one handed to the result.
    result.Adopt(path);
    return result;
}

Path::~Path() {
    m_nodePositions = nullptr;
    m_nodeIntegerPositions = nullptr;
    ReleaseBackwards(m_nodeTriangles, m_nodeCount);
    ReleaseBackwards(m_nodeNavGraphVertices, m_nodeCount);
    ReleaseBackwards(m_edgeNavGraphEdges, m_edgeCount);
    m_edgeTypes = nullptr;
    m_channelArray.Reset();
    m_database = nullptr;
    // The counts are cleared after the loops above, which need them to find the handles.
    m_byteSize = m_nodeCount = m_edgeCount = 0;
    m_pathDistance = m_pathCost = 0.0f;
}

void Path::Release() {
    // fetch_sub returns the value before the decrement, so just one caller sees 1 and goes on;
    // acq_rel makes the other holders' earlier writes visible to it.
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // The object was built by placement new in a heap block, so it is destroyed by hand and the
    // block freed separately.
    this->~Path();
    MemoryHeap::GetGlobalHeap()->Free(this);
}

// The indices are not checked, and the cell box is not extended: the creator fills it separately.
void Path::CopyNode(u32 to, const Path &source, u32 from) {
    m_nodePositions[to] = source.m_nodePositions[from];
    m_nodeIntegerPositions[to] = source.m_nodeIntegerPositions[from];
    m_nodeTriangles[to] = source.m_nodeTriangles[from];
    m_nodeNavGraphVertices[to] = source.m_nodeNavGraphVertices[from];
}

void Path::CopyEdge(u32 to, const Path &source, u32 from) {
    m_edgeTypes[to] = source.m_edgeTypes[from];
    m_edgeNavGraphEdges[to] = source.m_edgeNavGraphEdges[from];
}

void Path::ComputeNodeIntegerPositionsAndCellBox(const DatabaseGenMetrics &metrics) {
    // Starting from a fresh box keeps cells of earlier positions out when this is called again.
    m_cellBox = CellBox();
    for (u32 i = 0; i < m_nodeCount; ++i) {
        metrics.GetWorldIntegerPosFromVec3f(m_nodePositions[i], m_nodeIntegerPositions[i]);
        m_cellBox.ExpandByPos(m_nodeIntegerPositions[i].m_cellPos.x, m_nodeIntegerPositions[i].m_cellPos.y);
    }
}

} // namespace Ostra
