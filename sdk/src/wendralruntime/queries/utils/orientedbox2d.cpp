/*
 * Places a turned rectangle around a segment, tests points against it and bounds it with an
 * axis-aligned box. The three functions share one frame: an origin corner, a unit direction for
 * the length, and the left of that direction for the width.
 */
#include "wendralruntime/queries/utils/orientedbox2d.h"

#include <cfloat>
#include <cmath>

namespace Ostra {

// The point's offset from the origin corner is split into a part along the direction and a part to
// its left; points on the border count as inside. With direction (0, 0) both parts are 0 and the
// test succeeds, so IsInUse has to tell that case apart.
bool OrientedBox2d::IsInside2d(float x, float y) const {
    const float dx = x - m_originX, dy = y - m_originY;
    const float along = dx * m_directionX + dy * m_directionY;
    const float left = m_directionX * dy - m_directionY * dx;
    return along >= 0.0f && along <= m_length && left >= 0.0f && left <= m_width;
}

void OrientedBox2d::InitAroundSegment(const Vec3f &start, const Vec3f &dest, float extent) {
    const float dx = dest.x - start.x, dy = dest.y - start.y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    // Without a length there is no direction to normalise, and dividing would give NaN; the x
    // direction makes the result a square of side 2 * extent.
    if (distance == 0.0f) {
        m_directionX = 1.0f;
        m_directionY = 0.0f;
    } else {
        m_directionX = dx / distance;
        m_directionY = dy / distance;
    }
    m_width = 2.0f * extent;
    m_length = 2.0f * extent + distance;
    // The start moved back by the extent and by the extent to the right.
    m_originX = start.x - extent * m_directionX + extent * m_directionY;
    m_originY = start.y - extent * m_directionY - extent * m_directionX;
    m_altitudeMin = -FLT_MAX;
    m_height = FLT_MAX;
}

Box3f OrientedBox2d::ComputeAABB() const {
    // The two edge vectors from the origin corner. The left one is the direction turned a quarter
    // counter-clockwise, matching the left that IsInside2d measures.
    const float alongX = m_directionX * m_length, alongY = m_directionY * m_length;
    const float leftX = -m_directionY * m_width, leftY = m_directionX * m_width;
    const float xs[4] = {m_originX, m_originX + alongX, m_originX + alongX + leftX, m_originX + leftX};
    const float ys[4] = {m_originY, m_originY + alongY, m_originY + alongY + leftY, m_originY + leftY};
    Box3f box;
    for (int i = 0; i < 4; ++i) {
        box.m_min.x = std::fmin(box.m_min.x, xs[i]);
        box.m_min.y = std::fmin(box.m_min.y, ys[i]);
        box.m_max.x = std::fmax(box.m_max.x, xs[i]);
        box.m_max.y = std::fmax(box.m_max.y, ys[i]);
    }
    box.m_min.z = m_altitudeMin;
    box.m_max.z = m_altitudeMin + m_height;
    return box;
}

} // namespace Ostra
