/*
 * Compares generation parameters in two ways: one set against another over all fields, and one set
 * against a database's metrics over the fields those share. The first gives a plain yes or no, the
 * second also logs what differs.
 */
#include "wendralruntime/navmesh/navmeshgenparameters.h"

#include "wendralruntime/database/databasegenmetrics.h"
#include "wendralruntime/log/log.h"

namespace Ostra {

// No tolerance on the floats: 0.3 and 0.30001 differ. Two sets left at their defaults are equal.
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
    // The cell size alone stands for the whole record being undefined.
    if (m.cellSizeInPixel == INT_MAX) return true;
    bool ok = true;
    // Every differing field is reported, in field order.
    auto check = [&ok](bool same, const char *message) {
        if (same) return;
        OSTRA_LOG_ERROR("%s", message);
        ok = false;
    };
    check(m_entityRadius == m.entityRadius,
          "entityRadius      differs between NavMeshGenParameters and DatabaseGenMetrics");
    check(m_entityHeight == m.entityHeight,
          "entityHeight      differs between NavMeshGenParameters and DatabaseGenMetrics");
    check(m_altitudeTolerance == m.altitudeTolerance,
          "altitudeTolerance differs between NavMeshGenParameters and DatabaseGenMetrics");
    check(m_integerPrecision == m.integerPrecision,
          "integerPrecision  differs between NavMeshGenParameters and DatabaseGenMetrics");
    check(m_cellSizeInPixel == m.cellSizeInPixel,
          "cellSizeInPixel   differs between NavMeshGenParameters and DatabaseGenMetrics");
    return ok;
}

} // namespace Ostra
