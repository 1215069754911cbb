// The nearest-border query's search, for the files that instantiate it per traverse logic.
#pragma once

#include "wendralruntime/queries/nearestborderhalfedgefromposquery.h"
#include "wendralruntime/queries/utils/borderhalfedgesearch.h"
#include "wendralruntime/querysystem/querystatistics.h"

#include <cmath>

namespace Ostra {

// Float entry point of the search: it derives the integer position, then hands over to
// PerformQueryWithInputCoordPos. The result must still be NotProcessed at the hand-over, because
// that method makes the same check and would otherwise return without searching.
template <typename TraverseLogic>
void BaseNearestBorderHalfEdgeFromPosQuery::PerformQueryWith(WorkingMemory *workingMemory) {
    if (m_result != NearestBorderHalfEdgeFromPosQueryResult_NotProcessed) return;
    // Misuse was reported at binding; a position that is not a number is near nothing.
    if (!m_database || !m_database->HasMetrics() || !std::isfinite(m_inputPos3f.x) ||
        !std::isfinite(m_inputPos3f.y) || !std::isfinite(m_inputPos3f.z)) {
        m_result = NearestBorderHalfEdgeFromPosQueryResult_NoBorderFound;
        return;
    }
    // Replaces any integer position set beforehand; a caller that wants its own kept calls
    // PerformQueryWithInputCoordPos directly.
    m_database->m_genMetrics.GetWorldIntegerPosFromVec3f(m_inputPos3f, m_inputIntegerPos);
    PerformQueryWithInputCoordPos<TraverseLogic>(workingMemory);
}

template <typename TraverseLogic>
void BaseNearestBorderHalfEdgeFromPosQuery::PerformQueryWithInputCoordPos(WorkingMemory *workingMemory) {
    if (m_result != NearestBorderHalfEdgeFromPosQueryResult_NotProcessed) return;
    // Set before the early returns below, so each of them leaves a final result and a second call
    // does nothing.
    m_result = NearestBorderHalfEdgeFromPosQueryResult_NoBorderFound;
    if (!m_database || !m_database->HasMetrics() || m_inputIntegerPos.m_cellPos.x == INT_MAX) return;
    if (!workingMemory) workingMemory = &m_database->m_workingMemory;
    ScopedQueryStat stat(Type, m_database, m_queryStat);
    NearestBorderHalfEdgeSearchContext context;
    if (!context.Init(m_database->m_genMetrics, m_inputIntegerPos, m_inputPos3f, m_horizontalTolerance,
                      m_rangeAbove, m_rangeBelow))
        return;
    QueryUtils utils(m_database, workingMemory, m_traverseLogicUserData);
    utils.SetPerformQueryStat(m_queryStat);
    // A search that runs out of memory may have missed a nearer border, so its best candidate so
    // far is not published.
    if (!utils.SearchBorderHalfEdges<TraverseLogic>(context)) {
        OSTRA_LOG_WARNING("This query reached the maximum size of working memory");
        m_result = NearestBorderHalfEdgeFromPosQueryResult_LackOfWorkingMemory;
        return;
    }
    // FLT_MAX means no candidate was kept. The distance, positions and half-edges are then not
    // written, so a caller must check the result before reading them.
    if (context.m_bestSquareDistance == FLT_MAX) return;
    m_squareDistance = context.m_bestSquareDistance;
    m_nearestPos3f = context.m_bestPosition;
    m_database->m_genMetrics.GetWorldIntegerPos(context.m_bestPoint, m_nearestIntegerPos);
    const NavHalfEdgeRawPtr &best = context.m_bestHalfEdge;
    m_nearestHalfEdgeOnBorder.Set(best);
    // The neighbours along the border use the same traverse logic and user data as the search, so
    // both agree on which half-edges form the border.
    m_nextHalfEdgeOnBorder.Set(best.template GetNextBorderHalfEdge<TraverseLogic>(m_traverseLogicUserData));
    m_prevHalfEdgeOnBorder.Set(best.template GetPrevBorderHalfEdge<TraverseLogic>(m_traverseLogicUserData));
    m_result = NearestBorderHalfEdgeFromPosQueryResult_BorderFound;
}

} // namespace Ostra
