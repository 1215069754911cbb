/*
 * Keeps the vertical search distances, taken either from the bound metrics or from the caller,
 * with the altitude tolerance already included in both stored values.
 */
#include "wendralruntime/database/positionspatializationrange.h"

#include "wendralruntime/database/databasegenmetrics.h"
#include "wendralruntime/log/log.h"

namespace Ostra {

void PositionSpatializationRange::SetToDefault() {
    // Leaving here also keeps m_userSet, so a range set by the user survives when no metrics are
    // bound.
    if (!m_genMetrics) return;
    m_rangeAbove = m_genMetrics->altitudeTolerance;
    m_rangeBelow = m_genMetrics->entityHeight + m_genMetrics->altitudeTolerance;
    m_userSet = false;
}

bool PositionSpatializationRange::SetRange(float abovePosition, float belowPosition) {
    // Written so that a NaN is refused too.
    const bool aboveOk = abovePosition >= 0.0f;
    const bool belowOk = belowPosition >= 0.0f;
    if (!aboveOk)
        OSTRA_LOG_ERROR(
            "The provided value for abovePosition argument (%f) is not valid. Only positive or null values "
            "are allowed.",
            double(abovePosition));
    if (!belowOk)
        OSTRA_LOG_ERROR(
            "The provided value for belowPosition argument (%f) is not valid. Only positive or null values "
            "are allowed.",
            double(belowPosition));
    if (!aboveOk || !belowOk) return false;
    // Added once, at the time of the call: a tolerance of 0.5 and an abovePosition of 2 store 2.5.
    // Without metrics the values are stored as given.
    const float tolerance = m_genMetrics ? m_genMetrics->altitudeTolerance : 0.0f;
    m_rangeAbove = tolerance + abovePosition;
    m_rangeBelow = tolerance + belowPosition;
    m_userSet = true;
    return true;
}

} // namespace Ostra
