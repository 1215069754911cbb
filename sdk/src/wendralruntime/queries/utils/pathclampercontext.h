#pragma once

#include "wendralruntime/database/navcellgrid.h"
#include "wendralruntime/navgraph/navgraphptr.h"
#include "wendralruntime/navmesh/identifiers/navtriangleptr.h"
#include "wendralruntime/queries/utils/astarnode.h"
#include "wendralruntime/querysystem/workingmemcontainers/workingmemarray.h"

namespace Ostra {

class BaseRayCanGoQuery;
class AbstractGraphCellFilter;
class PathRefinerContext;
struct RefinerNode;
class Channel;
class Database;
class QueryUtils;

// One node of a path being clamped onto the mesh. The nodes form a list from node 0, the
// destination end, by next links to the start end.
struct ClampNode {
    static constexpr u16 None = 0xFFFF;

    Vec3f m_position{0.0f, 0.0f, 0.0f};
    WorldIntegerPos m_integerPos = InvalidWorldIntegerPos;
    u32 m_typeAndIndex = 0; // AstarNodeType in bits 29-31, side array index below
    u16 m_next = None;      // towards the start
    u16 m_previous = None;  // towards the destination

    AstarNodeType GetType() const { return AstarNodeType(m_typeAndIndex >> 29); }
    u32 GetIndex() const { return m_typeAndIndex & 0x1FFFFFFF; }
};

// Makes a found path follow the mesh: each segment is walked from its start-side node towards the
// destination, and where the mesh departs from the segment by more than the altitude tolerance a
// node is inserted at the worst crossing, until every piece is within it. The work is spread over
// calls; the context lives with its working memory.
class PathClamperContext : public HeapAllocated {
public:
    enum ClampResult : u32 { Clamp_GoOn = 0, Clamp_LackOfWorkingMemory = 1, Clamp_WalkFailed = 2 };
    enum Step : u32 { Step_None = 0, Step_CheckSegment = 1, Step_ExamineCrossings = 2 };

    PathClamperContext() = default;
    ~PathClamperContext() { ReleaseWorkingMemory(); }
    PathClamperContext(const PathClamperContext &) = delete;
    PathClamperContext &operator=(const PathClamperContext &) = delete;

    // From a straight walk that reached the destination: node 0 at the destination, node 1 at
    // the start, both in their triangles. Flag bit 1: each takes its triangle's altitude.
    bool InitFromCanGo(WorkingMemory *workingMemory, const BaseRayCanGoQuery &canGo, u32 flags);
    // From a channel's gates, the last gate as node 0, each joined to the next by a ray cast.
    // False (reported) when a gate lies off the mesh, a ray cannot reach the next gate, the
    // channel has no gate, or working memory is short.
    bool InitFromChannel(WorkingMemory *workingMemory, Database *database, const Channel &channel, u32 flags);
    // What the path refiner leaves: its list from its first node (the destination end) by next
    // links, and the side arrays its nodes index. The buffers it reads are given back.
    struct RefinerNodes {
        WorkingMemArray<RefinerNode> *m_nodes = nullptr;
        u16 m_first = 0xFFFF;
        WorkingMemArray<NavTriangleRawPtr> *m_triangles = nullptr;
        WorkingMemArray<NavGraphVertexRawPtr> *m_graphVertices = nullptr;
    };
    // The refined nodes in list order, each side array holding only what its nodes use. Flag bit 1:
    // the two ends take their triangles' altitudes.
    bool InitFromRefinerNodes(WorkingMemory *workingMemory, RefinerNodes &refiner, u32 flags);
    // The same from the refiner's context, whose side arrays are given back.
    bool InitFromRefinerNodes(WorkingMemory *workingMemory, PathRefinerContext &refiner, u32 flags);
    // One step of the clamping, adding its work to `work`; the clamping is complete when the
    // current node is 0.
    ClampResult ClampNextSection(QueryUtils &utils, u32 &work);
    // Whether the path must end with an extra node at `position` beyond this clamped node.
    bool DiffersFromPosition(const ClampNode &node, const Vec3f &position) const;

    void ReleaseWorkingMemory();

    WorkingMemArray<ClampNode> m_nodes;
    WorkingMemArray<NavTriangleRawPtr> m_triangles;        // nodes of types 0 and 3
    WorkingMemArray<NavGraphVertexRawPtr> m_graphVertices; // nodes of types 1 and 4
    u32 m_step = Step_None;
    u16 m_currentNode = ClampNode::None;
    u32 m_pointsToExamine = 0xFFFFFFFF;
    NavTrianglePtr m_arrivalTriangle;
    u32 m_flags = 0xFFFFFFFF;
    // Where the path starts or ends on a graph edge, for building the path.
    NavGraphEdgePtr m_startNavGraphEdge;
    NavGraphEdgePtr m_destNavGraphEdge;
    // The working memory's cell-box context while InitFromCanGo filled it; released with the rest.
    AbstractGraphCellFilter *m_cellFilter = nullptr;
    // Scratch of InitFromChannel: where the gate walk stands.
    Vec3f m_channelWalkPos{0.0f, 0.0f, 0.0f};
    NavTrianglePtr m_channelWalkTriangle;
    WorldIntegerPos m_channelWalkIntegerPos = InvalidWorldIntegerPos;
    u16 m_gatesLeft = 0;
    u16 m_gateNodeIndex = 0;

private:
    // Node C is done: its previous node becomes current.
    ClampResult MoveOn(u16 previous) {
        m_currentNode = previous;
        m_step = Step_CheckSegment;
        return Clamp_GoOn;
    }
    ClampResult CheckSegment(QueryUtils &utils, u32 &work);
    ClampResult ExamineCrossings(QueryUtils &utils, u32 &work);
    // Appends a node; false (reported) when the array cannot grow or reaches the 16-bit links.
    bool AppendNode(const ClampNode &node);
};

} // namespace Ostra
