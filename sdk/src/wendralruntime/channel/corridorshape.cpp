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

Vec3f LerpSegment(const Vec3f &a, const Vec3f &b, float u) {
    return {a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u, a.z + (b.z - a.z) * u};
}

} // namespace

void CorridorShape::Set(const Vec3f *corners, u32 count) {
    m_count = count < MaxCorners ? count : MaxCorners;
    for (u32 i = 0; i < m_count; ++i)
        m_corners[i] = {corners[i].x, corners[i].y};
    float area = 0.0f;
    for (u32 i = 0; i < m_count; ++i) {
        const Vec2f &p = m_corners[i], &q = m_corners[(i + 1) % m_count];
        area += PerpDot(p.x, p.y, q.x, q.y);
        Side &side = m_sides[i];
        side.m_from = p;
        side.m_dx = q.x - p.x;
        side.m_dy = q.y - p.y;
        side.m_axis = !(p.x == q.x && p.y == q.y);
        for (u32 k = 0; k < m_count; ++k) {
            const Vec2f &c = m_corners[k];
            Widen(k, side.m_dx * (c.y - p.y) - side.m_dy * (c.x - p.x), side.m_min, side.m_max);
        }
    }
    m_inward = area == 0.0f ? 0.0f : area > 0.0f ? 1.0f : -1.0f;
}

bool CorridorShape::Overlaps(const Vec3f &a, const Vec3f &b) const {
    // Each axis decides alone, so their order changes nothing but the time: the shape's own sides,
    // whose corner projections are known, go first.
    for (u32 i = 0; i < m_count; ++i) {
        const Side &s = m_sides[i];
        if (!s.m_axis) continue;
        float minP = 0, maxP = 0;
        Widen(0, s.m_dx * (a.y - s.m_from.y) - s.m_dy * (a.x - s.m_from.x), minP, maxP);
        Widen(1, s.m_dx * (b.y - s.m_from.y) - s.m_dy * (b.x - s.m_from.x), minP, maxP);
        if (maxP < s.m_min || s.m_max < minP) return false;
    }
    if (!(a.x == b.x && a.y == b.y)) {
        const float ex = b.x - a.x, ey = b.y - a.y;
        float minP = 0, maxP = 0, minQ = 0, maxQ = 0;
        Widen(0, ex * (a.y - a.y) - ey * (a.x - a.x), minP, maxP);
        Widen(1, ex * (b.y - a.y) - ey * (b.x - a.x), minP, maxP);
        for (u32 k = 0; k < m_count; ++k)
            Widen(k, ex * (m_corners[k].y - a.y) - ey * (m_corners[k].x - a.x), minQ, maxQ);
        if (maxP < minQ || maxQ < minP) return false;
    }
    return true;
}

bool CorridorShape::Clip(Vec3f &a, Vec3f &b) const {
    if (m_inward == 0.0f) return false;
    float enter = 0.0f, leave = 1.0f;
    for (u32 i = 0; i < m_count; ++i) {
        const Side &s = m_sides[i];
        const float fa = m_inward * PerpDot(s.m_dx, s.m_dy, a.x - s.m_from.x, a.y - s.m_from.y);
        const float fb = m_inward * PerpDot(s.m_dx, s.m_dy, b.x - s.m_from.x, b.y - s.m_from.y);
        if (fa < 0.0f && fb < 0.0f) return false;
        if (fa < 0.0f) enter = std::fmax(enter, fa / (fa - fb));
        if (fb < 0.0f) leave = std::fmin(leave, fa / (fa - fb));
    }
    if (enter > leave) return false;
    const Vec3f from = a;
    a = LerpSegment(from, b, enter);
    b = LerpSegment(from, b, leave);
    return true;
}

} // namespace Ostra
