// The path finder's stages, compiled once per traverse logic.
#pragma once

#include "wendralruntime/abstractgraph/abstractgraphcellfilter.h"
#include "wendralruntime/abstractgraph/abstractgraphpathrefiner.h"
#include "wendralruntime/queries/astarquery.h"
#include "wendralruntime/queries/insideposfromoutsideposqueryimpl.h"
#include "wendralruntime/queries/monodirectionalraycangoquery.h"
#include "wendralruntime/queries/raycangoqueryimpl.h"
#include "wendralruntime/queries/utils/channelarraywork.h"
#include "wendralruntime/queries/utils/computepath.h"
#include "wendralruntime/queries/utils/pathclampercontext.h"
#include "wendralruntime/queries/utils/pathrefinerstep.h"

#include <cmath>

namespace Ostra {

// m_result serves both as the outcome and as the name of the stage to run next. A stage that needs
// more calls leaves it unchanged, one that is done sets the following stage, and Finish replaces
// it with a final result.
template <typename TraverseLogic> void AStarQuery<TraverseLogic>::ProcessAPI(WorkingMemory *workingMemory) {
    if (!workingMemory && m_database) workingMemory = &m_database->m_workingMemory;
    ++m_processingCallCount;
    m_processStatus = QueryProcessStatus_InProgress;
    PathFinderQueryUtils utils(m_database, workingMemory, m_traverseLogicUserData);
    utils.SetPerformQueryStat(PerformQueryStat_PathFinder);
    switch (m_result) {
    case AStarQueryResult_NotProcessed:
        Start(utils);
        break;
    case AStarQueryResult_Propagating:
        Propagate(workingMemory);
        break;
    case AStarQueryResult_ComputingRawPathPositions:
        if (!CheckDatabase(workingMemory, false)) break;
        ComputeRawPathPositions(workingMemory);
        // The cursor starts on the destination node, set by Start or Propagate, and the positions
        // are done once it has come back to the start node. Until then the same stage runs again
        // on the next call.
        if (workingMemory->GetAStarTraversalContext()->m_rawPathCursor == AstarNodeIndex_StartNode)
            m_result = AStarQueryResult_SettingUpRefiner;
        break;
    case AStarQueryResult_SettingUpRefiner:
        // The result names run one step ahead of the methods: SettingUpRefiner builds the raw
        // path, and StartingRefiner is the one that sets the refiner up.
        BuildRawPath(workingMemory);
        break;
    case AStarQueryResult_StartingRefiner:
        SetUpRefiner(workingMemory);
        break;
    case AStarQueryResult_RefiningFirstPass:
        RefineNodes(workingMemory);
        break;
    case AStarQueryResult_RefiningSecondPass:
        RefinePath(utils);
        break;
    case AStarQueryResult_SettingUpClamper:
        SetUpClamper(workingMemory);
        break;
    case AStarQueryResult_Clamping:
        Clamp(utils);
        break;
    case AStarQueryResult_BuildingPath:
        BuildPath(utils);
        break;
    case AStarQueryResult_ComputingChannel:
        ComputeChannel(workingMemory);
        break;
    default:
        // Reached when m_result names no stage, for instance PathFound from an earlier call. No
        // search work is repeated; the query is only marked finished again.
        if (m_database) m_lastDatabaseChangeIdx = m_database->m_publishedCounters[0];
        FinishQuery(workingMemory);
        break;
    }
    // Done after the stage, since the stage may just have put a new path or abstract path in
    // place.
    if (m_path) m_path->m_tag = m_pathTag;
    if (m_abstractPath) m_abstractPath->m_tag = m_pathTag;
}

// Both counters are stored together because CheckDatabase takes its quick way out only when
// neither has moved. It reads m_database without a test, so Start checks the pointer before
// calling it.
template <typename TraverseLogic> void AStarQuery<TraverseLogic>::RecordDatabaseChange() {
    m_lastDatabaseChangeIdx = m_database->m_publishedCounters[0];
    m_lastDatabaseChangeIdx2 = m_database->m_publishedCounters[1];
}

template <typename TraverseLogic>
bool AStarQuery<TraverseLogic>::CheckDatabase(WorkingMemory *workingMemory, bool forPath) {
    if (m_database->m_publishedCounters[0] == m_lastDatabaseChangeIdx &&
        m_database->m_publishedCounters[1] == m_lastDatabaseChangeIdx2)
        return true;
    // Until the raw path is built, any cell the search entered matters; after, only the cells
    // under the path.
    const AStarTraversalContext *context = workingMemory->GetAStarTraversalContext();
    const AbstractGraphCellFilter *filter = workingMemory->GetPathCellFilter();
    // A missing filter or search context counts as stale, since there is then nothing to prove
    // that the change lies elsewhere. The stages up to BuildRawPath pass false for forPath, and
    // those from SetUpRefiner on pass true.
    const bool stale = forPath
                           ? !filter || filter->IsOutdated(*m_database, m_config.m_boundedByAbstractGraphs)
                           : !context || context->m_nodeIndexGrid.IsOutdated(*m_database);
    if (stale) {
        Finish(workingMemory, AStarQueryResult_NavDataChanged);
        return false;
    }
    // The change lies outside the cells that matter, so the new counters become the reference;
    // otherwise each later stage would go through the cells again for the same change.
    RecordDatabaseChange();
    return true;
}

// Tries the ways of placing an end in a fixed order: a graph edge, a graph vertex, a triangle
// under the position, then a point moved inside the navmesh. The first that works wins, so a valid
// edge hides a vertex given along with it. The triangle and vertex are references to the query's
// own members and may be changed here.
template <typename TraverseLogic>
u32 AStarQuery<TraverseLogic>::LocateEnd(PathFinderQueryUtils &utils, const Vec3f &position,
                                         NavTrianglePtr &triangle, const NavGraphEdgePtr &edge,
                                         NavGraphVertexPtr &vertex, float outsideDistance, Vec3f &computed,
                                         bool &moved, u32 outsideResult, u32 refusedResult) {
    moved = false;
    if (edge.IsValid()) {
        computed = position;
        return 0;
    }
    // A vertex whose graph is no longer loaded is dropped, and the end is then looked up by its
    // position like an ordinary one.
    if (vertex.m_navGraph.Get() && !vertex.m_navGraph.Get()->IsLoaded()) vertex.Invalidate();
    if (vertex.IsValid()) {
        // The vertex's own position replaces the one the caller gave.
        computed = vertex.m_navGraph.Get()->GetVertexPosition(vertex.m_vertexIndex);
        return 0;
    }
    const bool found = utils.FindTriangleFromPositionIfNotValid(triangle, position, m_config.m_rangeAbove,
                                                                m_config.m_rangeBelow);
    // A triangle the traverse logic refuses does not end the matter yet: the search for an inside
    // position below may still find another one.
    if (found && NavTriangleRawPtr::CanBeTraversed<TraverseLogic>(m_traverseLogicUserData,
                                                                  triangle.GetRawPtr(), nullptr)) {
        computed = position;
        return 0;
    }
    NavTrianglePtr inside;
    // A distance of 0 turns this fallback off, so an end off the navmesh or on a refused triangle
    // then fails at once.
    if (outsideDistance > 0.0f && utils.template ComputeInsidePosFromOutsidePos<TraverseLogic>(
                                      position, m_config.m_rangeAbove, m_config.m_rangeBelow, outsideDistance,
                                      0.1f, computed, inside)) {
        triangle = inside;
        moved = true;
        return 0;
    }
    // found tells the two failures apart: there was a triangle but the logic refused it, or there
    // was none within the vertical range.
    return found ? refusedResult : outsideResult;
}

// Prepares the whole search in one call: checks, memory contexts, both ends, the optional straight
// way, then the first nodes. The order matters, as the traversal needs its context from the
// working memory, and its start and destination nodes come after both ends have been located.
template <typename TraverseLogic> void AStarQuery<TraverseLogic>::Start(PathFinderQueryUtils &utils) {
    WorkingMemory *workingMemory = utils.m_workingMemory;
    m_traversal.m_query = this;
    m_traversal.m_traverseLogicUserData = m_traverseLogicUserData;
    if (!m_database || !m_database->HasMetrics()) return Finish(workingMemory, AStarQueryResult_StartOutside);
    RecordDatabaseChange();
    if (m_channelComputationMode == 1) {
        // Checked before any search work, so that a bad channel configuration fails at once and
        // not after a whole path has been found.
        if (!ChannelComputerConfig::IsValid(m_channelConfig))
            return Finish(workingMemory, AStarQueryResult_ChannelConfigError);
    }
    if (!workingMemory->CreatePathFinderContexts())
        return Finish(workingMemory, AStarQueryResult_LackOfWorkingMemory);
    m_traversal.m_context = workingMemory->GetAStarTraversalContext();

    bool moved = false;
    u32 failure =
        LocateEnd(utils, m_startPos3f, m_startTrianglePtr, m_startNavGraphEdgePtr, m_startNavGraphVertexPtr,
                  m_config.m_fromOutsideNavMeshDistance, m_startInsidePos3f, moved,
                  AStarQueryResult_StartOutside, AStarQueryResult_StartNavTagForbidden);
    if (failure) return Finish(workingMemory, failure);
    // Kept now because the next LocateEnd call reuses moved for the destination; TryCanGo reads
    // the stored flag.
    m_startMovedInside = moved;
    failure = LocateEnd(utils, m_destPos3f, m_destTrianglePtr, m_destNavGraphEdgePtr, m_destNavGraphVertexPtr,
                        m_config.m_toOutsideNavMeshDistance, m_destInsidePos3f, moved,
                        AStarQueryResult_EndOutside, AStarQueryResult_EndNavTagForbidden);
    if (failure) return Finish(workingMemory, failure);
    const Vec3f &s = m_startInsidePos3f, &d = m_destInsidePos3f;
    // The comparison is exact and uses the located positions, not the requested ones. Two
    // different requests moved to the same inside point therefore count as equal, while points a
    // hair apart are still searched.
    if (s.x == d.x && s.y == d.y && s.z == d.z)
        return Finish(workingMemory, AStarQueryResult_StartEqualsDest);
    if (m_startNavGraphVertexPtr.IsValid() && m_destNavGraphVertexPtr.IsValid() &&
        m_startNavGraphVertexPtr.m_navGraph.Get() == m_destNavGraphVertexPtr.m_navGraph.Get() &&
        m_startNavGraphVertexPtr.m_vertexIndex == m_destNavGraphVertexPtr.m_vertexIndex)
        return Finish(workingMemory, AStarQueryResult_StartEqualsDest);
    // When this returns true, TryCanGo has already set m_result, either to the clamping stage or
    // to a failure, so nothing may overwrite it here.
    if (m_tryCanGoFirst == 1 && TryCanGo(utils)) return;

    m_traversal.ComputePropagationLimits();
    if (!m_traversal.InitStartNode(workingMemory) || !m_traversal.InitDestNode() ||
        !m_traversal.ExpandStartNode())
        return Finish(workingMemory, AStarQueryResult_LackOfWorkingMemory);
    AStarTraversalContext &context = *m_traversal.m_context;
    if (!context.m_binaryHeap.IsEmpty()) {
        // An empty heap after the start's expansion is not yet a failure: the destination may have
        // been reached directly and so have a parent. In that case the propagating stage is
        // skipped, and the cursor is set here just as Propagate would set it.
        m_result = AStarQueryResult_Propagating;
    } else if (context.m_nodes[AstarNodeIndex_DestNode].m_parent != AstarNodeIndex_Invalid) {
        context.m_rawPathCursor = AstarNodeIndex_DestNode;
        m_result = AStarQueryResult_ComputingRawPathPositions;
    } else {
        Finish(workingMemory, AStarQueryResult_PathNotFound);
    }
}

// Takes only ends that lie on triangles, and not a start that was moved inside. Returning false
// leaves m_result as it was, and Start goes on with the full search.
template <typename TraverseLogic> bool AStarQuery<TraverseLogic>::TryCanGo(PathFinderQueryUtils &utils) {
    if (m_startMovedInside || m_startNavGraphEdgePtr.IsValid() || m_startNavGraphVertexPtr.IsValid() ||
        m_destNavGraphEdgePtr.IsValid() || m_destNavGraphVertexPtr.IsValid())
        return false;
    if (!m_startTrianglePtr.IsValid())
        OSTRA_LOG_ERROR("Error, a valid NavTrianglePtr should have been found for startPos");
    if (!m_destTrianglePtr.IsValid())
        OSTRA_LOG_ERROR("Error, a valid NavTrianglePtr should have been found for destPos");
    MonodirectionalRayCanGoQuery<TraverseLogic> canGo;
    RunCanGo(canGo, utils.m_workingMemory, m_startInsidePos3f, m_destInsidePos3f, m_startTrianglePtr);
    const NavTrianglePtr &arrival = canGo.GetArrivalTrianglePtr();
    // Success alone is not enough: the walk must arrive on the very floor and triangle located for
    // the destination. One that ends on another floor, above or below it, is turned down.
    if (canGo.GetResult() != RayCanGoQueryResult_Success || !arrival.IsValid() ||
        !m_destTrianglePtr.IsValid() ||
        arrival.GetRawPtr().m_navFloor != m_destTrianglePtr.GetRawPtr().m_navFloor ||
        arrival.GetRawPtr().m_triangleIndex != m_destTrianglePtr.GetRawPtr().m_triangleIndex)
        return false;
    // The direct way needs no propagation, raw path or refining, so the clamper is filled straight
    // from the walk and the query jumps to that stage.
    if (utils.m_workingMemory->GetPathClamperContext()->InitFromCanGo(utils.m_workingMemory, canGo,
                                                                      m_clampingFlags))
        m_result = AStarQueryResult_Clamping;
    else
        Finish(utils.m_workingMemory, AStarQueryResult_LackOfWorkingMemory);
    return true;
}

// The walk gets the same vertical ranges as LocateEnd and none of the stage budgets. TryCanGo
// reads its result as soon as this returns, so a long straight way is paid for within that one
// call.
template <typename TraverseLogic>
void AStarQuery<TraverseLogic>::RunCanGo(MonodirectionalRayCanGoQuery<TraverseLogic> &canGo,
                                         WorkingMemory *workingMemory, const Vec3f &start, const Vec3f &dest,
                                         const NavTrianglePtr &startTriangle, u32 computeCostMode) const {
    canGo.BindToDatabase(m_database);
    canGo.SetComputeCostMode(computeCostMode);
    canGo.SetTraverseLogicUserData(m_traverseLogicUserData);
    canGo.SetPositionSpatializationRange(m_config.m_rangeAbove, m_config.m_rangeBelow);
    canGo.SetMarginMode(3);
    canGo.SetPerformQueryStat(PerformQueryStat_PathFinder);
    canGo.Initialize(start, dest);
    canGo.SetStartTrianglePtr(startTriangle);
    canGo.PerformQuery(workingMemory);
}

template <typename TraverseLogic> void AStarQuery<TraverseLogic>::Propagate(WorkingMemory *workingMemory) {
    if (!CheckDatabase(workingMemory, false)) return;
    AStarTraversalContext &context = *m_traversal.m_context;
    // 0 visits per call would never end the search.
    const u32 visits = m_config.m_propagationBudget ? m_config.m_propagationBudget : 1;
    for (u32 i = 0; i < visits && !context.m_binaryHeap.IsEmpty(); ++i) {
        AStarVisitedElement visited;
        if (!m_traversal.VisitNode(visited))
            return Finish(workingMemory, AStarQueryResult_LackOfWorkingMemory);
    }
    // With nodes left in the heap, m_result stays as it is and the next call goes on from here.
    // With a budget of 100 and 250 visits needed, the calls make 100, 100 and 50 visits, and the
    // third goes on below. The destination is judged only once the heap is empty, not when it is
    // first reached.
    if (!context.m_binaryHeap.IsEmpty()) return;
    if (m_debugDisplay)
        PathFinderQueryUtils(m_database, workingMemory, nullptr).DisplayPropagation("AstarQuery");
    if (context.m_nodes[AstarNodeIndex_DestNode].m_parent == AstarNodeIndex_Invalid)
        return Finish(workingMemory, AStarQueryResult_PathNotFound);
    // Raw positions are worked out from the destination back along the parents, so the cursor
    // begins at that end.
    context.m_rawPathCursor = AstarNodeIndex_DestNode;
    m_result = AStarQueryResult_ComputingRawPathPositions;
}

// Builds the coarse path over the abstract graph nodes of the search. first is the abstract node
// nearest the start, and it is moved in the node array itself, so both this path and the refiner,
// which is filled afterwards, see the new position.
template <typename TraverseLogic>
void AStarQuery<TraverseLogic>::BuildAbstractPath(AStarTraversalContext &context, u32 abstractCount,
                                                  AstarNodeIndex first) {
    WorkingMemArray<AStarNode> &nodes = context.m_nodes;
    // Pulled back towards its parent, so that the navmesh path ends off the graph's border.
    AStarNode &pulled = nodes[first];
    const Vec3f &parent = nodes[pulled.m_parent].m_position;
    const float dx = pulled.m_position.x - parent.x, dy = pulled.m_position.y - parent.y,
                dz = pulled.m_position.z - parent.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Two nodes at the same place have no direction to pull along, and dividing by d would fail.
    if (d > 0.0f) {
        // The floor keeps the node on its own side of the parent. With a precision of 0.01 the
        // pull is 0.45: a distance of 10 becomes 9.55, while 0.3 would become -0.15 and is raised
        // to 0.001.
        float back = d - 45.0f * m_database->m_genMetrics.integerPrecision;
        if (back < 0.001f) back = 0.001f;
        pulled.m_position =
            Vec3f{parent.x + dx / d * back, parent.y + dy / d * back, parent.z + dz / d * back};
    }
    // The two extra nodes are the ends: three abstract nodes make a path of five nodes and four
    // edges.
    Ptr<Path> path = Path::CreatePath(abstractCount + 2);
    if (!path) return;
    path->NodePosition(0) = m_startInsidePos3f;
    path->NodePosition(abstractCount + 1) = m_destInsidePos3f;
    // The parents lead from the destination to the start, so the slots are filled from the last to
    // the first. Stopping at k = 0 protects the start position already stored there.
    u32 k = abstractCount;
    for (AstarNodeIndex i = m_destNode; i < nodes.GetCount() && k > 0; i = nodes[i].m_parent)
        if (nodes[i].GetType() == AstarNodeType_OnAbstractGraphNode)
            path->NodePosition(k--) = nodes[i].m_position;
    for (u32 e = 0; e < abstractCount + 1; ++e)
        path->SetEdgeType(e, PathEdgeType_AbstractGraph);
    path->ComputeNodeIntegerPositionsAndCellBox(m_database->m_genMetrics);
    path->m_database = m_database;
    // Cost and length both take the cost the search gave the destination node; no length is
    // measured along the nodes.
    path->m_pathCost = path->m_pathDistance = nodes[m_destNode].m_cost;
    m_abstractPath = path;
}

template <typename TraverseLogic> void AStarQuery<TraverseLogic>::BuildRawPath(WorkingMemory *workingMemory) {
    if (!CheckDatabase(workingMemory, false)) return;
    AStarTraversalContext &context = *m_traversal.m_context;
    const WorkingMemArray<AStarNode> &nodes = context.m_nodes;
    u32 abstractCount = 0, steps = 0;
    AstarNodeIndex remembered = m_destNode;
    // The walk ends at a parent index outside the array, and the step count bounds it even if the
    // parents formed a loop.
    for (AstarNodeIndex i = m_destNode; i < nodes.GetCount() && steps <= nodes.GetCount();
         i = nodes[i].m_parent, ++steps)
        if (nodes[i].GetType() == AstarNodeType_OnAbstractGraphNode) {
            ++abstractCount;
            // Overwritten at each abstract node on the way back, so the last one kept is the
            // nearest to the start. Without any, it stays the destination node and the path is
            // refined over its full length.
            remembered = i;
        }
    // Cleared first because BuildPath uses this pointer to decide where the navmesh path ends; one
    // left from an earlier run would mislead it.
    m_abstractPath.Reset();
    if (abstractCount) BuildAbstractPath(context, abstractCount, remembered);
    if (m_debugDisplay)
        PathFinderQueryUtils(m_database, workingMemory, nullptr)
            .DisplayShortestPath("AstarQuery", remembered);
    // Has to come after BuildAbstractPath, which moves the node that ends this part. From the next
    // stage on, CheckDatabase looks only at the cells under the path.
    if (!AbstractGraphPathRefiner::ComputeCellBoxOfPath(*workingMemory->GetPathRefinerContext(),
                                                        workingMemory, context, remembered, !m_keepsSearch))
        return Finish(workingMemory, AStarQueryResult_LackOfWorkingMemory);
    m_result = AStarQueryResult_StartingRefiner;
}

template <typename TraverseLogic> void AStarQuery<TraverseLogic>::SetUpRefiner(WorkingMemory *workingMemory) {
    if (!CheckDatabase(workingMemory, true)) return;
    // Turned from degrees into a cosine once here, so that the refining passes can use it as it
    // is; 60 degrees gives 0.5.
    m_refinerConfig.m_cosMaxAngle = std::cos(m_refinerConfig.m_maxAngleDegrees * 0.017453292f);
    PathRefinerContext &refiner = *workingMemory->GetPathRefinerContext();
    if (!refiner.RefineNodesStep(m_database->m_genMetrics))
        return Finish(workingMemory, AStarQueryResult_LackOfWorkingMemory);
    // The set-up itself may take several calls; until it is done, the stage stays the same.
    if (!refiner.IsSetUpDone()) return;
    refiner.m_cursor = 0;
    // With nothing in the heap there is nothing to refine, and both passes are skipped.
    m_result =
        refiner.m_heap.GetCount() ? AStarQueryResult_RefiningFirstPass : AStarQueryResult_SettingUpClamper;
}

template <typename TraverseLogic> void AStarQuery<TraverseLogic>::RefineNodes(WorkingMemory *workingMemory) {
    if (!CheckDatabase(workingMemory, true)) return;
    // This pass is metered by the propagation budget; the refining budget applies to the second
    // pass only.
    const u32 budget = m_config.m_propagationBudget ? m_config.m_propagationBudget : 1;
    if (workingMemory->GetPathRefinerContext()->RefineNextNodes(budget))
        m_result = AStarQueryResult_RefiningSecondPass;
}

template <typename TraverseLogic> void AStarQuery<TraverseLogic>::RefinePath(PathFinderQueryUtils &utils) {
    WorkingMemory *workingMemory = utils.m_workingMemory;
    if (!CheckDatabase(workingMemory, true)) return;
    PathRefinerContext &refiner = *workingMemory->GetPathRefinerContext();
    // A budget of 0 would never let the stage end.
    const u32 budget = m_config.m_refiningBudget ? m_config.m_refiningBudget : 1;
    // The loop has no step of its own: RefineOneNode is handed work and has to add to it, or the
    // budget would never stop the loop.
    for (u32 work = 0; refiner.m_heap.GetCount() && work < budget;)
        if (!RefineOneNode<TraverseLogic>(utils, refiner, m_config.m_propagationCellBox, m_refinerConfig,
                                          work))
            return Finish(workingMemory, AStarQueryResult_LackOfWorkingMemory);
    // The budget ran out first; the remaining nodes wait for the next call.
    if (refiner.m_heap.GetCount()) return;
    if (m_debugDisplay) utils.DisplayRefining("AstarQuery", refiner.m_nodes.GetBuffer(), refiner.m_first);
    m_result = AStarQueryResult_SettingUpClamper;
}

template <typename TraverseLogic> void AStarQuery<TraverseLogic>::SetUpClamper(WorkingMemory *workingMemory) {
    if (!CheckDatabase(workingMemory, true)) return;
    PathRefinerContext &refiner = *workingMemory->GetPathRefinerContext();
    const bool done =
        workingMemory->GetPathClamperContext()->InitFromRefinerNodes(workingMemory, refiner, m_clampingFlags);
    // Released whether or not the copy worked, but only after it, since the clamper is filled from
    // the refiner's nodes.
    refiner.ReleaseWorkingMemory();
    if (!done) return Finish(workingMemory, AStarQueryResult_LackOfWorkingMemory);
    // A channel query goes past clamping here, and BuildPath hands the clamping flags to the
    // channel computer instead.
    m_result = m_channelComputationMode ? AStarQueryResult_BuildingPath : AStarQueryResult_Clamping;
}

template <typename TraverseLogic> void AStarQuery<TraverseLogic>::Clamp(PathFinderQueryUtils &utils) {
    WorkingMemory *workingMemory = utils.m_workingMemory;
    if (!CheckDatabase(workingMemory, true)) return;
    PathClamperContext &clamper = *workingMemory->GetPathClamperContext();
    const u32 budget = m_config.m_clampingBudget ? m_config.m_clampingBudget : 1;
    // m_currentNode reaching 0 marks the end of the clamping. As in RefinePath, work grows inside
    // the call, so one call may handle several sections.
    for (u32 work = 0; clamper.m_currentNode != 0 && work < budget;) {
        const PathClamperContext::ClampResult step = clamper.ClampNextSection(utils, work);
        if (step == PathClamperContext::Clamp_WalkFailed)
            return Finish(workingMemory, AStarQueryResult_ComputationError);
        // A failed walk is a computation error; every other answer but Clamp_GoOn is reported as a
        // lack of working memory.
        if (step != PathClamperContext::Clamp_GoOn)
            return Finish(workingMemory, AStarQueryResult_LackOfWorkingMemory);
    }
    if (clamper.m_currentNode == 0) m_result = AStarQueryResult_BuildingPath;
}

// Turns the clamper's nodes into a Path. That path is the final result unless a channel is wanted,
// in which case it is only the input of the channel computation. The start handed over is the
// position requested, not the one moved inside.
template <typename TraverseLogic> void AStarQuery<TraverseLogic>::BuildPath(PathFinderQueryUtils &utils) {
    WorkingMemory *workingMemory = utils.m_workingMemory;
    if (!CheckDatabase(workingMemory, true)) return;
    PathClamperContext &clamper = *workingMemory->GetPathClamperContext();
    clamper.m_startNavGraphEdge = m_startNavGraphEdgePtr;
    const Vec3f *dest = &m_destPos3f;
    // With an abstract path, the navmesh part stops at the clamper's node 0, its end on the
    // destination side, and not at the requested destination. The destination edge is then left
    // unset, since this path does not reach it.
    if (m_abstractPath)
        dest = &clamper.m_nodes[0].m_position;
    else
        clamper.m_destNavGraphEdge = m_destNavGraphEdgePtr;
    Ptr<Path> path;
    // A path that cannot be allocated is a lack of memory like any other.
    if (!ComputePath<TraverseLogic>(utils, path, m_startPos3f, *dest, m_config.m_rangeAbove,
                                    m_config.m_rangeBelow))
        return Finish(workingMemory, AStarQueryResult_LackOfWorkingMemory);
    if (!m_channelComputationMode) {
        // The member takes its own reference here, so the path outlives the local pointer.
        SetResultPath(path.Get());
        return Finish(workingMemory, AStarQueryResult_PathFound);
    }
    // The settings are copied into the channel context because the computation runs over later
    // calls. m_path is not set until it has succeeded.
    ChannelArrayComputer *channel = workingMemory->CreateChannelContext();
    if (!channel) return Finish(workingMemory, AStarQueryResult_LackOfWorkingMemory);
    channel->Initialize(path.Get(), m_clampingFlags);
    for (u32 i = 0; i < 6; ++i)
        channel->m_config.m_values[i] = m_channelConfig[i];
    channel->m_traverseLogicData = m_traverseLogicUserData;
    channel->m_visualDebug = m_debugDisplay != 0;
    m_result = AStarQueryResult_ComputingChannel;
}

template <typename TraverseLogic>
void AStarQuery<TraverseLogic>::ComputeChannel(WorkingMemory *workingMemory) {
    if (!CheckDatabase(workingMemory, true)) return;
    ChannelArrayComputer *channel = workingMemory->GetChannelContext();
    if (!channel) return Finish(workingMemory, AStarQueryResult_ChannelComputationError);
    channel->Advance<TraverseLogic>(workingMemory);
    // Not final means more steps are needed, and the stage repeats on the next call. A final state
    // other than State_Done is a failure.
    if (!channel->IsFinal()) return;
    if (channel->m_state != ChannelArrayComputer::State_Done)
        return Finish(workingMemory, AStarQueryResult_ChannelComputationError);
    // The result is the channel's aggregate path, not the one BuildPath made. The query must take
    // its reference before the resets below, or dropping the last one would destroy the path; the
    // resets keep the working memory from holding on to a finished result.
    SetResultPath(channel->m_aggregatePath.Get());
    channel->m_channelArray.Reset();
    channel->m_aggregatePath.Reset();
    Finish(workingMemory, AStarQueryResult_PathFound);
}

} // namespace Ostra
