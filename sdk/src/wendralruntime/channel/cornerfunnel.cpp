#include "wendralruntime/channel/cornerfunnel.h"

#include <cmath>

namespace Ostra {

namespace {

float SquaredLength(const Vec2f &v) {
    return v.x * v.x + v.y * v.y;
}

// Turning past the bound on the given side, unless almost opposite to it.
bool IsBeyond(const Vec2f &bound, const Vec2f &d, float sign) {
    if (!(sign * Bubble::Cross(bound, d) > 0.0f)) return false;
    // The bound below is never positive: a positive product passes without the roots.
    const float dot = Bubble::Dot(bound, d);
    return dot > 0.0f || dot > -0.999f * std::sqrt(SquaredLength(bound)) * std::sqrt(SquaredLength(d));
}

} // namespace

void CornerFunnel::Initialize(u32 apexIdx, u32 apexSide, bool reversed) {
    m_apexIdx = m_leftCornerIdx = m_rightCornerIdx = apexIdx;
    m_leftDirection = m_rightDirection = Vec2f();
    m_apexSide = apexSide;
    m_isReversed = reversed ? 1u : 0u;
    m_status = FunnelOpen;
    m_isLeftValid = m_isRightValid = false;
}

bool CornerFunnel::IsBeyondLeftBound(const Vec2f &d) const {
    return IsBeyond(m_leftDirection, d, 1.0f);
}

bool CornerFunnel::IsBeyondRightBound(const Vec2f &d) const {
    return IsBeyond(m_rightDirection, d, -1.0f);
}

FunnelStatus CornerFunnel::Close(FunnelStatus proposed) {
    m_status = proposed;
    const float l2 = SquaredLength(m_leftDirection), r2 = SquaredLength(m_rightDirection);
    const float dot = Bubble::Dot(m_leftDirection, m_rightDirection);
    const float cross = Bubble::Cross(m_leftDirection, m_rightDirection);
    // Bounds along one line: the string goes on around the nearer corner.
    if (dot * dot > 0.9f * l2 * r2 && cross * cross < 0.01f * l2 * r2)
        m_status = r2 > l2 ? FunnelClosedOnLeftEdge : FunnelClosedOnRightEdge;
    return m_status;
}

FunnelStatus CornerFunnel::Update(const Vec2f &d, u32 cornerIdx, u32 side) {
    if (m_status == FunnelError || m_status == FunnelClosedOnRightEdge || m_status == FunnelClosedOnLeftEdge)
        return m_status;
    if (side == m_apexSide && (m_isReversed ? cornerIdx > m_apexIdx : cornerIdx < m_apexIdx)) {
        m_status = FunnelCornerIgnored;
        return m_status;
    }
    m_status = FunnelOpen;
    if (side == (m_isReversed ? Side_Right : Side_Left)) {
        if (m_isLeftValid && IsBeyondLeftBound(d)) return m_status;
        m_leftDirection = d;
        m_leftCornerIdx = cornerIdx;
        m_isLeftValid = true;
        m_status = FunnelNarrowed;
        if (m_isRightValid && IsBeyondRightBound(d)) return Close(FunnelClosedOnRightEdge);
        return m_status;
    }
    if (m_isRightValid && IsBeyondRightBound(d)) return m_status;
    m_rightDirection = d;
    m_rightCornerIdx = cornerIdx;
    m_isRightValid = true;
    m_status = FunnelNarrowed;
    if (m_isLeftValid && IsBeyondLeftBound(d)) return Close(FunnelClosedOnLeftEdge);
    return m_status;
}

} // namespace Ostra
