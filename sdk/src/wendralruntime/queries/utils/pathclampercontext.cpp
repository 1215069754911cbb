/*
 * Adds nodes to a path wherever a straight segment departs in altitude from the mesh by more than
 * the tolerance. One of the Init functions first turns its source into a linked list of nodes,
 * with triangles and graph vertices in arrays that the nodes index. ClampNextSection then does one
 * step per call, working from the last node back to node 0. For a segment, CheckSegment walks the
 * mesh and leaves the crossed half-edges in the working memory's cached output, and
 * ExamineCrossings reads them to insert nodes. That cached output must therefore stay untouched
 * between the two steps.
 */
#include "wendralruntime/queries/utils/pathclampercontext.h"
#include "wendralruntime/queries/utils/pathrefinercontext.h"

#include "wendralruntime/abstractgraph/abstractgraphcellfilter.h"
#include "wendralruntime/channel/channel.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navgraph/navgraph.h"
#include "wendralruntime/navmesh/identifiers/navhalfedgerawptr.h"
#include "wendralruntime/queries/raycangoquery.h"
#include "wendralruntime/queries/raycastonsegmentquery.h"
#include "wendralruntime/queries/raycastquery.h"
#include "wendralruntime/queries/trianglefromposquery.h"
#include "wendralruntime/queries/utils/pathfinderqueryutils.h"
#include "wendralruntime/queries/utils/queryutils.h"

#include <cmath>

