#pragma once

#include "wendralruntime/database/databasegenmetrics.h"
#include "wendralruntime/navmesh/navfloor.h"

namespace Ostra {

// The navigation database as the kernel sees it: its generation metrics and the floors it holds.
class Database {
public:
    DatabaseGenMetrics m_genMetrics;
    Array<NavFloor *> m_floors;

    bool HasMetrics() const { return m_genMetrics.cellSizeInPixel != INT_MAX; }
};

} // namespace Ostra
