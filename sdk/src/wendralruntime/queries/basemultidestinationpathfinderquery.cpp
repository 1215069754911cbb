/*
 * Prepares a search from one start towards many destinations: it binds the database, takes the
 * ends and bounds the area to propagate over. The order is BindToDatabase, Initialize, then
 * AddDestination, because the first two both empty the destination list and m_result only admits
 * destinations after Initialize. SetupAbstractGraphPropagation reads the triangles and statuses of
 * the ends, so these must be located before it runs. It leaves its answer in the cell box, the
 * extra boxes, the cell filter and m_boundedByAbstractGraphs.
 */
#include "wendralruntime/queries/basemultidestinationpathfinderquery.h"

#if defined(WENDRAL_DEV)

#include "wendralruntime/abstractgraph/abstractgraph.h"
#include "wendralruntime/abstractgraph/abstractgraphcellgrid.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/world/botconfig.h"

namespace Ostra {

BaseMultiDestinationPathFinderQuery::BaseMultiDestinationPathFinderQuery() = default;

BaseMultiDestinationPathFinderQuery::~BaseMultiDestinationPathFinderQuery() = default;

bool BaseMultiDestinationPathFinderQuery::AreChannelSettingsValid(const float (&settings)[6]) {
    return ChannelComputerConfig::IsValid(settings);
}

// Drops the destinations too, not just the results. Afterwards the cost getter gives FLT_MAX and
// the path getters null, while GetDestination and GetDestinationStatus have no valid index left.
void BaseMultiDestinationPathFinderQuery::ClearOutputs() {
    m_destinations.Clear();
    m_statuses.Clear();
    m_costs.Clear();
    m_paths.Clear();
    m_abstractPaths.Clear();
    m_rawPaths.Clear();
    m_currentDestination = 0xFFFFFFFF;
}

void BaseMultiDestinationPathFinderQuery::BindToDatabase(Database *database) {
    BindToDatabaseBase(database);
    m_abstractGraphTraversalMode = PATHFINDER_TRAVERSE_ABSTRACT_GRAPHS;
    m_channelComputationMode = 0;
    for (u32 i = 0; i < 6; ++i)
        m_channelConfig[i] = ChannelComputerConfig::Defaults[i];
    m_propagationVisitsPerStep = 30;
    m_refiningStepsPerStep = 15;
    m_clampingStepsPerStep = 100;
    m_startInsidePosDistance = 1.5f;
    m_destInsidePosDistance = 1.5f;
    m_debugDisplay = 0;
    m_cellFilter.Reset();
    ClearOutputs();
    // Keeps AddDestination refusing until Initialize has run.
    m_result = MultiDestinationPathFinderResult_NotInitialized;
}

void BaseMultiDestinationPathFinderQuery::Initialize(const MultiDestinationPathFinderEnd &start) {
    CheckInitialize();
    m_processStatus = QueryProcessStatus_NotStarted;
    m_processingCallCount = 0;
    m_start = start;
    m_startMovedInside = 0;
    m_propagationCellBox.Clear();
    if (m_database && m_database->m_activeNavFloorGrid)
        m_propagationCellBox = m_database->m_activeNavFloorGrid->GetCellBox();
    ClearOutputs();
    m_result = MultiDestinationPathFinderResult_NotProcessed;
}

void BaseMultiDestinationPathFinderQuery::AddDestination(const MultiDestinationPathFinderEnd &destination) {
    if (m_result != MultiDestinationPathFinderResult_NotProcessed) {
        OSTRA_LOG_ERROR("Query is being processed, destination won't be added");
        return;
    }
    // Both arrays must stay the same length, as they share one index. If the status cannot be
    // stored, the destination just added is taken out again; if the destination itself fails, no
    // status is pushed.
    if (m_destinations.PushBack(destination) && !m_statuses.PushBack(MultiDestinationStatus_Pending))
        m_destinations.PopBack();
}

void BaseMultiDestinationPathFinderQuery::SetupAbstractGraphPropagation() {
    m_boundedByAbstractGraphs = 0;
    m_cellFilter.Reset();
    // These bounds stand whenever a return below is taken: the active grid's box, or a cleared one
    // without a grid, with no filter, no extra boxes and the flag at 0.
    m_propagationCellBox.Clear();
    if (m_database && m_database->m_activeNavFloorGrid)
        m_propagationCellBox = m_database->m_activeNavFloorGrid->GetCellBox();
    m_extraCellBoxes.Clear();
    const AbstractGraphCellGrid *grid = m_database ? m_database->m_abstractGraphCellGrid : nullptr;
    if (m_abstractGraphTraversalMode == PATHFINDER_DO_NOT_TRAVERSE_ABSTRACT_GRAPHS || !grid ||
        grid->GetAbstractGraphCount() == 0)
        return;
    bool onGraph = false;
    // Looks at every destination, whatever its status: a single one on a nav graph vertex rules
    // out the abstract graphs.
    for (uptr d = 0; d < m_destinations.GetSize(); ++d)
        onGraph = onGraph || m_destinations[d].m_navGraphVertexPtr.IsValid();
    if (!m_start.m_trianglePtr.ValidateOrRelease() || onGraph) {
        OSTRA_LOG_WARNING(
            "Propagation over AbstractGraphs is currently supported only when starting and ending on a "
            "NavMesh. m_abstractGraphTraversalMode is forcibly set to "
            "PATHFINDER_DO_NOT_TRAVERSE_ABSTRACT_GRAPHS");
        return;
    }
    const AbstractGraph *startGraph = grid->GetAbstractCell(m_start.m_trianglePtr.GetNavFloor()->m_cellPos);
    bool covered = startGraph != nullptr;
    // Destinations no longer pending are skipped, so one that lies outside does not cost the
    // others their bounds. The first pending one without a valid triangle or a graph ends the
    // loop.
    for (uptr d = 0; covered && d < m_destinations.GetSize(); ++d) {
        if (m_statuses[d] != MultiDestinationStatus_Pending) continue;
        NavTrianglePtr &triangle = m_destinations[d].m_trianglePtr;
        covered = triangle.ValidateOrRelease() && grid->GetAbstractCell(triangle.GetNavFloor()->m_cellPos);
    }
    if (!covered) {
        OSTRA_LOG_WARNING(
            "Start and/or destinations are not covered by an AbstractGraph.m_abstractGraphTraversalMode "
            "is forcibly set to PATHFINDER_DO_NOT_TRAVERSE_ABSTRACT_GRAPHS");
        return;
    }
    Ptr<CellBoxFilter> filter;
    filter.Adopt(new CellBoxFilter());
    if (!filter) return;
    auto copy = [&](const AbstractGraphBlob &blob) {
        filter->SetCellBoxAndCopy(blob.m_cellBox, blob.m_coveredCellBitCount,
                                  blob.m_coveredCellBits.GetCount() ? blob.m_coveredCellBits.GetValues()
                                                                    : nullptr,
                                  blob.m_coveredCellBits.GetCount());
    };
    // The box holds every graph's before any bits are copied in.
    for (u32 pass = 0; pass < 2; ++pass) {
        // With a start and two pending destinations, the first pass sets three boxes and stores
        // two extra ones, and the second copies three sets of bits. Destinations sharing a graph
        // store its box twice.
        if (pass == 0)
            filter->SetCellBox(startGraph->m_blob->m_cellBox);
        else
            copy(*startGraph->m_blob);
        for (uptr d = 0; d < m_destinations.GetSize(); ++d) {
            if (m_statuses[d] != MultiDestinationStatus_Pending) continue;
            // Needs no null test, because the coverage loop above has found a valid triangle and a
            // graph for each pending destination.
            const AbstractGraph *graph =
                grid->GetAbstractCell(m_destinations[d].m_trianglePtr.GetNavFloor()->m_cellPos);
            if (pass == 0) {
                filter->SetCellBox(graph->m_blob->m_cellBox);
                m_extraCellBoxes.PushBack(graph->m_blob->m_cellBox);
            } else {
                copy(*graph->m_blob);
            }
        }
    }
    // Only the start graph's box goes here; those of the destinations are in m_extraCellBoxes. The
    // filter is published once complete, together with the flag.
    m_propagationCellBox = startGraph->m_blob->m_cellBox;
    m_cellFilter = filter;
    m_boundedByAbstractGraphs = 1;
}

} // namespace Ostra

#endif
