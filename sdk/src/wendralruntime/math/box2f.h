#pragma once

#include "wendralruntime/math/box3f.h"

namespace Ostra {

// An axis-aligned 2D box; closed: boxes that touch intersect.
struct Box2f {
    float m_minX = FLT_MAX, m_minY = FLT_MAX, m_maxX = -FLT_MAX, m_maxY = -FLT_MAX;

    bool Intersects(const Box2f &other) const {
        return m_minX <= other.m_maxX && other.m_minX <= m_maxX && m_minY <= other.m_maxY &&
               other.m_minY <= m_maxY;
    }
    // Against the x, y extent of a 3D box.
    bool IntersectsXY(const Box3f &box) const {
        return m_minX <= box.m_max.x && box.m_min.x <= m_maxX && m_minY <= box.m_max.y &&
               box.m_min.y <= m_maxY;
    }
};

} // namespace Ostra
