#include "wendralruntime/navmesh/navmeshgenparameters.h"

#include "wendralruntime/database/databasegenmetrics.h"

namespace Ostra {

bool NavMeshGenParameters::operator==(const NavMeshGenParameters &o) const {
    return m_entityRadius == o.m_entityRadius && m_entityHeight == o.m_entityHeight &&
           m_stepMax == o.m_stepMax && m_slopeMax == o.m_slopeMax &&
           m_altitudeTolerance == o.m_altitudeTolerance && m_integerPrecision == o.m_integerPrecision &&
           m_cellSizeInPixel == o.m_cellSizeInPixel;
}

void NavMeshGenParameters::GetDatabaseGenMetrics(DatabaseGenMetrics &metrics) const {
    metrics.entityRadius = m_entityRadius;
    metrics.entityHeight = m_entityHeight;
    metrics.altitudeTolerance = m_altitudeTolerance;
    metrics.integerPrecision = m_integerPrecision;
    metrics.cellSizeInPixel = m_cellSizeInPixel;
    metrics.ComputeDerivedValues();
}

} // namespace Ostra
