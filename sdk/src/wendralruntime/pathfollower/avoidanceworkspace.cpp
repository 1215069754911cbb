#include "wendralruntime/pathfollower/avoidanceworkspace.h"

#include "wendralruntime/visualsystem/displaylistscope.h"

namespace Ostra {

namespace {

constexpr VisualColor LightGreen{144, 238, 144, 255};
constexpr VisualColor DarkRed{139, 0, 0, 255};

void Draw(DisplayListScope &scope, const Vec2f &position, const Vec2f &velocity, float radius, float altitude,
          const VisualColor &circleColor) {
    const Vec3f at{position.x, position.y, altitude};
    scope.PushCircle(at, radius, 36, VisualShapeColor{circleColor, circleColor});
    const Vec3f to{position.x + velocity.x, position.y + velocity.y, altitude};
    scope.PushArrow(at, to, 0.02f, VisualShapeColor{LightGreen, LightGreen}, 3.0f, 0.33f);
}

} // namespace

void AvoidanceWorkspace::Display(DisplayListScope &scope) const {
    Draw(scope, m_position, m_velocity, m_radius, m_altitude, LightGreen);
    for (const Collider &c : m_colliders)
        Draw(scope, c.m_position, c.m_velocity, c.m_radius, m_altitude, DarkRed);
}

} // namespace Ostra
