/*
 * Keeps the state of one path query around the search itself: settings, end positions, result code
 * and the buffers to give back at the end. BindToDatabase restores the defaults and must come
 * before Initialize, which sets the ends and makes the query ready to process.
 * SetupAbstractGraphPropagation then bounds the search, and ComputeRawPathPositions walks the
 * found nodes back from the destination over several calls. FinishQuery closes a run, and
 * AimAtSearchedNode reopens the later stages on a search that was kept. A query can also be set up
 * from a recorded blob.
 */
#include "wendralruntime/queries/utils/baseastarquery.h"

#include "wendralruntime/abstractgraph/abstractgraph.h"
#include "wendralruntime/abstractgraph/abstractgraphcellfilter.h"
#include "wendralruntime/abstractgraph/abstractgraphcellgrid.h"
#include "wendralruntime/channel/channelarraycomputer.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/path/path.h"
#include "wendralruntime/queries/blobs/astarqueryblob.h"
#include "wendralruntime/queries/utils/astartraversalcontext.h"
#include "wendralruntime/queries/utils/pathclampercontext.h"
#include "wendralruntime/queries/utils/pathrefinercontext.h"
#include "wendralruntime/visualdebug/propagationboxdisplay.h"

#include <initializer_list>

namespace Ostra {

BaseAStarQuery::BaseAStarQuery() = default;

BaseAStarQuery::~BaseAStarQuery() = default;

// Runs on binding and not in Initialize, so settings changed by the caller last over several runs
// on the same database.
void BaseAStarQuery::ResetChannelAndTraversalSettings() {
    m_channelComputationMode = 0;
    for (u32 i = 0; i < 6; ++i)
        m_channelConfig[i] = ChannelComputerConfig::Defaults[i];
    m_debugDisplay = 0;
    m_tryCanGoFirst = 0;
    m_refinerConfig = PathRefinerConfig();
    m_clampingFlags = 0xFFFFFFFF;
    m_abstractGraphTraversalMode = PATHFINDER_TRAVERSE_ABSTRACT_GRAPHS;
    m_propagationBoxExtent = 200.0f;
}

// Shared by BindToDatabase and Initialize, so that no path, triangle, graph handle or cell filter
// of the previous run reaches the next one.
void BaseAStarQuery::ReleaseHandles() {
    m_path.Reset();
    m_startTrianglePtr.Invalidate();
    m_startNavGraphEdgePtr.Invalidate();
    m_startNavGraphVertexPtr.Invalidate();
    m_destTrianglePtr.Invalidate();
    m_destNavGraphEdgePtr.Invalidate();
    m_destNavGraphVertexPtr.Invalidate();
    m_startMovedInside = 0;
    m_cellFilter.Reset();
    m_abstractPath.Reset();
}

void BaseAStarQuery::BindToDatabase(Database *database) {
    CheckBindToDatabase(database);
    BindToDatabaseBase(database);
    ResetChannelAndTraversalSettings();
    ReleaseHandles();
    // Initialize leaves these two words alone, so a direction choice made after binding also holds
    // for later runs.
    m_startLinkWord = m_destLinkWord = 1;
    m_config.m_propagationBudget = 30;
    m_config.m_refiningBudget = 15;
    m_config.m_clampingBudget = 100;
    m_config.m_fromOutsideNavMeshDistance = 1.5f;
    m_config.m_toOutsideNavMeshDistance = 1.5f;
    m_config.Reset(database);
    // Binding alone does not make the query ready: the result moves on to NotProcessed in
    // Initialize.
    m_result = AStarQueryResult_NotInitialized;
}

void BaseAStarQuery::Initialize(const Vec3f &start, const Vec3f &dest) {
    CheckInitialize();
    m_processStatus = QueryProcessStatus_NotStarted;
    m_processingCallCount = 0;
    m_reserved = 0;
    // The computed ends begin equal to the given ones; SetEnds can later make them differ.
    m_startPos3f = m_startInsidePos3f = start;
    m_destPos3f = m_destInsidePos3f = dest;
    ReleaseHandles();
    m_config.Reset(m_database);
    m_destNode = AstarNodeIndex_DestNode;
    // A query that served a search towards many destinations owns its search again, so FinishQuery
    // will release it.
    m_keepsSearch = 0;
    m_result = AStarQueryResult_NotProcessed;
}

// The result is set first and survives, because FinishQuery does not touch m_result. With
// m_keepsSearch set, the search buffers stay held even after a cancel.
void BaseAStarQuery::Cancel(WorkingMemory *workingMemory) {
    m_result = AStarQueryResult_Canceled;
    FinishQuery(workingMemory);
}

void BaseAStarQuery::FinishQuery(WorkingMemory *workingMemory) {
    m_processStatus = QueryProcessStatus_Done;
    // Taken before the early return below, so the counter is recorded even when there is no
    // working memory to clean up.
    m_lastDatabaseChangeIdx2 = m_database ? m_database->m_publishedCounters[1] : 0;
    if (!workingMemory && m_database) workingMemory = &m_database->m_workingMemory;
    if (!workingMemory) return;
    // A cancelled run gives back the refiner's and the clamper's buffers as well as the search's.
    if (AStarTraversalContext *context = workingMemory->GetAStarTraversalContext(); context && !m_keepsSearch)
        context->Clear();
    // These buffers belong to the building of a single path, so they go back even when the search
    // is kept for another destination.
    if (PathRefinerContext *refiner = workingMemory->GetPathRefinerContext()) refiner->ReleaseWorkingMemory();
    if (PathClamperContext *clamper = workingMemory->GetPathClamperContext()) clamper->ReleaseWorkingMemory();
    if (AbstractGraphCellFilter *filter = workingMemory->GetPathCellFilter()) filter->ReleaseWorkingMemory();
    if (ChannelArrayComputer *channel = workingMemory->GetChannelContext()) channel->Clear();
}

// Changes positions and nothing else: the triangle and graph handles and the moved-inside flag
// stay as they were.
void BaseAStarQuery::SetEnds(const Vec3f &startInput, const Vec3f &startUsed, const Vec3f &destInput,
                             const Vec3f &destUsed) {
    m_startPos3f = startInput;
    m_startInsidePos3f = startUsed;
    m_destPos3f = destInput;
    m_destInsidePos3f = destUsed;
}

// The old paths are dropped, while the end positions and handles stay; SetEnds supplies the
// positions of the new destination.
void BaseAStarQuery::AimAtSearchedNode(AstarNodeIndex destNode) {
    m_destNode = destNode;
    m_path.Reset();
    m_abstractPath.Reset();
    m_keepsSearch = 1;
    m_processStatus = QueryProcessStatus_InProgress;
    // Fresh counter values make the coming stages compare against the database as it is now, not
    // as it was for the previous destination.
    if (m_database) {
        m_lastDatabaseChangeIdx = m_database->m_publishedCounters[0];
        m_lastDatabaseChangeIdx2 = m_database->m_publishedCounters[1];
    }
    // Result 3 comes after Propagating (2), so the finished search is not run again.
    m_result = AStarQueryResult_ComputingRawPathPositions;
}

const char *BaseAStarQuery::GetResultText(u32 result) {
    switch (result) {
    case AStarQueryResult_NotInitialized:
        return "Not initialized";
    case AStarQueryResult_NotProcessed:
        return "Not processed yet";
    case AStarQueryResult_StartOutside:
        return "Start outside";
    case AStarQueryResult_StartNavTagForbidden:
        return "Start NavTag forbidden";
    case AStarQueryResult_EndOutside:
        return "End outside";
    case AStarQueryResult_EndNavTagForbidden:
        return "End NavTag forbidden";
    case AStarQueryResult_PathNotFound:
        return "Path not found";
    case AStarQueryResult_NavDataChanged:
        return "NavData changed";
    case AStarQueryResult_LackOfWorkingMemory:
        return "Lack of working memory";
    case AStarQueryResult_ComputationError:
        return "Computation error";
    case AStarQueryResult_ChannelConfigError:
        return "Channel Config error";
    case AStarQueryResult_ChannelComputationError:
        return "Channels Computation error";
    case AStarQueryResult_Canceled:
        return "Query Canceled";
    case AStarQueryResult_StartEqualsDest:
        return "startPos=destPos, no Path computed";
    case AStarQueryResult_PathFound:
        return "Path found";
    // Covers the stage codes 2 to 12 and also values above 25, which GetResultCategory maps to
    // NotInitialized instead.
    default:
        return "Processing";
    }
}

// Depends on the numeric order of AStarQueryResult: stages are 2 to 12, failures 13 to 24, success
// 25. For example, 9 gives Processing, 17 gives Failure, and so do 23 (cancelled) and 24 (start
// equals destination). A new code has to be placed in the matching range.
PathFinderResult BaseAStarQuery::GetResultCategory(u32 result) {
    if (result == AStarQueryResult_NotInitialized) return PathFinderResult_NotInitialized;
    if (result == AStarQueryResult_NotProcessed) return PathFinderResult_NotProcessed;
    if (result <= AStarQueryResult_ComputingChannel) return PathFinderResult_Processing;
    // Has to be tested before the range check below, which would turn 18 into a plain Failure.
    if (result == AStarQueryResult_NavDataChanged) return PathFinderResult_NavDataChanged;
    if (result == AStarQueryResult_PathFound) return PathFinderResult_PathFound;
    if (result < AStarQueryResult_PathFound) return PathFinderResult_Failure;
    return PathFinderResult_NotInitialized;
}

void BaseAStarQuery::GetResultText(String &text) const {
    text = GetResultText(m_result);
}

void BaseAStarQuery::DisplayFailure(DisplayListScope &scope) const {
    if (m_result != AStarQueryResult_PathNotFound) return;
    DisplayPropagationBox(scope, m_startPos3f, m_destPos3f, m_propagationBoxExtent);
}

// Begins by setting up the unbounded search: flag 0, no cell filter, no destination boxes and the
// cell box of the active floor grid, or a cleared box without one. Each early return leaves that
// state in force, so a search without usable abstract graphs can still run.
// m_abstractGraphTraversalMode itself is not changed.
void BaseAStarQuery::SetupAbstractGraphPropagation() {
    m_config.m_boundedByAbstractGraphs = 0;
    m_cellFilter.Reset();
    m_config.m_propagationCellBox.Clear();
    if (m_database && m_database->m_activeNavFloorGrid)
        m_config.m_propagationCellBox = m_database->m_activeNavFloorGrid->GetCellBox();
    m_config.m_destinationCellBoxes.Clear();
    const AbstractGraphCellGrid *grid = m_database ? m_database->m_abstractGraphCellGrid : nullptr;
    if (m_abstractGraphTraversalMode == PATHFINDER_DO_NOT_TRAVERSE_ABSTRACT_GRAPHS || !grid ||
        grid->GetAbstractGraphCount() == 0)
        return;
    // Both checked, so that both handles whose floor left are released.
    const bool startValid = m_startTrianglePtr.ValidateOrRelease();
    const bool destValid = m_destTrianglePtr.ValidateOrRelease();
    if (!startValid || !destValid) {
        OSTRA_LOG_WARNING(
            "Propagation over AbstractGraphs is currently supported only when starting and ending on a "
            "NavMesh.abstractGraphTraversalMode is forced set to "
            "PATHFINDER_DO_NOT_TRAVERSE_ABSTRACT_GRAPHS");
        return;
    }
    // Reading the floor's cell position relies on the validation above. The graphs are looked up
    // by the cell that each end's floor lies in.
    const AbstractGraph *startGraph = grid->GetAbstractCell(m_startTrianglePtr.GetNavFloor()->m_cellPos);
    const AbstractGraph *destGraph = grid->GetAbstractCell(m_destTrianglePtr.GetNavFloor()->m_cellPos);
    if (!startGraph || !destGraph) {
        OSTRA_LOG_WARNING(
            "Start and/or destination are not covered by an AbstractGraph.m_abstractGraphTraversalMode "
            "is forcibly set to PATHFINDER_DO_NOT_TRAVERSE_ABSTRACT_GRAPHS");
        return;
    }
    // From here on the search counts as bounded, even if no filter object could be created; the
    // cell boxes set at the end do not depend on it.
    m_config.m_boundedByAbstractGraphs = 1;
    const AbstractGraphBlob &startBlob = *startGraph->m_blob, &destBlob = *destGraph->m_blob;
    Ptr<CellBoxFilter> filter;
    filter.Adopt(new CellBoxFilter());
    if (filter) {
        filter->SetCellBox(startBlob.m_cellBox);
        filter->SetCellBox(destBlob.m_cellBox);
        // Both blobs add their covered cells, so the filter takes in the cells of the two graphs.
        // A blob without cell bits passes null and a count of 0 rather than a pointer into an
        // empty array.
        for (const AbstractGraphBlob *blob : {&startBlob, &destBlob})
            filter->SetCellBoxAndCopy(blob->m_cellBox, blob->m_coveredCellBitCount,
                                      blob->m_coveredCellBits.GetCount() ? blob->m_coveredCellBits.GetValues()
                                                                         : nullptr,
                                      blob->m_coveredCellBits.GetCount());
        m_cellFilter = filter;
    }
    // The propagation box shrinks from the whole grid to the start graph's box, with the
    // destination graph's box listed separately. When both ends lie under the same graph, the two
    // boxes are equal.
    m_config.m_propagationCellBox = startBlob.m_cellBox;
    m_config.m_destinationCellBoxes.PushBack(destBlob.m_cellBox);
}

// Follows m_parent links from the saved cursor towards the start node. With 450 nodes on the path,
// the first call visits nodes 1 to 200, the second 200 to 399, and the third 399 to 450, where it
// reaches the start. Without a traversal context nothing happens.
void BaseAStarQuery::ComputeRawPathPositions(WorkingMemory *workingMemory) {
    if (!workingMemory && m_database) workingMemory = &m_database->m_workingMemory;
    AStarTraversalContext *context = workingMemory ? workingMemory->GetAStarTraversalContext() : nullptr;
    if (!context) return;
    WorkingMemArray<AStarNode> &nodes = context->m_nodes;
    AstarNodeIndex cursor = context->m_rawPathCursor;
    for (u32 visited = 1; cursor < nodes.GetCount(); ++visited) {
        AStarNode &node = nodes[cursor];
        // Nodes of other types keep the position they already have. Visiting a half-edge node
        // twice is harmless, since its middle is computed from the half-edge and not from the old
        // position.
        if (node.GetType() == AstarNodeType_OnNavHalfEdge &&
            node.GetElementIndex() < context->m_halfEdges.GetCount())
            node.m_position = context->m_halfEdges[node.GetElementIndex()].ComputeMiddlePosition();
        // The last node of a call is visited again by the next one.
        if (cursor == AstarNodeIndex_StartNode || visited == RawPathNodesPerCall) break;
        cursor = node.m_parent;
    }
    // Also reached when the cursor was already out of range on entry, in which case no node is
    // touched.
    if (cursor >= nodes.GetCount()) {
        // A parent chain that leaves the nodes cannot lead to the start: end the pass.
        OSTRA_LOG_ERROR("The raw path does not lead back to the start node");
        cursor = AstarNodeIndex_StartNode;
    }
    // A saved cursor equal to the start node tells the caller that the stage is over; m_result is
    // not changed here.
    context->m_rawPathCursor = cursor;
}

Ptr<BlobHandler> &BaseAStarQuery::CreateQueryBlobHandler(Ptr<BlobHandler> &handler) {
    return AdoptQueryBlobHandler<AStarQueryBlob>(handler);
}

void BaseAStarQuery::BuildQueryBlob(BlobHandler *handler) {
    BuildQueryBlobWith<AStarQueryBlobBuilder>(*this, handler);
}

// Order matters: binding restores default settings and Initialize resets m_config, so the recorded
// values are written after both. Settings that are not copied below, such as the refiner
// configuration and the clamping flags, keep their defaults.
void BaseAStarQuery::InitFromQueryBlob(World *world, const void *queryBlob, u32 blobSize) {
    // The size test comes first so that the type check is not run on a buffer shorter than the
    // record. A refused blob leaves the query as it was.
    if (!queryBlob || blobSize < sizeof(AStarQueryBlob) ||
        !CheckNativeBlobOfType<AStarQueryBlob>(queryBlob, blobSize)) {
        OSTRA_LOG_ERROR("AStarQueryBlob refused: %u bytes, a record lies outside them", blobSize);
        return;
    }
    const auto &blob = *static_cast<const AStarQueryBlob *>(queryBlob);
    Database *database = DatabaseFromBlobIndex(world, blob.m_databaseIdx);
    m_queryId = blob.m_queryId;
    BindToDatabase(database);
    if (!database) return; // reported by the binding; the query stays uninitialised
    Initialize(blob.m_startPos, blob.m_destPos);
    m_config.m_rangeAbove = blob.m_rangeAbove;
    m_config.m_rangeBelow = blob.m_rangeBelow;
    m_tryCanGoFirst = blob.m_tryCanGoFirst;
    m_channelComputationMode = blob.m_channelComputationMode;
    m_config.m_fromOutsideNavMeshDistance = blob.m_fromOutsideNavMeshDistance;
    m_config.m_toOutsideNavMeshDistance = blob.m_toOutsideNavMeshDistance;
    m_propagationBoxExtent = blob.m_propagationBoxExtent;
    m_abstractGraphTraversalMode = blob.m_abstractGraphTraversalMode;
    m_debugDisplay = blob.m_debugDisplay;
}

} // namespace Ostra
