/*
 * Grows a 3D box to cover another and tests two boxes for overlap.
 */
#include "wendralruntime/math/box3f.h"

#include <algorithm>

namespace Ostra {

// An empty box changes nothing, as its FLT_MAX minimum and -FLT_MAX maximum lose each comparison.
void Box3f::ExpandByBox(const Box3f &other) {
    m_min.x = std::min(m_min.x, other.m_min.x);
    m_min.y = std::min(m_min.y, other.m_min.y);
    m_min.z = std::min(m_min.z, other.m_min.z);
    m_max.x = std::max(m_max.x, other.m_max.x);
    m_max.y = std::max(m_max.y, other.m_max.y);
    m_max.z = std::max(m_max.z, other.m_max.z);
}

bool Box3f::Overlaps(const Box3f &other) const {
    // Boxes that only touch count as overlapping.
    return m_min.x <= other.m_max.x && other.m_min.x <= m_max.x && m_min.y <= other.m_max.y &&
           other.m_min.y <= m_max.y && m_min.z <= other.m_max.z && other.m_min.z <= m_max.z;
}

} // namespace Ostra
