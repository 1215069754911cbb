/*
 * Tests each corner against both limits by cross product sign before it becomes a limit itself;
 * Initialize must set the origin first.
 */
#include "wendralruntime/channel/visibilityfunnel.h"

namespace Ostra {

void VisibilityFunnel::Initialize(const Vec2f &origin) {
    m_origin = origin;
    m_hasLimit[0] = m_hasLimit[1] = false;
}

u32 VisibilityFunnel::AddDirection(const Vec2f &corner, u32 side) {
    const Vec2f d{corner.x - m_origin.x, corner.y - m_origin.y};
    auto cross = [](const Vec2f &a, const Vec2f &b) { return a.x * b.y - a.y * b.x; };
    // Beyond the counter-clockwise limit, or before the clockwise one: behind a corner.
    if (m_hasLimit[Side_CounterClockwise] && cross(m_limits[Side_CounterClockwise], d) > 0.0f)
        return Result_ClosedCounterClockwise;
    // A direction exactly on a limit gives 0 and stays visible.
    if (m_hasLimit[Side_Clockwise] && cross(m_limits[Side_Clockwise], d) < 0.0f)
        return Result_ClosedClockwise;
    const u32 s = side == Side_Clockwise ? Side_Clockwise : Side_CounterClockwise;
    // A corner on the origin has no direction; stored as a limit, it would make every later cross
    // product 0 and never close that side.
    if (d.x != 0.0f || d.y != 0.0f) {
        m_limits[s] = d;
        m_hasLimit[s] = true;
    }
    return Result_Visible;
}

} // namespace Ostra
