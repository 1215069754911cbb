#include "wendralruntime/navmesh/navmeshgenparameters.h"

#include "wendralruntime/database/databasegenmetrics.h"
#include "wendralruntime/log/log.h"

namespace Ostra {

bool NavMeshGenParameters::operator==(const NavMeshGenParameters &o) const {
    return m_entityRadius == o.m_entityRadius && m_entityHeight == o.m_entityHeight &&
           m_stepMax == o.m_stepMax && m_slopeMax == o.m_slopeMax &&
           m_altitudeTolerance == o.m_altitudeTolerance && m_integerPrecision == o.m_integerPrecision &&
           m_cellSizeInPixel == o.m_cellSizeInPixel;
}

void NavMeshGenParameters::GetDatabaseGenMetrics(DatabaseGenMetrics &metrics) const {
    metrics.SetFromNavMeshGenParameters(*this);
}

bool NavMeshGenParameters::IsCompatibleWith(const DatabaseGenMetrics &m) const {
    if (m.cellSizeInPixel == INT_MAX) return true;
    bool ok = true;
    if (m_entityRadius != m.entityRadius) {
        OSTRA_LOG_ERROR("entityRadius      differs between NavMeshGenParameters and DatabaseGenMetrics");
        ok = false;
    }
    if (m_entityHeight != m.entityHeight) {
        OSTRA_LOG_ERROR("entityHeight      differs between NavMeshGenParameters and DatabaseGenMetrics");
        ok = false;
    }
    if (m_altitudeTolerance != m.altitudeTolerance) {
        OSTRA_LOG_ERROR("altitudeTolerance differs between NavMeshGenParameters and DatabaseGenMetrics");
        ok = false;
    }
    if (m_integerPrecision != m.integerPrecision) {
        OSTRA_LOG_ERROR("integerPrecision  differs between NavMeshGenParameters and DatabaseGenMetrics");
        ok = false;
    }
    if (m_cellSizeInPixel != m.cellSizeInPixel) {
        OSTRA_LOG_ERROR("cellSizeInPixel   differs between NavMeshGenParameters and DatabaseGenMetrics");
        ok = false;
    }
    return ok;
}

} // namespace Ostra
