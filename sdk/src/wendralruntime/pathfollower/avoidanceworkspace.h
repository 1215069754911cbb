#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/math/vec2f.h"

namespace Ostra {

class DisplayListScope;

// What a bot's avoidance looks at in one frame: the bot and the colliders around it.
struct AvoidanceWorkspace {
    struct Collider {
        Vec2f m_position;
        Vec2f m_velocity;
        float m_radius = 0.0f;
    };

    Vec2f m_position;
    Vec2f m_velocity;
    float m_radius = 0.0f;
    float m_altitude = 0.0f;
    Array<Collider> m_colliders;

    // The bot's circle and velocity, then each collider's, at the bot's altitude.
    void Display(DisplayListScope &scope) const;
};

} // namespace Ostra
