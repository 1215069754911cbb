/*
 * Runs one search from a start to a list of destinations, spread over repeated ProcessAPI calls.
 * m_result is the state that picks the next stage, and m_statuses tracks each destination. Start
 * locates the ends, tries straight lines and creates the search nodes, Propagate empties the heap,
 * and SelectNextDestination turns the search into costs, raw paths or a first destination to
 * build. StartPath and BuildPathStep then drive m_pathFinder for one destination, and
 * NextDestination moves on to another. Stages end the query through Finish, which gives the search
 * buffers back, so a stage returns right after it.
 */
#include "wendralruntime/queries/multidestinationpathfinderquery.h"

#if defined(WENDRAL_DEV)

#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/queries/utils/pathclampercontext.h"
#include "wendralruntime/queries/utils/pathfinderqueryutils.h"
#include "wendralruntime/querysystem/workingmemory.h"

namespace Ostra {

MultiDestinationPathFinderQuery::MultiDestinationPathFinderQuery() = default;

MultiDestinationPathFinderQuery::~MultiDestinationPathFinderQuery() = default;

// Dispatches on m_result as the previous call left it. A result outside the working stages falls
// to the default case and runs EndQuery again, so calling a finished query only marks it done once
// more and keeps its result.
void MultiDestinationPathFinderQuery::ProcessAPI(WorkingMemory *workingMemory) {
    // Resolved before the switch because the stages use the pointer directly. Without a database
    // it may stay null, and Start ends the query before it would read through it.
    if (!workingMemory && m_database) workingMemory = &m_database->m_workingMemory;
    ++m_processingCallCount;
    m_processStatus = QueryProcessStatus_InProgress;
    PathFinderQueryUtils utils(m_database, workingMemory, m_traverseLogicUserData);
    utils.SetPerformQueryStat(PerformQueryStat_PathFinder);
    switch (m_result) {
    case MultiDestinationPathFinderResult_NotProcessed:
        Start(utils);
        break;
    case MultiDestinationPathFinderResult_Propagating:
        Propagate(workingMemory);
        break;
    case MultiDestinationPathFinderResult_DestinationChosen:
        // m_propagated is 0 here when straight lines settled every destination. There is then no
        // grid of visited cells to compare with the database. When CheckDatabase fails it has
        // already finished the query, so nothing may follow it.
        if (!m_propagated || CheckDatabase(workingMemory)) StartPath(workingMemory, m_currentDestination);
        break;
    default:
        // The path-building results must stay contiguous in the enum, and each value that
        // BuildPathStep stores for an unfinished path must lie in this range. Otherwise the next
        // call would end the query in the middle of a path.
        if (m_result >= MultiDestinationPathFinderResult_WalkingBack &&
            m_result <= MultiDestinationPathFinderResult_ComputingChannel)
            BuildPathStep(workingMemory);
        else
            EndQuery(workingMemory);
        break;
    }
}

void MultiDestinationPathFinderQuery::Cancel(WorkingMemory *workingMemory) {
    Finish(workingMemory, MultiDestinationPathFinderResult_Canceled);
}

void MultiDestinationPathFinderQuery::Finish(WorkingMemory *workingMemory, u32 result) {
    m_result = result;
    EndQuery(workingMemory);
}

// Reached from Finish and from a ProcessAPI call on an ended query, so it has to cope with running
// twice and with having neither database nor working memory.
void MultiDestinationPathFinderQuery::EndQuery(WorkingMemory *workingMemory) {
    m_processStatus = QueryProcessStatus_Done;
    if (m_database) m_lastDatabaseChangeIdx = m_database->m_publishedCounters[0];
    if (!workingMemory && m_database) workingMemory = &m_database->m_workingMemory;
    // Clearing the path finder's own result loses nothing, since BuildPathStep has already stored
    // finished paths in m_paths.
    m_pathFinder.SetResultPath(nullptr);
    m_pathFinder.m_keepsSearch = 0;
    if (workingMemory) m_pathFinder.FinishQuery(workingMemory);
}

// Takes the snapshot that CheckDatabase compares against. It reads m_database unchecked, so Start
// calls it only after its own null test.
void MultiDestinationPathFinderQuery::RecordDatabaseChange() {
    m_lastDatabaseChangeIdx = m_database->m_publishedCounters[0];
    m_lastDatabaseChangeIdx2 = m_database->m_publishedCounters[1];
}

// Equal counters mean nothing was published since the snapshot, which is the cheap and usual
// answer. If a counter moved, say from 7 to 8, the grid of visited nodes decides whether the
// change concerns this search.
bool MultiDestinationPathFinderQuery::CheckDatabase(WorkingMemory *workingMemory) {
    if (m_database->m_publishedCounters[0] == m_lastDatabaseChangeIdx &&
        m_database->m_publishedCounters[1] == m_lastDatabaseChangeIdx2)
        return true;
    const AStarTraversalContext *context = workingMemory->GetAStarTraversalContext();
    if (!context || context->m_nodeIndexGrid.IsOutdated(*m_database)) {
        Finish(workingMemory, MultiDestinationPathFinderResult_NavDataChanged);
        return false;
    }
    // The change lies elsewhere, so the snapshot moves forward. Without this, each later call
    // would repeat the grid test for the same change.
    RecordDatabaseChange();
    return true;
}

// Destination nodes are created with an invalid parent, so any other parent means the propagation
// got there. m_propagated comes first because no destination nodes exist before the propagation is
// set up.
bool MultiDestinationPathFinderQuery::HasParent(u32 d) const {
    const AStarTraversalContext *context = m_pathFinder.m_traversal.m_context;
    return m_propagated && context && d + 1 < context->m_nodes.GetCount() &&
           context->m_nodes[d + 1].m_parent != AstarNodeIndex_Invalid;
}

// A destination whose path can still be built, either along its straight line or back through its
// search node. Outside, AtStart, NotReached and Finished destinations fail both tests.
bool MultiDestinationPathFinderQuery::IsCandidate(u32 d) const {
    return m_statuses[d] == MultiDestinationStatus_ReachedInStraightLine ||
           (m_statuses[d] == MultiDestinationStatus_Pending && HasParent(d));
}

bool MultiDestinationPathFinderQuery::TryStraightLines(PathFinderQueryUtils &utils) {
    const MultiDestinationPathFinderEnd &s = m_start;
    // The rays leave from m_inputPos inside the start's triangle. A start that was moved inside,
    // or that lies on a graph edge or vertex, does not fit that, so every destination is left to
    // the propagation.
    if (m_startMovedInside || s.m_navGraphEdgePtr[0].IsValid() || s.m_navGraphVertexPtr.IsValid())
        return false;
    if (!s.m_trianglePtr.IsValid())
        OSTRA_LOG_ERROR("Error, a valid NavTrianglePtr should have been found for start");
    // Comes out as 0 or 1. Costs matter when destinations are compared with each other or when the
    // costs themselves are asked for.
    const u32 costMode = m_computationMode == MultiDestinationMode_NearestPath ||
                         (m_computationMode & MultiDestinationMode_Costs);
    bool all = true;
    for (u32 d = 0; d < m_destinations.GetSize(); ++d) {
        // Destinations already settled do not clear the flag. With three destinations, one of them
        // outside and two reached by rays, the function still returns true and no propagation
        // runs.
        if (m_statuses[d] != MultiDestinationStatus_Pending) continue;
        MultiDestinationPathFinderEnd &dest = m_destinations[d];
        // A ray ends in a triangle, so a destination on a graph vertex has to wait for the
        // propagation.
        if (dest.m_navGraphVertexPtr.IsValid()) {
            all = false;
            continue;
        }
        if (!dest.m_trianglePtr.IsValid())
            OSTRA_LOG_ERROR("Error, a valid NavTrianglePtr should have been found for dest %u", d);
        MonodirectionalRayCanGoQuery<DefaultTraverseLogic> canGo;
        m_pathFinder.RunCanGo(canGo, utils.m_workingMemory, s.m_inputPos, dest.m_inputPos, s.m_trianglePtr,
                              costMode);
        const NavTrianglePtr &arrival = canGo.GetArrivalTrianglePtr();
        // A successful ray is not enough. Where floors overlap it can end above or below the
        // destination, so both the floor and the triangle index must match. The validity tests
        // come before the raw pointers are compared.
        const bool arrived =
            canGo.GetResult() == RayCanGoQueryResult_Success && arrival.IsValid() &&
            dest.m_trianglePtr.IsValid() &&
            arrival.GetRawPtr().m_navFloor == dest.m_trianglePtr.GetRawPtr().m_navFloor &&
            arrival.GetRawPtr().m_triangleIndex == dest.m_trianglePtr.GetRawPtr().m_triangleIndex;
        if (!arrived) {
            all = false;
            continue;
        }
        // Leaving Pending also takes the destination out of a propagation still needed for others:
        // CreateDestinationNodes marks it as not awaited.
        m_statuses[d] = MultiDestinationStatus_ReachedInStraightLine;
        m_straight[d] = 1;
        m_costs[d] = canGo.GetCost();
    }
    return all;
}

// LocateEnd returns 0 on success, otherwise one of the failure codes passed in. Both are the same
// here because the caller only asks whether the start was found.
bool MultiDestinationPathFinderQuery::ComputeStartTriangle(PathFinderQueryUtils &utils) {
    MultiDestinationPathFinderEnd &s = m_start;
    bool moved = false;
    const u32 failure = m_pathFinder.LocateEnd(utils, s.m_inputPos, s.m_trianglePtr, s.m_navGraphEdgePtr[0],
                                               s.m_navGraphVertexPtr, m_startInsidePosDistance, s.m_usedPos,
                                               moved, MultiDestinationPathFinderResult_StartOutside,
                                               MultiDestinationPathFinderResult_StartOutside);
    m_startMovedInside = moved;
    if (failure) s.m_trianglePtr.Invalidate();
    return failure == 0;
}

// Returns how many destinations were located. A lost one is marked Outside and the others go on;
// only a count of 0 makes Start end the query.
u32 MultiDestinationPathFinderQuery::ComputeDestTriangles(PathFinderQueryUtils &utils) {
    u32 located = 0;
    const NavGraphEdgePtr noEdge;
    for (uptr d = 0; d < m_destinations.GetSize(); ++d) {
        MultiDestinationPathFinderEnd &dest = m_destinations[d];
        // A handle into a graph that left the database: the destination is lost, and nothing of
        // the graph is read.
        if (NavGraph *graph = dest.m_navGraphVertexPtr.m_navGraph.Get(); graph && !graph->IsLoaded()) {
            OSTRA_LOG_ERROR("You Cannot call this function if graph has been unloaded");
            dest.m_navGraphVertexPtr.Invalidate();
            m_statuses[d] = MultiDestinationStatus_Outside;
            continue;
        }
        // The flag is not kept for destinations. BuildRawPath recognises a shift by comparing
        // m_usedPos with m_inputPos.
        bool moved = false;
        if (m_pathFinder.LocateEnd(utils, dest.m_inputPos, dest.m_trianglePtr, noEdge,
                                   dest.m_navGraphVertexPtr, m_destInsidePosDistance, dest.m_usedPos, moved,
                                   1, 1)) {
            dest.m_trianglePtr.Invalidate();
            m_statuses[d] = MultiDestinationStatus_Outside;
            continue;
        }
        ++located;
    }
    return located;
}

// Pushes one node per destination in list order, settled ones included, because the d + 1
// numbering would shift if one were skipped. The start node must already be in m_nodes.
bool MultiDestinationPathFinderQuery::CreateDestinationNodes() {
    AStarTraversalContext &c = *m_pathFinder.m_traversal.m_context;
    const u32 count = u32(m_destinations.GetSize());
    if (!m_destTriangles.Resize(count) || !m_awaited.Resize(count)) return false;
    for (u32 d = 0; d < count; ++d) {
        const MultiDestinationPathFinderEnd &dest = m_destinations[d];
        const bool pending = m_statuses[d] == MultiDestinationStatus_Pending;
        m_awaited[d] = pending ? 1 : 0;
        m_destTriangles[d] = NavTriangleRawPtr();
        const bool onVertex = pending && dest.m_navGraphVertexPtr.IsValid();
        // The node stores the index its element is about to get, so the count is read before the
        // push. With 4 half-edges stored, the node records 4 and the push further down fills slot
        // 4. Each node therefore needs exactly one push into the matching array.
        AStarNode node(dest.m_usedPos, onVertex ? AstarNodeType_OnNavGraphVertex : AstarNodeType_InTriangle,
                       onVertex ? c.m_graphVertices.GetCount() : c.m_halfEdges.GetCount(),
                       AstarNodeIndex_Invalid);
        if (!c.m_nodes.PushBack(node)) {
            OSTRA_LOG_WARNING(
                "This traversal has reached its maximum working memory size for storing astarNodes");
            return false;
        }
        if (onVertex) {
            const NavGraphVertexRawPtr v{dest.m_navGraphVertexPtr.m_navGraph.Get(),
                                         dest.m_navGraphVertexPtr.m_vertexIndex};
            u32 *block = nullptr;
            if (!c.m_graphVertices.PushBack(v)) {
                OSTRA_LOG_WARNING(
                    "This traversal has reached its maximum working memory size for storing astarNodes and "
                    "corresponding NavGraphVertexRawPtr");
                return false;
            }
            if (!c.m_nodeIndexGrid.GetOrCreateNavGraphVertexSlot(v.m_navGraph, block)) {
                OSTRA_LOG_WARNING("No more memory to store the AstarNodeIndex of a new encountered NavGraph");
                return false;
            }
            // Enters the node in the grid under its vertex, so a propagation arriving at that
            // vertex finds this node.
            block[v.m_vertexIdx] = d + 1;
            continue;
        }
        // Destinations not pending get a node no triangle leads to.
        NavHalfEdgeRawPtr first;
        if (pending && dest.m_trianglePtr.IsValid()) {
            m_destTriangles[d] = dest.m_trianglePtr.GetRawPtr();
            // Three half-edges per triangle, stored in triangle order: triangle 7 begins at
            // half-edge 21.
            first = NavHalfEdgeRawPtr(m_destTriangles[d].m_navFloor, 3 * m_destTriangles[d].m_triangleIndex);
        }
        if (!c.m_halfEdges.PushBack(first)) {
            OSTRA_LOG_WARNING(
                "This traversal has reached its maximum working memory size for storing astarNodes and "
                "corresponding NavHalfEdgeRawPtr");
            return false;
        }
    }
    // The set holds bare pointers into m_destTriangles and m_awaited, so neither array may be
    // resized while the traversal is using them.
    m_destinationSet.m_triangles = m_destTriangles.GetData();
    m_destinationSet.m_awaited = m_awaited.GetData();
    m_destinationSet.m_count = count;
    return true;
}

// Does all the set-up in one call. Its checks run from cheap to costly, and each failure ends the
// query with its own result. m_statuses is not sized here and must already hold one entry per
// destination.
void MultiDestinationPathFinderQuery::Start(PathFinderQueryUtils &utils) {
    WorkingMemory *workingMemory = utils.m_workingMemory;
    const u32 count = u32(m_destinations.GetSize());
    // Sized ahead of the checks that can end the query, so that a query refused for its start or
    // settings still has a cost of FLT_MAX for each destination.
    if (!m_costs.Resize(count) || !m_paths.Resize(count) || !m_abstractPaths.Resize(count) ||
        !m_rawPaths.Resize(count) || !m_straight.Resize(count))
        return Finish(workingMemory, MultiDestinationPathFinderResult_LackOfWorkingMemory);
    for (u32 d = 0; d < count; ++d) {
        m_costs[d] = FLT_MAX;
        m_straight[d] = 0;
    }
    // Cleared in case of an earlier run, so HasParent does not read nodes before this run has
    // created its own.
    m_propagated = 0;
    if (!m_database || !m_database->HasMetrics())
        return Finish(workingMemory, MultiDestinationPathFinderResult_StartOutside);
    RecordDatabaseChange();
    // Checked before anything is taken from the working memory.
    if (m_channelComputationMode && !AreChannelSettingsValid(m_channelConfig))
        return Finish(workingMemory, MultiDestinationPathFinderResult_ChannelConfigError);
    if (!workingMemory->CreatePathFinderContexts())
        return Finish(workingMemory, MultiDestinationPathFinderResult_LackOfWorkingMemory);

    // The path finder carries the search: its settings, its ends and its traversal.
    AStarQuery<DefaultTraverseLogic> &p = m_pathFinder;
    p.BindToDatabase(m_database);
    // The start stands in for both ends, as a propagation to many destinations has no single
    // target. StartPath sets the real pair for each path.
    p.Initialize(m_start.m_inputPos, m_start.m_inputPos);
    p.SetTraverseLogicUserData(m_traverseLogicUserData);
    PathFinderConfig &config = p.GetPathFinderConfig();
    config.m_propagationBudget = m_propagationVisitsPerStep;
    config.m_refiningBudget = m_refiningStepsPerStep;
    config.m_clampingBudget = m_clampingStepsPerStep;
    p.m_channelComputationMode = m_channelComputationMode;
    for (u32 i = 0; i < 6; ++i)
        p.m_channelConfig[i] = m_channelConfig[i];
    p.m_refinerConfig = m_refinerConfig;
    p.m_debugDisplay = m_debugDisplay;
    p.m_traversal.m_query = &p;
    p.m_traversal.m_traverseLogicUserData = m_traverseLogicUserData;
    p.m_traversal.m_destinations = &m_destinationSet;
    // The traversal already holds the address of this member. Emptying it drops pointers left by
    // an earlier run until CreateDestinationNodes fills it again.
    m_destinationSet = AStarDestinationSet();

    // The start is judged before the list length: an empty list gives StartOutside when the start
    // is not found, and AllDestinationsAtStart when it is.
    if (!ComputeStartTriangle(utils))
        return Finish(workingMemory, MultiDestinationPathFinderResult_StartOutside);
    if (count == 0) return Finish(workingMemory, MultiDestinationPathFinderResult_AllDestinationsAtStart);
    if (ComputeDestTriangles(utils) == 0)
        return Finish(workingMemory, MultiDestinationPathFinderResult_NoDestinationLocated);
    const MultiDestinationPathFinderEnd &s = m_start;
    u32 pending = 0;
    for (u32 d = 0; d < count; ++d) {
        if (m_statuses[d] != MultiDestinationStatus_Pending) continue;
        const MultiDestinationPathFinderEnd &dest = m_destinations[d];
        const Vec3f &a = dest.m_inputPos, &b = s.m_inputPos;
        // An exact comparison with no tolerance, so a destination a hair away from the start stays
        // pending and is searched for normally.
        const bool samePos = a.x == b.x && a.y == b.y && a.z == b.z;
        const bool sameVertex =
            s.m_navGraphVertexPtr.IsValid() && dest.m_navGraphVertexPtr.IsValid() &&
            s.m_navGraphVertexPtr.m_navGraph.Get() == dest.m_navGraphVertexPtr.m_navGraph.Get() &&
            s.m_navGraphVertexPtr.m_vertexIndex == dest.m_navGraphVertexPtr.m_vertexIndex;
        if (samePos || sameVertex)
            m_statuses[d] = MultiDestinationStatus_AtStart;
        else
            ++pending;
    }
    // Nothing left to reach: every located destination lies at the start.
    if (pending == 0) return Finish(workingMemory, MultiDestinationPathFinderResult_AllDestinationsAtStart);

    if (m_tryStraightLinesFirst == 1 && TryStraightLines(utils)) return SelectNextDestination(workingMemory);

    SetupAbstractGraphPropagation();
    config.m_boundedByAbstractGraphs = m_boundedByAbstractGraphs;
    config.m_propagationCellBox = m_propagationCellBox;
    config.m_destinationCellBoxes = m_extraCellBoxes;
    p.SetCellFilter(m_cellFilter.Get());
    p.m_traversal.m_propagationBox.Clear();

    p.GetStartTrianglePtr() = s.m_trianglePtr;
    p.GetStartNavGraphEdgePtr() = s.m_navGraphEdgePtr[0];
    p.GetStartNavGraphVertexPtr() = s.m_navGraphVertexPtr;
    p.SetEnds(s.m_inputPos, s.m_usedPos, s.m_inputPos, s.m_usedPos);
    // From here on HasParent may read the nodes and ProcessAPI checks the database before building
    // a path.
    m_propagated = 1;
    // The order of the three calls matters. The start node goes in first to keep its index, and
    // the destination nodes must exist before PushStart, which can already reach some of them.
    if (!p.m_traversal.InitStartNode(workingMemory) || !CreateDestinationNodes() || !PushStart())
        return Finish(workingMemory, MultiDestinationPathFinderResult_LackOfWorkingMemory);
    // An empty heap means the start leads no further, so the choice is made in this same call
    // instead of going through an idle Propagate.
    if (!p.m_traversal.m_context->m_binaryHeap.IsEmpty()) {
        m_result = MultiDestinationPathFinderResult_Propagating;
        return;
    }
    SelectNextDestination(workingMemory);
}

bool MultiDestinationPathFinderQuery::PushStart() {
    return m_pathFinder.m_traversal.ExpandStartNode();
}

bool MultiDestinationPathFinderQuery::VisitNextNode() {
    AStarVisitedElement visited;
    return m_pathFinder.m_traversal.VisitNode(visited);
}

void MultiDestinationPathFinderQuery::Propagate(WorkingMemory *workingMemory) {
    if (!CheckDatabase(workingMemory)) return;
    AStarTraversalContext &context = *m_pathFinder.m_traversal.m_context;
    // A budget of 0 counts as 1, otherwise the loop would never take a node and the query would
    // never end.
    const u32 visits = m_propagationVisitsPerStep ? m_propagationVisitsPerStep : 1;
    for (u32 i = 0; i < visits && !context.m_binaryHeap.IsEmpty(); ++i)
        if (!VisitNextNode())
            return Finish(workingMemory, MultiDestinationPathFinderResult_LackOfWorkingMemory);
    // The stage is over only once the heap is empty. With a budget of 100 and 40 nodes left, the
    // heap empties and the destination is chosen in the same call.
    if (!context.m_binaryHeap.IsEmpty()) return;
    if (m_debugDisplay)
        PathFinderQueryUtils(m_database, workingMemory, nullptr)
            .DisplayPropagation("MultiDestinationPathFinder");
    SelectNextDestination(workingMemory);
}

void MultiDestinationPathFinderQuery::FillCosts() {
    const AStarTraversalContext *context = m_pathFinder.m_traversal.m_context;
    // In modes above Costs, Pending has to survive this function, because IsCandidate looks for it
    // when paths are built afterwards.
    const bool setStatuses = m_computationMode <= MultiDestinationMode_Costs;
    for (uptr d = 0; d < m_destinations.GetSize(); ++d) {
        if (m_statuses[d] == MultiDestinationStatus_ReachedInStraightLine) {
            // Its cost is its straight line's.
            if (setStatuses) m_statuses[d] = MultiDestinationStatus_Finished;
            continue;
        }
        if (m_statuses[d] != MultiDestinationStatus_Pending) {
            // FLT_MAX stands for no cost. Outside and AtStart destinations get it too, so the
            // nearest path is chosen among the others.
            m_costs[d] = FLT_MAX;
            continue;
        }
        const bool reached = HasParent(u32(d));
        m_costs[d] = reached ? context->m_nodes[d + 1].m_cost : FLT_MAX;
        if (setStatuses)
            m_statuses[d] = reached ? MultiDestinationStatus_Finished : MultiDestinationStatus_NotReached;
    }
}

// Follows parents from the destination's node to the start and fills the path from its last
// position to its first. The input positions are added at either end where they differ from the
// used ones. Call it only when HasParent(d) holds.
void MultiDestinationPathFinderQuery::BuildRawPath(u32 d) {
    const AStarTraversalContext &c = *m_pathFinder.m_traversal.m_context;
    const WorkingMemArray<AStarNode> &nodes = c.m_nodes;
    const MultiDestinationPathFinderEnd &dest = m_destinations[d];
    auto differs = [](const Vec3f &a, const Vec3f &b) { return a.x != b.x || a.y != b.y || a.z != b.z; };
    const bool startExtra = differs(m_start.m_usedPos, m_start.m_inputPos);
    const bool destExtra = differs(dest.m_usedPos, dest.m_inputPos);
    u32 chain = 0;
    // Counting the steps bounds the walk even if the parents were to form a loop.
    for (AstarNodeIndex i = d + 1; i < nodes.GetCount() && chain <= nodes.GetCount(); i = nodes[i].m_parent) {
        ++chain;
        if (i == AstarNodeIndex_StartNode) break;
    }
    // With a chain of 4 nodes and only the start moved, count is 5: the nodes fill positions 4 to
    // 1 and the start's input position takes 0.
    const u32 count = chain + (startExtra ? 1 : 0) + (destExtra ? 1 : 0);
    Ptr<Path> path = Path::CreatePath(count);
    // Running out of memory here does not end the query; the destination just gets no new raw
    // path.
    if (!path) return;
    u32 k = count - 1;
    if (destExtra) path->NodePosition(k--) = dest.m_inputPos;
    for (AstarNodeIndex i = d + 1; i < nodes.GetCount(); i = nodes[i].m_parent) {
        path->NodePosition(k) = nodes[i].m_position;
        // Stopping at k == 0 keeps the unsigned index from wrapping round.
        if (i == AstarNodeIndex_StartNode || k == 0) break;
        --k;
    }
    if (startExtra) path->NodePosition(0) = m_start.m_inputPos;
    // Edge types from the kinds of the chain's nodes.
    auto kind = [](AstarNodeType t) {
        if (t == AstarNodeType_OnAbstractGraphNode) return 2;
        return t == AstarNodeType_OnNavGraphVertex || t == AstarNodeType_OnNavGraphEdge ? 1 : 0;
    };
    // A path has one edge fewer than positions, and --e runs before each write. In the example
    // with 5 positions, the chain's edges take 3, 2 and 1, and edge 0 is left for the link from
    // outside.
    u32 e = count - 1;
    if (destExtra) path->SetEdgeType(--e, PathEdgeType_FromNavMeshToOutside);
    for (AstarNodeIndex i = d + 1; i < nodes.GetCount() && i != AstarNodeIndex_StartNode && e > 0;
         i = nodes[i].m_parent) {
        const int a = kind(nodes[nodes[i].m_parent].GetType()), b = kind(nodes[i].GetType());
        // An abstract graph node at either end decides the type. A graph edge needs both ends on a
        // nav graph, so stepping from a triangle onto a graph vertex, kinds 0 and 1, counts as
        // OnNavMesh.
        const PathEdgeType type = a == 2 || b == 2   ? PathEdgeType_AbstractGraph
                                  : a == 1 && b == 1 ? PathEdgeType_OnNavGraph
                                                     : PathEdgeType_OnNavMesh;
        path->SetEdgeType(--e, type);
    }
    if (startExtra) path->SetEdgeType(0, PathEdgeType_FromOutsideToNavMesh);
    path->ComputeNodeIntegerPositionsAndCellBox(m_database->m_genMetrics);
    path->m_database = m_database;
    path->m_pathCost = path->m_pathDistance = nodes[d + 1].m_cost;
    m_rawPaths[d] = path;
}

// Destinations reached in a straight line have no chain of nodes and get no raw path here.
void MultiDestinationPathFinderQuery::BuildRawPaths() {
    for (uptr d = 0; d < m_destinations.GetSize(); ++d) {
        const u32 status = m_statuses[d];
        if ((status == MultiDestinationStatus_Pending || status == MultiDestinationStatus_Finished) &&
            HasParent(u32(d)))
            BuildRawPath(u32(d));
        else if (status == MultiDestinationStatus_Pending &&
                 !(m_computationMode & MultiDestinationMode_FullPaths))
            m_statuses[d] = MultiDestinationStatus_NotReached;
    }
}

void MultiDestinationPathFinderQuery::SelectNextDestination(WorkingMemory *workingMemory) {
    const u32 count = u32(m_destinations.GetSize());
    if (m_computationMode == MultiDestinationMode_NearestPath) {
        FillCosts();
        u32 best = 0xFFFFFFFF;
        for (u32 d = 0; d < count; ++d)
            if (m_costs[d] < FLT_MAX && (best == 0xFFFFFFFF || m_costs[d] < m_costs[best])) best = d;
        if (best == 0xFFFFFFFF)
            return Finish(workingMemory, MultiDestinationPathFinderResult_NoDestinationReached);
        m_currentDestination = best;
        m_result = MultiDestinationPathFinderResult_DestinationChosen;
        return;
    }
    // The first candidate is found before FillCosts runs, since in the Costs mode that call turns
    // candidates into Finished ones.
    u32 first = 0xFFFFFFFF;
    for (u32 d = 0; d < count; ++d) {
        if (m_statuses[d] == MultiDestinationStatus_Pending && !HasParent(d))
            m_statuses[d] = MultiDestinationStatus_NotReached;
        else if (first == 0xFFFFFFFF && IsCandidate(d))
            first = d;
    }
    if (first == 0xFFFFFFFF)
        return Finish(workingMemory, MultiDestinationPathFinderResult_NoDestinationReached);
    m_currentDestination = first;
    if (m_computationMode & MultiDestinationMode_Costs) FillCosts();
    if (m_computationMode & MultiDestinationMode_RawPaths) BuildRawPaths();
    if (!(m_computationMode & MultiDestinationMode_FullPaths)) {
        // Without built paths, a destination with its raw path is done too.
        for (u32 d = 0; d < count; ++d)
            if (m_statuses[d] == MultiDestinationStatus_Pending)
                m_statuses[d] = MultiDestinationStatus_Finished;
        return Finish(workingMemory, MultiDestinationPathFinderResult_Done);
    }
    // Building waits for the next ProcessAPI call, which first checks that the searched data still
    // holds.
    m_result = MultiDestinationPathFinderResult_DestinationChosen;
}

void MultiDestinationPathFinderQuery::StartPath(WorkingMemory *workingMemory, u32 d) {
    m_currentDestination = d;
    m_statuses[d] = MultiDestinationStatus_BuildingPath;
    const MultiDestinationPathFinderEnd &dest = m_destinations[d];
    AStarQuery<DefaultTraverseLogic> &p = m_pathFinder;
    p.SetEnds(m_start.m_inputPos, m_start.m_usedPos, dest.m_inputPos, dest.m_usedPos);
    p.AimAtSearchedNode(d + 1);
    if (!m_straight[d]) {
        // The raw path stage walks from this cursor back to the start, so it begins at the
        // destination's node.
        p.m_traversal.m_context->m_rawPathCursor = d + 1;
        m_result = MultiDestinationPathFinderResult_WalkingBack;
        return;
    }
    MonodirectionalRayCanGoQuery<DefaultTraverseLogic> canGo;
    // The ray from TryStraightLines was local to it, so it is cast again to give the clamper its
    // input. Failure of either the ray or the clamper is reported as lack of working memory.
    p.RunCanGo(canGo, workingMemory, m_start.m_inputPos, dest.m_inputPos, m_start.m_trianglePtr);
    if (canGo.GetResult() != RayCanGoQueryResult_Success ||
        !workingMemory->GetPathClamperContext()->InitFromCanGo(workingMemory, canGo, p.m_clampingFlags))
        return Finish(workingMemory, MultiDestinationPathFinderResult_LackOfWorkingMemory);
    // Puts the path finder straight into its clamping stage, so the next BuildPathStep skips the
    // walk back and the refining.
    p.SetResult(AStarQueryResult_Clamping);
    m_result = MultiDestinationPathFinderResult_Clamping;
}

// Lets the path finder run one step and mirrors its stage in m_result, which brings the next
// ProcessAPI call back here until the path is finished.
void MultiDestinationPathFinderQuery::BuildPathStep(WorkingMemory *workingMemory) {
    AStarQuery<DefaultTraverseLogic> &p = m_pathFinder;
    p.ProcessAPI(workingMemory);
    if (p.GetProcessStatus() != QueryProcessStatus_Done) {
        // The path finder's stage numbers, two further on.
        switch (p.GetResult()) {
        case AStarQueryResult_ComputingChannel:
            m_result = MultiDestinationPathFinderResult_ComputingChannel;
            break;
        case AStarQueryResult_BuildingPath:
            m_result = MultiDestinationPathFinderResult_PathReady;
            break;
        default:
            // A path finder result of 9 becomes 11, the clamper stage. The two stages named above
            // are set explicitly instead of by this offset.
            m_result = p.GetResult() + 2;
            break;
        }
        return;
    }
    switch (p.GetResult()) {
    case AStarQueryResult_PathFound:
        // Both results are taken before NextDestination, which either aims the path finder at
        // another destination or clears its result path.
        m_paths[m_currentDestination] = p.GetPath();
        m_abstractPaths[m_currentDestination] = p.GetAbstractPath();
        return NextDestination(workingMemory);
    case AStarQueryResult_NavDataChanged:
        return Finish(workingMemory, MultiDestinationPathFinderResult_NavDataChanged);
    case AStarQueryResult_LackOfWorkingMemory:
        return Finish(workingMemory, MultiDestinationPathFinderResult_LackOfWorkingMemory);
    case AStarQueryResult_ChannelComputationError:
        return Finish(workingMemory, MultiDestinationPathFinderResult_ChannelComputationError);
    default:
        // One failed path ends the whole query. Later destinations are not tried, while paths
        // stored before it remain in m_paths.
        return Finish(workingMemory, MultiDestinationPathFinderResult_ComputationError);
    }
}

// Scans forward only, because building began with the lowest candidate. With candidates 1 and 4,
// finishing 1 starts 4, and finishing 4 ends the query with Done. NearestPath builds a single path
// and never scans.
void MultiDestinationPathFinderQuery::NextDestination(WorkingMemory *workingMemory) {
    m_statuses[m_currentDestination] = MultiDestinationStatus_Finished;
    if (m_computationMode != MultiDestinationMode_NearestPath)
        for (u32 d = m_currentDestination + 1; d < m_destinations.GetSize(); ++d)
            if (IsCandidate(d)) return StartPath(workingMemory, d);
    Finish(workingMemory, MultiDestinationPathFinderResult_Done);
}

} // namespace Ostra

#endif
