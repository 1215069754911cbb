/*
 * Copies the vertical search window from a database into the query, overwriting any range set
 * before, or zeroes it without one.
 */
#include "wendralruntime/queries/utils/spatializationrangequery.h"

#include "wendralruntime/database/database.h"

namespace Ostra {

void SpatializationRangeQuery::ResetPositionSpatializationRange(const Database *database) {
    m_rangeAbove = database ? database->m_positionSpatializationRange.m_rangeAbove : 0.0f;
    m_rangeBelow = database ? database->m_positionSpatializationRange.m_rangeBelow : 0.0f;
}

} // namespace Ostra
