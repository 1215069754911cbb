#pragma once

#include "wendralruntime/channel/bubbletocornerfunnel.h"

#include <cmath>
#include <type_traits>

namespace Ostra {

// How the corner funnel reads a caller's corner record: a 2D position first, then a kind (3 on the
// channel's left, 4 on its right). Specialise it for records that name their fields otherwise.
template <typename Record> struct CornerRecordAccess {
    static Vec2f GetPosition(const Record &r) { return {r.m_position.x, r.m_position.y}; }
    static u32 GetKind(const Record &r) { return r.m_kind; }
};

// The point funnel of string pulling: from an apex it keeps the tightest direction towards a
// corner on each side and reports when a corner closes it. Directions need not be normalised. A
// reversed funnel walks its list towards lower indices, so left and right exchange roles.
class CornerFunnel {
public:
    enum Side : u32 { Side_Left = 1, Side_Right = 2, Side_Neither = 3 };

    void Initialize(u32 apexIdx, u32 apexSide, bool reversed);
    FunnelStatus Update(const Vec2f &direction, u32 cornerIdx, u32 side);
    bool IsBeyondLeftBound(const Vec2f &direction) const;
    bool IsBeyondRightBound(const Vec2f &direction) const;

    // The same over a caller's list of corner records (anything indexable by u32).
    template <typename List> void InitializeAtCorner(const List &corners, u32 index, bool reversed) {
        const auto &corner = corners[index];
        using Access = CornerRecordAccess<std::remove_cvref_t<decltype(corner)>>;
        u32 kind = Access::GetKind(corner);
        if (reversed && (kind == 3 || kind == 4)) kind = 7 - kind;
        Initialize(index, SideOfKind(kind), reversed);
        m_apexPos = Access::GetPosition(corner);
    }
    template <typename List> FunnelStatus UpdateWithCorner(const List &corners, u32 index) {
        const auto &corner = corners[index];
        using Access = CornerRecordAccess<std::remove_cvref_t<decltype(corner)>>;
        const Vec2f p = Access::GetPosition(corner);
        return Update({p.x - m_apexPos.x, p.y - m_apexPos.y}, index, SideOfKind(Access::GetKind(corner)));
    }

    static u32 SideOfKind(u32 kind) { return kind == 3 ? Side_Left : kind == 4 ? Side_Right : Side_Neither; }

    Vec2f m_leftDirection;
    Vec2f m_rightDirection;
    u32 m_apexIdx = 0;
    u32 m_leftCornerIdx = 0;
    u32 m_rightCornerIdx = 0;
    u32 m_apexSide = Side_Neither;
    u32 m_isReversed = 0;
    FunnelStatus m_status = FunnelOpen;
    bool m_isLeftValid = false;
    bool m_isRightValid = false;
    Vec2f m_apexPos;

private:
    FunnelStatus Close(FunnelStatus proposed);
};

// Inline: the spline computer feeds every corner of a stretch to two of these.
namespace cornerfunnel_detail {

inline float SquaredLength(const Vec2f &v) {
    return v.x * v.x + v.y * v.y;
}

// Turning past the bound on the given side, unless almost opposite to it.
inline bool IsBeyond(const Vec2f &bound, const Vec2f &d, float sign) {
    if (!(sign * Bubble::Cross(bound, d) > 0.0f)) return false;
    // The bound below is never positive: a positive product passes without the roots.
    const float dot = Bubble::Dot(bound, d);
    return dot > 0.0f || dot > -0.999f * std::sqrt(SquaredLength(bound)) * std::sqrt(SquaredLength(d));
}

} // namespace cornerfunnel_detail

inline bool CornerFunnel::IsBeyondLeftBound(const Vec2f &d) const {
    return cornerfunnel_detail::IsBeyond(m_leftDirection, d, 1.0f);
}

inline bool CornerFunnel::IsBeyondRightBound(const Vec2f &d) const {
    return cornerfunnel_detail::IsBeyond(m_rightDirection, d, -1.0f);
}

inline FunnelStatus CornerFunnel::Close(FunnelStatus proposed) {
    m_status = proposed;
    const float l2 = cornerfunnel_detail::SquaredLength(m_leftDirection),
                r2 = cornerfunnel_detail::SquaredLength(m_rightDirection);
    const float dot = Bubble::Dot(m_leftDirection, m_rightDirection);
    const float cross = Bubble::Cross(m_leftDirection, m_rightDirection);
    // Bounds along one line: the string goes on around the nearer corner.
    if (dot * dot > 0.9f * l2 * r2 && cross * cross < 0.01f * l2 * r2)
        m_status = r2 > l2 ? FunnelClosedOnLeftEdge : FunnelClosedOnRightEdge;
    return m_status;
}

inline FunnelStatus CornerFunnel::Update(const Vec2f &d, u32 cornerIdx, u32 side) {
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
