#include "wendralruntime/channel/corridorshape.h"

#include <cmath>

namespace Ostra {

namespace {

float PerpDot(float ax, float ay, float bx, float by) {
    return ax * by - ay * bx;
}

// The running minimum and maximum of the projections, in the separating-axis test's own order.
void Widen(u32 k, float o, float &lo, float &hi) {
    lo = k == 0 || o < lo ? o : lo;
    hi = k == 0 || o > hi ? o : hi;
}

} // namespace

void CorridorShape::Set(const Vec3f *corners, u32 count) {
    m_count = count < MaxCorners ? count : MaxCorners;
    for (u32 i = 0; i < m_count; ++i)
        m_corners[i] = {corners[i].x, corners[i].y};
    float area = 0.0f;
    for (u32 i = 0; i < MaxCorners; ++i) {
        m_fromX[i] = m_fromY[i] = m_dx[i] = m_dy[i] = m_min[i] = m_max[i] = 0.0f;
        if (i >= m_count) continue;
        const Vec2f &p = m_corners[i], &q = m_corners[(i + 1) % m_count];
        area += PerpDot(p.x, p.y, q.x, q.y);
        m_fromX[i] = p.x;
        m_fromY[i] = p.y;
        m_dx[i] = q.x - p.x;
        m_dy[i] = q.y - p.y;
        for (u32 k = 0; k < m_count; ++k) {
            const Vec2f &c = m_corners[k];
            Widen(k, m_dx[i] * (c.y - p.y) - m_dy[i] * (c.x - p.x), m_min[i], m_max[i]);
        }
    }
    m_inward = area == 0.0f ? 0.0f : area > 0.0f ? 1.0f : -1.0f;
}

bool CorridorShape::Overlaps(const Vec3f &a, const Vec3f &b) const {
    // Each axis decides alone, so their order changes nothing: the shape's own sides, whose corner
    // projections are known, go first.
    float pa[MaxCorners], pb[MaxCorners];
    ProjectOnSides(a, b, pa, pb);
    return !SeparatedBySide(pa, pb) && !SeparatedBySegment(a, b);
}

bool CorridorShape::Clip(Vec3f &a, Vec3f &b) const {
    float pa[MaxCorners], pb[MaxCorners];
    ProjectOnSides(a, b, pa, pb);
    const Vec3f from = a, to = b;
    return ClipProjected(from, to, pa, pb, a, b);
}

} // namespace Ostra