namespace Ostra {

namespace {

// Exact equality without a tolerance: positions that differ in the last bit count as different.
bool Same2D(const Vec3f &a, const Vec3f &b) {
    return a.x == b.x && a.y == b.y;
}

bool Same3D(const Vec3f &a, const Vec3f &b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

float Distance2D(const Vec3f &a, const Vec3f &b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

// A vertex without a graph gives an invalid triangle, so callers test IsValid instead of the graph
// pointer.
NavTriangleRawPtr LinkedTriangle(const NavGraphVertexRawPtr &vertex) {
    return vertex.m_navGraph ? vertex.m_navGraph->GetLinkedTriangle(vertex.m_vertexIdx) : NavTriangleRawPtr();
}

// Bits of the flags given to the Init functions. The first puts graph vertices at the altitude of
// their linked triangle, the second puts nodes inside a triangle at the altitude of that triangle.
// DiffersFromPosition needs the same bits later to allow for the moved altitudes.
constexpr u32 FlagGraphVertexOnTriangle = 1;
constexpr u32 FlagEndOnTriangle = 2;

} // namespace

void PathClamperContext::ReleaseWorkingMemory() {
    m_nodes.ReleaseWorkingMemoryBuffer();
    m_triangles.ReleaseWorkingMemoryBuffer();
    m_graphVertices.ReleaseWorkingMemoryBuffer();
    m_arrivalTriangle.Invalidate();
    m_startNavGraphEdge.Invalidate();
    m_destNavGraphEdge.Invalidate();
    // The filter is borrowed from the working memory by InitFromCanGo, so it is emptied and
    // forgotten here, not destroyed.
    if (m_cellFilter) m_cellFilter->ReleaseWorkingMemory();
    m_cellFilter = nullptr;
}

// The caller links the node: on failure its neighbours must not yet point to the index it would
// have had. The highest index handed out is one below None.
bool PathClamperContext::AppendNode(const ClampNode &node) {
    // Links are 16 bits and 0xFFFF names no node.
    if (m_nodes.GetCount() >= ClampNode::None || !m_nodes.PushBack(node)) {
        OSTRA_LOG_WARNING("Memory limit reached.");
        return false;
    }
    return true;
}

// Builds the shortest list, with the destination as node 0 and the start as node 1. A false return
// gives back none of the buffers taken so far; ReleaseWorkingMemory does that.
bool PathClamperContext::InitFromCanGo(WorkingMemory *workingMemory, const BaseRayCanGoQuery &canGo,
                                       u32 flags) {
    m_flags = flags;
    // The cells the walk spans, with their stamps as the walk saw them.
    const Database *database = canGo.GetDatabase();
    // The path finder contexts have to exist before the cell filter is fetched from the working
    // memory below.
    if (!workingMemory || !database || !workingMemory->CreatePathFinderContexts()) return false;
    CellBox box;
    box.ExpandByPos(canGo.GetStartIntegerPos().m_cellPos.x, canGo.GetStartIntegerPos().m_cellPos.y);
    box.ExpandByPos(canGo.GetDestIntegerPos().m_cellPos.x, canGo.GetDestIntegerPos().m_cellPos.y);
    m_cellFilter = workingMemory->GetPathCellFilter();
    if (!m_cellFilter->FillFromActiveFloorGrid(workingMemory, *database, box)) return false;
    // Room for both triangles is reserved up front, which is why the later PushBack calls are not
    // checked.
    if (!m_triangles.Init(workingMemory) || !m_triangles.Reserve(2)) return false;
    if (!m_graphVertices.Init(workingMemory)) return false;
    if (!m_nodes.Init(workingMemory)) {
        OSTRA_LOG_WARNING("Not enough working memory for storing ClampNodes");
        return false;
    }
    if (!m_nodes.Reserve(2)) {
        OSTRA_LOG_WARNING("Not enough working memory for storing RefinerNodes");
        return false;
    }
    const NavTriangleRawPtr dest = canGo.GetArrivalTrianglePtr().GetRawPtr();
    const NavTriangleRawPtr start = canGo.GetStartTrianglePtr().GetRawPtr();
    // The order matters: the nodes below name the destination's triangle by index 0 and the
    // start's by index 1.
    m_triangles.PushBack(dest);
    m_triangles.PushBack(start);
    ClampNode destNode, startNode;
    destNode.m_position = canGo.GetDestPos();
    destNode.m_integerPos = canGo.GetDestIntegerPos();
    destNode.m_typeAndIndex = AStarNode::MakeTypeAndIndex(AstarNodeType_InTriangle, 0);
    destNode.m_next = 1;
    startNode.m_position = canGo.GetStartPos();
    startNode.m_integerPos = canGo.GetStartIntegerPos();
    startNode.m_typeAndIndex = AStarNode::MakeTypeAndIndex(AstarNodeType_InTriangle, 1);
    startNode.m_previous = 0;
    if (flags & FlagEndOnTriangle) {
        if (dest.IsValid()) destNode.m_position.z = dest.GetAltitudeOfPointInTriangle(destNode.m_position);
        if (start.IsValid())
            startNode.m_position.z = start.GetAltitudeOfPointInTriangle(startNode.m_position);
    }
    m_nodes.PushBack(destNode);
    m_nodes.PushBack(startNode);
    // Clamping begins at the start node and follows m_previous to node 0, the destination.
    m_currentNode = 1;
    m_step = Step_CheckSegment;
    // No limit yet; CheckSegment replaces it with the number of crossings it finds.
    m_pointsToExamine = 0xFFFFFFFF;
    return true;
}

// Walks the channel from its last gate to its first and makes one node per gate. With 3 gates,
// gates 2, 1 and 0 become nodes 0, 1 and 2, and clamping begins at node 2. The walk is needed
// because each node wants the triangle under its gate.
bool PathClamperContext::InitFromChannel(WorkingMemory *workingMemory, Database *database,
                                         const Channel &channel, u32 flags) {
    m_flags = flags;
    const u32 n = channel.GetGateCount();
    // Without a gate there is no last gate to start from.
    if (n == 0 || n >= ClampNode::None) return false;
    if (!m_triangles.Init(workingMemory) || !m_triangles.Reserve(n)) {
        OSTRA_LOG_WARNING("Lack of Working memory for the PathClamperContext");
        return false;
    }
    if (!m_nodes.Init(workingMemory)) {
        OSTRA_LOG_WARNING("Not enough working memory for storing ClampNodes");
        return false;
    }
    if (!m_nodes.Reserve(n)) {
        OSTRA_LOG_WARNING("Not enough working memory for storing RefinerNodes");
        return false;
    }
    if (!m_graphVertices.Init(workingMemory)) {
        OSTRA_LOG_WARNING("Lack of Working memory for the PathClamperContext");
        return false;
    }
    m_gatesLeft = u16(n - 1);
    m_gateNodeIndex = 0;
    m_channelWalkPos = channel.GetGate(n - 1).m_pathPos;

    TriangleFromPosQuery locate;
    locate.BindToDatabase(database);
    locate.Initialize(m_channelWalkPos);
    locate.SetPerformQueryStat(PerformQueryStat_Channel);
    locate.PerformQuery(workingMemory);
    if (locate.GetResult() != TriangleFromPosResult_TriangleFound) {
        OSTRA_LOG_WARNING(
            "All the Gate position should be in the NavMesh. Still a TriangleFromPosQuery failed.");
        return false;
    }
    m_channelWalkTriangle = locate.GetResultTrianglePtr();
    m_channelWalkIntegerPos = locate.GetInputIntegerPos();

    // Stores the current walk position as the next node, so it has to run before the walk moves
    // on. It runs n - 1 times in the loop and once after it, exactly the n places reserved, hence
    // the unchecked PushBack calls.
    auto appendNode = [&](u16 next) {
        NavTriangleRawPtr triangle = m_channelWalkTriangle.GetRawPtr();
        ClampNode node;
        node.m_position = m_channelWalkPos;
        // Applies to every gate here, whereas InitFromRefinerNodes limits it to the two ends of
        // the list.
        if ((flags & FlagEndOnTriangle) && triangle.IsValid())
            node.m_position.z = triangle.GetAltitudeOfPointInTriangle(node.m_position);
        node.m_integerPos = m_channelWalkIntegerPos;
        node.m_typeAndIndex = AStarNode::MakeTypeAndIndex(AstarNodeType_InTriangle, m_gateNodeIndex);
        node.m_next = next;
        node.m_previous = m_gateNodeIndex == 0 ? ClampNode::None : u16(m_gateNodeIndex - 1);
        m_triangles.PushBack(triangle);
        m_nodes.PushBack(node);
    };
    while (m_gatesLeft > 0) {
        appendNode(u16(m_gateNodeIndex + 1));
        const Vec3f &next = channel.GetGate(m_gatesLeft - 1u).m_pathPos;
        RayCastQuery<> ray;
        ray.BindToDatabase(database);
        ray.Initialize(m_channelWalkPos, Vec2f{next.x - m_channelWalkPos.x, next.y - m_channelWalkPos.y});
        // Continues from the triangle where the previous ray arrived, so successive rays stay
        // connected on the mesh.
        ray.SetStartTrianglePtr(m_channelWalkTriangle);
        ray.SetPerformQueryStat(PerformQueryStat_Channel);
        ray.PerformQuery(workingMemory);
        if (ray.GetResult() != RayCastQueryResult_Arrival) {
            OSTRA_LOG_WARNING("we failed to go from a Gate to the next Gate of a Channel.");
            return false;
        }
        // The position is taken from the gate itself, altitude included; only the integer position
        // and the triangle come from the ray.
        m_channelWalkPos = next;
        m_channelWalkIntegerPos = ray.GetArrivalIntegerPos();
        m_channelWalkTriangle = ray.GetArrivalTrianglePtr();
        ++m_gateNodeIndex;
        --m_gatesLeft;
    }
    appendNode(ClampNode::None);
    m_step = Step_CheckSegment;
    m_currentNode = u16(n - 1);
    m_pointsToExamine = 0xFFFFFFFF;
    return true;
}

bool PathClamperContext::InitFromRefinerNodes(WorkingMemory *workingMemory, PathRefinerContext &refiner,
                                              u32 flags) {
    // The view points into the refiner's own arrays, which the call below empties.
    RefinerNodes view{&refiner.m_nodes, refiner.m_first, &refiner.m_triangles, &refiner.m_graphVertices};
    return InitFromRefinerNodes(workingMemory, view, flags);
}

// Copies the refiner's list in path order, renumbering nodes, triangles and graph vertices from 0.
// Three passes over the same links do it: one counts, one copies the triangles and vertices, one
// builds the nodes. All three have to visit the nodes in the same order for the new indices to
// agree.
bool PathClamperContext::InitFromRefinerNodes(WorkingMemory *workingMemory, RefinerNodes &refiner,
                                              u32 flags) {
    m_flags = flags;
    if (!refiner.m_nodes || !refiner.m_triangles || !refiner.m_graphVertices) return false;
    const WorkingMemArray<RefinerNode> &nodes = *refiner.m_nodes;
    auto isTriangle = [](u32 type) {
        return type == AstarNodeType_OnNavHalfEdge || type == AstarNodeType_InTriangle;
    };
    auto isVertex = [](u32 type) {
        return type == AstarNodeType_OnNavGraphVertex || type == AstarNodeType_OnNavGraphEdge;
    };
    // The links are 16 bits: a list longer than the nodes loops, and is cut there.
    u32 triangleCount = 0, vertexCount = 0, total = 0;
    for (u16 i = refiner.m_first; i < nodes.GetCount() && total < nodes.GetCount();
         i = nodes[i].m_next, ++total) {
        // The type is in the top 3 bits and the index in the low 29.
        const u32 type = nodes[i].m_typeAndIndex >> 29;
        triangleCount += isTriangle(type);
        vertexCount += isVertex(type);
    }
    if (total >= ClampNode::None) return false;

    if (!m_triangles.Init(workingMemory) || !m_triangles.Reserve(triangleCount)) return false;
    if (!m_graphVertices.Init(workingMemory) || !m_graphVertices.Reserve(vertexCount)) return false;
    u32 k = 0;
    for (u16 i = refiner.m_first; k < total; i = nodes[i].m_next, ++k) {
        const u32 type = nodes[i].m_typeAndIndex >> 29, index = nodes[i].m_typeAndIndex & 0x1FFFFFFF;
        // An index out of range still pushes an invalid entry: leaving it out would shift the
        // index of every later triangle.
        if (isTriangle(type))
            m_triangles.PushBack(index < refiner.m_triangles->GetCount() ? (*refiner.m_triangles)[index]
                                                                         : NavTriangleRawPtr());
        else if (isVertex(type))
            m_graphVertices.PushBack(index < refiner.m_graphVertices->GetCount()
                                         ? (*refiner.m_graphVertices)[index]
                                         : NavGraphVertexRawPtr());
    }
    // Given back before the clamp nodes are allocated. From here on a false return leaves the
    // refiner without these two arrays, though its nodes are still there.
    refiner.m_triangles->ReleaseWorkingMemoryBuffer();
    refiner.m_graphVertices->ReleaseWorkingMemoryBuffer();
    if (!m_nodes.Init(workingMemory)) {
        OSTRA_LOG_WARNING("Not enough working memory for storing ClampNodes");
        return false;
    }
    if (!m_nodes.Reserve(total)) {
        OSTRA_LOG_WARNING("Not enough working memory for storing RefinerNodes");
        return false;
    }
    u32 triangles = 0, vertices = 0;
    k = 0;
    for (u16 i = refiner.m_first; k < total; i = nodes[i].m_next, ++k) {
        const RefinerNode &r = nodes[i];
        const u32 type = r.m_typeAndIndex >> 29;
        ClampNode node;
        node.m_position = r.m_position;
        node.m_integerPos = r.m_integerPos;
        // Counts in step with the pushes of the pass above. A list of triangle 7, vertex 4 and
        // triangle 2 becomes triangle 0, vertex 0 and triangle 1; other types keep their index.
        const u32 index = isTriangle(type) ? triangles++
                          : isVertex(type) ? vertices++
                                           : (r.m_typeAndIndex & 0x1FFFFFFF);
        node.m_typeAndIndex = AStarNode::MakeTypeAndIndex(AstarNodeType(type), index);
        // The copy is contiguous, so the neighbours are k + 1 and k - 1 whatever the refiner's
        // links were.
        node.m_next = k + 1 < total ? u16(k + 1) : ClampNode::None;
        node.m_previous = k > 0 ? u16(k - 1) : ClampNode::None;
        if ((flags & FlagGraphVertexOnTriangle) && type == AstarNodeType_OnNavGraphVertex) {
            const NavTriangleRawPtr linked = LinkedTriangle(m_graphVertices[index]);
            if (linked.IsValid()) node.m_position.z = linked.GetAltitudeOfPointInTriangle(node.m_position);
        }
        const bool atEnd = k == 0 || k + 1 == total;
        if ((flags & FlagEndOnTriangle) && atEnd && type == AstarNodeType_InTriangle &&
            m_triangles[index].IsValid())
            node.m_position.z = m_triangles[index].GetAltitudeOfPointInTriangle(node.m_position);
        m_nodes.PushBack(node);
    }
    // Released last, since the passes above read the links from these nodes.
    refiner.m_nodes->ReleaseWorkingMemoryBuffer();
    // An empty list gives node 0, which ClampNextSection takes as nothing left to do.
    m_currentNode = total ? u16(total - 1) : 0;
    m_step = Step_CheckSegment;
    m_pointsToExamine = 0xFFFFFFFF;
    return true;
}

// Does a single step and returns, so the caller can stop between calls. Reaching node 0 means the
// path is finished, and further calls change nothing. The work done is added to the counter, not
// assigned.
PathClamperContext::ClampResult PathClamperContext::ClampNextSection(QueryUtils &utils, u32 &work) {
    if (m_currentNode == 0) return Clamp_GoOn;
    if (m_currentNode >= m_nodes.GetCount() || m_nodes[m_currentNode].m_previous >= m_nodes.GetCount()) {
        // A list without a way to node 0 cannot be clamped further: stop here.
        m_currentNode = 0;
        return Clamp_GoOn;
    }
    return m_step == Step_ExamineCrossings ? ExamineCrossings(utils, work) : CheckSegment(utils, work);
}

// Walks the mesh from the current node to its previous one and records the half-edges crossed,
// unless the segment needs no walk.
PathClamperContext::ClampResult PathClamperContext::CheckSegment(QueryUtils &utils, u32 &work) {
    const ClampNode &c = m_nodes[m_currentNode];
    const u16 previous = c.m_previous;
    const ClampNode &w = m_nodes[previous];
    const AstarNodeType ct = c.GetType(), wt = w.GetType();
    auto vertexOf = [this](const ClampNode &node) {
        return node.GetIndex() < m_graphVertices.GetCount() ? m_graphVertices[node.GetIndex()]
                                                            : NavGraphVertexRawPtr();
    };
    if (ct == AstarNodeType_OnNavGraphVertex && wt == AstarNodeType_OnNavGraphVertex) {
        // A vertex off the mesh has no walk to check; a segment along a graph edge needs none.
        const NavGraphVertexRawPtr cv = vertexOf(c), wv = vertexOf(w);
        if (!LinkedTriangle(cv).IsValid() || !LinkedTriangle(wv).IsValid()) return MoveOn(previous);
        if (cv.m_navGraph == wv.m_navGraph) {
            const u32 count = cv.m_navGraph->GetNeighborCount(cv.m_vertexIdx);
            for (u32 n = 0; n < count; ++n)
                if (cv.m_navGraph->GetNeighborVertexIdx(cv.m_vertexIdx, n) == wv.m_vertexIdx)
                    return MoveOn(previous);
        }
    } else if (ct == AstarNodeType_OnNavGraphEdge || wt == AstarNodeType_OnNavGraphEdge ||
               Same2D(c.m_position, w.m_position)) {
        // Ends that share x and y leave no length in the plane, and ExamineCrossings divides by
        // that length.
        return MoveOn(previous);
    }

    // Stays unset for node types that carry neither a triangle nor a graph vertex, or when the
    // index is out of range.
    NavTrianglePtr startTriangle;
    if ((ct == AstarNodeType_OnNavHalfEdge || ct == AstarNodeType_InTriangle) &&
        c.GetIndex() < m_triangles.GetCount())
        startTriangle.Set(m_triangles[c.GetIndex()]);
    else if (ct == AstarNodeType_OnNavGraphVertex)
        startTriangle.Set(LinkedTriangle(vertexOf(c)));
    RayCanGoQuery<> canGo;
    canGo.BindToDatabase(utils.m_database);
    PathFinderQueryUtils(utils).InitRayCanGo(canGo, c.m_position, startTriangle, w.m_position, c.m_integerPos,
                                             w.m_integerPos);
    canGo.SetPerformQueryStat(utils.m_queryStat);
    canGo.SetDynamicOutputMode(QueryDynamicOutputMode_HalfEdges);
    canGo.PerformQuery(utils.m_workingMemory);
    // Neither the current node nor the step has changed yet, so another call would try the same
    // walk again.
    if (canGo.GetResult() != RayCanGoQueryResult_Success) {
        OSTRA_LOG_WARNING("CanGo failed from [%.2f, %.2f, %.2f] to [%.2f, %.2f, %.2f]", c.m_position.x,
                          c.m_position.y, c.m_position.z, w.m_position.x, w.m_position.y, w.m_position.z);
        return Clamp_WalkFailed;
    }
    // The walk refilled the cached block in place unless it had to grow into a new one.
    QueryDynamicOutput *crossings = canGo.GetDynamicOutput();
    utils.m_workingMemory->SetCachedQueryOutput(crossings);
    m_step = Step_ExamineCrossings;
    // The triangle at the previous node, from which ExamineCrossings later casts its ray back
    // towards the current one.
    m_arrivalTriangle = canGo.GetArrivalTrianglePtr();
    m_pointsToExamine = crossings ? crossings->m_halfEdges.GetCount() : 0;
    work += m_pointsToExamine;
    return Clamp_GoOn;
}

// Finds the crossing whose altitude is furthest from the straight line between the two nodes and,
// if it is beyond the tolerance, puts a node there. The half towards the current node is then
// examined again with the crossings already cached; the other half gets a new walk once the
// clamping reaches it.
PathClamperContext::ClampResult PathClamperContext::ExamineCrossings(QueryUtils &utils, u32 &work) {
    const u16 current = m_currentNode;
    const u16 previous = m_nodes[current].m_previous;
    const QueryDynamicOutput *crossings = utils.m_workingMemory->GetCachedQueryOutput();
    if (!crossings || crossings->m_halfEdges.GetCount() == 0) return MoveOn(previous);
    const Vec3f c = m_nodes[current].m_position, w = m_nodes[previous].m_position;
    const float length = Distance2D(w, c);
    const u32 count = m_pointsToExamine < crossings->m_halfEdges.GetCount()
                          ? m_pointsToExamine
                          : crossings->m_halfEdges.GetCount();
    bool kept = false;
    u32 worst = 0;
    float worstDeparture = 0.0f, worstDistance = 0.0f;
    for (u32 i = 0; i < count; ++i) {
        const Vec3f &p = crossings->m_halfEdges[i].m_position;
        // A crossing right on an end cannot be split off: the new node would have the same x and y
        // as that end.
        if (Same2D(p, c) || Same2D(p, w)) continue;
        ++work;
        const float d = Distance2D(w, p);
        // Altitude of the line at distance d from w, compared with the crossing. With w at
        // altitude 0, c at altitude 2 and 10 away, a crossing 4 from w at altitude 1.5 is set
        // against 0.8 and departs by 0.7.
        const float e = std::fabs(w.z + d * (c.z - w.z) / length - p.z);
        if (!kept || e > worstDeparture) {
            kept = true;
            worst = i;
            worstDeparture = e;
            worstDistance = d;
        }
    }
    // Written as not greater, so that a NaN departure also moves on. A crossing as far from w as c
    // or further is not between the two nodes and cannot split the segment.
    if (!kept || !(worstDeparture > utils.m_database->m_genMetrics.altitudeTolerance) ||
        worstDistance >= length)
        return MoveOn(previous);

    // Cast from w towards c, against the direction of the walk, because the known triangle is the
    // one at w and worstDistance is measured from there.
    RayCastOnSegmentQuery ray;
    ray.BindToDatabase(utils.m_database);
    ray.Initialize(w, m_arrivalTriangle, w, c, worstDistance);
    ray.SetPerformQueryStat(utils.m_queryStat);
    ray.PerformQuery(utils.m_workingMemory);
    if (ray.GetResult() != 9) {
        OSTRA_LOG_WARNING("RayCast failed from [%.2f, %.2f, %.2f] to [%.2f, %.2f, %.2f]", c.x, c.y, c.z, w.x,
                          w.y, w.z);
        return Clamp_WalkFailed;
    }
    const Vec3f arrival = ray.GetArrivalPos();
    if (Same2D(arrival, c)) return MoveOn(previous);
    if (Same2D(arrival, w)) {
        // A node there would make the re-examination insert at the same place again, without end.
        OSTRA_LOG_ERROR("Error, We are a creating two nodes with the same 2D position!!");
        return MoveOn(previous);
    }

    ClampNode inserted;
    inserted.m_position = arrival;
    inserted.m_integerPos = ray.GetArrivalIntegerPos();
    // The index is the count before the push, so the triangle has to be the next thing appended to
    // the array.
    inserted.m_typeAndIndex =
        AStarNode::MakeTypeAndIndex(AstarNodeType_OnNavHalfEdge, m_triangles.GetCount());
    inserted.m_next = current;
    inserted.m_previous = previous;
    const u16 index = u16(m_nodes.GetCount());
    if (!m_triangles.PushBack(ray.GetArrivalTrianglePtr().GetRawPtr())) {
        OSTRA_LOG_WARNING("Memory limit reached.");
        return Clamp_LackOfWorkingMemory;
    }
    if (!AppendNode(inserted)) {
        // Takes the triangle back so that a failed insertion leaves the arrays and the links as
        // they were.
        m_triangles.PopBack();
        return Clamp_LackOfWorkingMemory;
    }
    // Linked only after both appends have succeeded. The node sits at the end of the array but
    // between its neighbours in the list, so from now on index order is not path order.
    m_nodes[previous].m_next = index;
    m_nodes[current].m_previous = index;
    m_arrivalTriangle = ray.GetArrivalTrianglePtr();
    // Crossings are stored from the current node onwards, so those before worst lie between it and
    // the new node. If worst is 5, crossings 0 to 4 are examined next, against the shorter
    // segment.
    if (worst > 0) {
        m_pointsToExamine = worst;
        return Clamp_GoOn;
    }
    // With no crossing left before the new node, that half is done, and the next call walks from
    // the new node to the previous one.
    m_currentNode = index;
    m_step = Step_CheckSegment;
    return Clamp_GoOn;
}

// Compares a position with a node while allowing for altitudes that the flags moved onto a
// triangle. Nodes on half-edges or on abstract graph nodes are reported as not differing, whatever
// the position.
bool PathClamperContext::DiffersFromPosition(const ClampNode &node, const Vec3f &position) const {
    switch (node.GetType()) {
    case AstarNodeType_OnNavHalfEdge:
    case AstarNodeType_OnAbstractGraphNode:
        return false;
    case AstarNodeType_OnNavGraphVertex:
        // The node's altitude may come from the linked triangle, so a position equal to the
        // vertex's own also counts as the same. The graph must be loaded before its vertex is
        // read; otherwise the node's stored position decides.
        if ((m_flags & FlagGraphVertexOnTriangle) && node.GetIndex() < m_graphVertices.GetCount()) {
            const NavGraphVertexRawPtr &v = m_graphVertices[node.GetIndex()];
            if (v.m_navGraph && v.m_navGraph->IsLoaded() && LinkedTriangle(v).IsValid() &&
                Same3D(v.m_navGraph->GetVertexPosition(v.m_vertexIdx), position))
                return false;
        }
        return !Same3D(node.m_position, position);
    case AstarNodeType_InTriangle:
        // A missing neighbour marks an end of the list. Its altitude may have been replaced by
        // that of the triangle, so only x and y are compared there.
        if ((m_flags & FlagEndOnTriangle) &&
            (node.m_next == ClampNode::None || node.m_previous == ClampNode::None))
            return !Same2D(node.m_position, position);
        return !Same3D(node.m_position, position);
    case AstarNodeType_OnNavGraphEdge:
        return !Same3D(node.m_position, position);
    default:
        return false;
    }
}

} // namespace Ostra
