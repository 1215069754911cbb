/*
 * Sets a turn's entry, exit and middle around the circle it already holds. Both setters read
 * m_bubble, so it must be in place before either is called.
 */
#include "wendralruntime/pathfollower/splineturn.h"

namespace Ostra {

void SplineTurn::SetAsArc(const Vec3f &entry, u32 entrySection, const Vec3f &exit, u32 exitSection,
                          const Vec2f &entryDirection, const Vec2f &exitDirection) {
    m_isArc = true;
    m_entryPos = entry;
    m_entrySectionIdx = entrySection;
    m_exitPos = exit;
    m_exitSectionIdx = exitSection;
    m_entryDirection = entryDirection;
    m_exitDirection = exitDirection;
    // The middle follows from the circle and the two directions alone; the entry and exit
    // positions are not used for it.
    Bubble::ComputeTurnMidPoint(m_bubble, entryDirection, exitDirection, m_midDirection, m_midPoint);
}

void SplineTurn::SetAsPoint(const Vec3f &position, u32 section, const Vec2f &entryDirection,
                            const Vec2f &exitDirection) {
    m_isArc = false;
    m_entryPos = m_exitPos = position;
    m_entrySectionIdx = m_exitSectionIdx = section;
    m_entryDirection = entryDirection;
    m_exitDirection = exitDirection;
    m_midDirection = {};
    Vec2f{position.x - m_bubble.m_center.x, position.y - m_bubble.m_center.y}.GetNormalized(m_midDirection);
    // Puts the middle on the circle even if the position is not: centre (0, 0), radius 2 and
    // position (3, 0) give (2, 0). The height is the centre's.
    m_midPoint = {m_bubble.m_center.x + m_bubble.m_radius * m_midDirection.x,
                  m_bubble.m_center.y + m_bubble.m_radius * m_midDirection.y, m_bubble.m_center.z};
}

} // namespace Ostra
