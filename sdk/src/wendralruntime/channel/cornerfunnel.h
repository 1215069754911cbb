#pragma once

#include "wendralruntime/channel/bubbletocornerfunnel.h"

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

} // namespace Ostra
