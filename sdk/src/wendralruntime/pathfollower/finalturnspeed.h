// The speed at which a bot whose avoidance limits its turn rate can still turn onto the end of its
// path: at full speed its turning circle can hold the end point, and the bot circles it for ever.
#pragma once

#include "wendralruntime/world/botconfig.h"

namespace Ostra {

// A turning radius of at most half the distance reaches the point from any heading.
inline float FinalTurnSpeed(const AvoidanceConfig &config, float distance, float speed) {
    if (!config.m_limitTurnRate || !(config.m_maxTurnRate > 0.0f)) return speed;
    const float turnable = config.m_maxTurnRate * 0.017453292f * distance * 0.5f;
    return speed < turnable ? speed : turnable;
}

} // namespace Ostra
