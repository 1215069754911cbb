/*
 * Puts a run's bounds back to their starting state; without a database it returns early, so the
 * boxes stay empty and the two altitude ranges keep their former values.
 */
#include "wendralruntime/queries/utils/pathfinderconfig.h"

#include "wendralruntime/database/database.h"

namespace Ostra {

void PathFinderConfig::Reset(Database *database) {
    m_propagationCellBox.Clear();
    m_destinationCellBoxes.Clear();
    m_boundedByAbstractGraphs = 1;
    if (!database) return;
    if (database->m_activeNavFloorGrid) m_propagationCellBox = database->m_activeNavFloorGrid->GetCellBox();
    m_rangeAbove = database->m_positionSpatializationRange.m_rangeAbove;
    m_rangeBelow = database->m_positionSpatializationRange.m_rangeBelow;
}

} // namespace Ostra
