#pragma once

#include "wendralruntime/base/types.h"
#include "wendralruntime/math/vec2f.h"

namespace Ostra {

// Outcome of a bot's avoidance; the names are what the debug display prints.
enum AvoidanceResult : u32 {
    AvoidanceResult_NoAvoidance = 0,
    AvoidanceResult_SlowDown = 1,
    AvoidanceResult_Accelerate = 2,
    AvoidanceResult_Turn = 3,
    AvoidanceResult_Stop = 4,
    AvoidanceResult_SolutionNotFound = 5,
    AvoidanceResult_ForcePassage = 6,
    AvoidanceResult_WaitForcePassage = 7,
    AvoidanceResult_NoTrajectory = 8,
};

const char *GetAvoidanceResultName(u32 result);

// A disk moving in the plane: a collider, or the avoiding bot itself.
struct AvoidanceCollider {
    Vec2f m_position;
    Vec2f m_velocity;
    float m_radius = 0.0f;
    bool m_useForContact = false;
    bool m_isAvoidingBot = false; // a bot that avoids in turn: it takes half of the reaction
};

} // namespace Ostra
