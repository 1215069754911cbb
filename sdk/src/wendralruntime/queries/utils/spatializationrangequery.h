#pragma once

#include "wendralruntime/querysystem/iquery.h"

namespace Ostra {

// A query that finds the triangles under its positions: the vertical window it looks in (the
// bound database's unless set), and the statistics category its runs count under.
class SpatializationRangeQuery : public IQuery {
public:
    void SetPositionSpatializationRange(float rangeAbove, float rangeBelow) {
        m_rangeAbove = rangeAbove;
        m_rangeBelow = rangeBelow;
    }
    void SetPerformQueryStat(u32 category) { m_queryStat = category; }
    float GetRangeAbove() const { return m_rangeAbove; }
    float GetRangeBelow() const { return m_rangeBelow; }

protected:
    // The database's window at binding; none without a database.
    void ResetPositionSpatializationRange(const Database *database);

    u32 m_queryStat = PerformQueryStat_None;
    float m_rangeAbove = 0.0f;
    float m_rangeBelow = 0.0f;
};

} // namespace Ostra
