/*
 * Restarts a funnel at a given apex, leaving m_apexPos for InitializeAtCorner to set.
 */
#include "wendralruntime/channel/cornerfunnel.h"

namespace Ostra {

void CornerFunnel::Initialize(u32 apexIdx, u32 apexSide, bool reversed) {
    m_apexIdx = m_leftCornerIdx = m_rightCornerIdx = apexIdx;
    m_leftDirection = m_rightDirection = Vec2f();
    m_apexSide = apexSide;
    m_isReversed = reversed ? 1u : 0u;
    m_status = FunnelOpen;
    // Makes Update skip the zero directions as bounds.
    m_isLeftValid = m_isRightValid = false;
}

} // namespace Ostra
