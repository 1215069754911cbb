#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/channel/channelarray.h"
#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/navgraph/navgraphptr.h"
#include "wendralruntime/navmesh/identifiers/navtriangleptr.h"

#include <atomic>

namespace Ostra {

class Database;
struct DatabaseGenMetrics;

// What a path edge runs along.
enum PathEdgeType : u8 {
    PathEdgeType_Undefined = 0,
    PathEdgeType_OnNavMesh = 1,
    PathEdgeType_OnNavGraph = 2,
    PathEdgeType_FromOutsideToNavMesh = 3,
    PathEdgeType_FromNavMeshToOutside = 4,
    PathEdgeType_FromOutsideToNavGraph = 5,
    PathEdgeType_FromNavGraphToOutside = 6,
    PathEdgeType_OnNavGraphFromEdgeStart = 7,
    PathEdgeType_AbstractGraph = 8,
};

// The result of a path finder and what a bot follows: nodes joined by edges, with what each node
// lies on and what each edge runs along. One block holds the object and its six arrays; it is filled
// once by its creator and then only read. The count is atomic: a path made on a query thread is
// taken by a bot on the world thread.
class Path {
public:
    // Null when the heap cannot supply the block.
    static Ptr<Path> CreatePath(u32 nodeCount);
    // The object, then each array at its element's alignment.
    static u32 ComputeByteSize(u32 nodeCount);

    void AddRef() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release drops every handle and frees the block.
    void Release();
    i32 GetRefCount() const { return m_refCount.load(std::memory_order_relaxed); }

    // Converts every node's (x, y) and rebuilds the cell box from their cells.
    void ComputeNodeIntegerPositionsAndCellBox(const DatabaseGenMetrics &metrics);

    // Node `from` of `source` into node `to`: position, integer position, triangle and graph vertex.
    void CopyNode(u32 to, const Path &source, u32 from);
    // Edge `from` of `source` into edge `to`: type and graph edge.
    void CopyEdge(u32 to, const Path &source, u32 from);
    // For the creator that builds the box node by node.
    CellBox &CellBoxToFill() { return m_cellBox; }

    u32 GetNodeCount() const { return m_nodeCount; }
    u32 GetEdgeCount() const { return m_edgeCount; }
    u32 GetByteSize() const { return m_byteSize; }
    const Vec3f &GetNodePosition(u32 i) const { return m_nodePositions[i]; }
    Vec3f &NodePosition(u32 i) { return m_nodePositions[i]; }
    const WorldIntegerPos &GetNodeIntegerPosition(u32 i) const { return m_nodeIntegerPositions[i]; }
    NavTrianglePtr &NodeTriangle(u32 i) { return m_nodeTriangles[i]; }
    const NavTrianglePtr &GetNodeTriangle(u32 i) const { return m_nodeTriangles[i]; }
    NavGraphVertexPtr &NodeNavGraphVertex(u32 i) { return m_nodeNavGraphVertices[i]; }
    NavGraphEdgePtr &EdgeNavGraphEdge(u32 i) { return m_edgeNavGraphEdges[i]; }
    PathEdgeType GetEdgeType(u32 i) const { return m_edgeTypes[i]; }
    void SetEdgeType(u32 i, PathEdgeType type) { m_edgeTypes[i] = type; }
    const CellBox &GetCellBox() const { return m_cellBox; }
    const Vec3f *GetNodePositions() const { return m_nodePositions; }
    const PathEdgeType *GetEdgeTypes() const { return m_edgeTypes; }
    const NavGraphEdgePtr *GetEdgeNavGraphEdges() const { return m_edgeNavGraphEdges; }

    Database *m_database = nullptr;
    Ptr<ChannelArray> m_channelArray;
    u32 m_tag = 0;
    float m_pathDistance = 0.0f;
    float m_pathCost = 0.0f;

private:
    Path() = default;
    ~Path();

    u32 m_byteSize = 0;
    u32 m_nodeCount = 0;
    u32 m_edgeCount = 0;
    CellBox m_cellBox;
    Vec3f *m_nodePositions = nullptr;
    WorldIntegerPos *m_nodeIntegerPositions = nullptr;
    NavTrianglePtr *m_nodeTriangles = nullptr;
    NavGraphVertexPtr *m_nodeNavGraphVertices = nullptr;
    NavGraphEdgePtr *m_edgeNavGraphEdges = nullptr;
    PathEdgeType *m_edgeTypes = nullptr;
    std::atomic<i32> m_refCount{1};
};

} // namespace Ostra
