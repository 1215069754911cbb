#pragma once

#include "wendralruntime/channel/bubble.h"

namespace Ostra {

class Channel;

// One turn of a turn list: the circle the path goes round, where the path reaches and leaves it,
// and the middle of the turn, which stays put while the circle is enlarged. Indices are all bits
// set while unset.
struct SplineTurn {
    static constexpr u32 NoIndex = 0xFFFFFFFFu;

    const Channel *m_channel = nullptr;
    Bubble m_bubble;
    BubbleType m_turnType = UndefinedBubbleType; // place in the list: start, end or intermediary
    u32 m_radiusIdx = NoIndex;                   // the profile radius it holds
    bool m_isArc = false;
    Vec2f m_midDirection;
    Vec3f m_midPoint;
    Vec3f m_entryPos;
    u32 m_entrySectionIdx = NoIndex;
    Vec2f m_entryDirection;
    Vec3f m_exitPos;
    u32 m_exitSectionIdx = NoIndex;
    Vec2f m_exitDirection;

    SplineTurn() = default;
    SplineTurn(const Bubble &bubble, BubbleType turnType) : m_bubble(bubble), m_turnType(turnType) {}

    // Entry and exit as the two ends of an arc; the mid point half way along it.
    void SetAsArc(const Vec3f &entry, u32 entrySection, const Vec3f &exit, u32 exitSection,
                  const Vec2f &entryDirection, const Vec2f &exitDirection);
    // One point for entry and exit; the mid direction points from the centre to it.
    void SetAsPoint(const Vec3f &position, u32 section, const Vec2f &entryDirection,
                    const Vec2f &exitDirection);
};

} // namespace Ostra
