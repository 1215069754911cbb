#pragma once

#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/querysystem/querydynamicoutput.h"

#include <cfloat>

namespace Ostra {

// What the avoidance keeps per bot between frames; the computer is shared by the bots of a profile.
struct BotAvoidanceState {
    Vec3f m_lastCollectPosition{FLT_MAX, FLT_MAX, FLT_MAX};
    Ptr<QueryDynamicOutput> m_collectedPoints; // reused until the next collection
    float m_forcePassageTimer = 0.0f;          // >= 0 while waiting, < 0 while forcing
    float m_contactTime = 0.0f;
};

} // namespace Ostra
