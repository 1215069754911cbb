#pragma once

#include "wendralruntime/base/types.h"

namespace Ostra {

struct DatabaseGenMetrics;

// How far above and below a position the spatialization of points looks for a floor. Follows the
// database's altitude tolerance unless the user set it.
class PositionSpatializationRange {
public:
    void Bind(const DatabaseGenMetrics *metrics) { m_genMetrics = metrics; }
    // Above = tolerance, below = height + tolerance; nothing without metrics.
    void SetToDefault();
    // Both must be 0 or more; each refused value is logged and nothing changes.
    bool SetRange(float abovePosition, float belowPosition);

    float m_rangeAbove = 0.0f;
    float m_rangeBelow = 0.0f;
    const DatabaseGenMetrics *m_genMetrics = nullptr;
    bool m_userSet = false;
};

} // namespace Ostra
