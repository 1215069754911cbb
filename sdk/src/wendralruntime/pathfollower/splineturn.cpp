#include "wendralruntime/pathfollower/splineturn.h"

#include <cmath>

namespace Ostra {

void SplineTurn::SetArcToArc(const Vec3f &start, u32 startIdx, const Vec3f &end, u32 endIdx) {
    m_kind = SplineTurn_ArcToArc;
    m_startPos = start;
    m_startIdx = startIdx;
    m_endPos = end;
    m_endIdx = endIdx;
    Vec2f{end.x - start.x, end.y - start.y}.GetNormalized(m_tangentDirection);
    Vec2f{start.x - m_bubble.m_center.x, start.y - m_bubble.m_center.y}.GetNormalized(m_direction);
    ComputeTangent();
}

void SplineTurn::SetPointToArc(const Vec3f &position, u32 index) {
    m_kind = SplineTurn_PointToArc;
    m_startPos = position;
    m_startIdx = index;
    Vec2f{position.x - m_bubble.m_center.x, position.y - m_bubble.m_center.y}.GetNormalized(m_direction);
    ComputeTangent();
}

void SplineTurn::ComputeTangent() {
    m_tangentPoint = Vec3f{m_bubble.m_center.x + m_bubble.m_radius * m_direction.x,
                           m_bubble.m_center.y + m_bubble.m_radius * m_direction.y, m_bubble.m_center.z};
}

bool SplineTurn::IsDirectionWithin(float x) const {
    return Bubble::Dot(m_direction, m_tangentDirection) >= 0.0f &&
           std::fabs(Bubble::Cross(m_direction, m_tangentDirection)) < x;
}

} // namespace Ostra
