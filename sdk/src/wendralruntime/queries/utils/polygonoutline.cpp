/*
 * Grows an outline radially: each point slides along its own line from the centre, so edges are
 * not offset evenly.
 */
#include "wendralruntime/queries/utils/polygonoutline.h"

#include <cmath>

namespace Ostra {

bool PolygonOutline::ComputeInflated(const PolygonOutline *source, float distance, PolygonOutline &out) {
    // Written as a negated comparison so that NaN is rejected along with zero and negative
    // distances.
    if (!source || source->m_points.IsEmpty() || !(distance > 0.0f) || !std::isfinite(distance)) return true;
    const uptr n = source->m_points.GetSize();
    Vec2f centre = source->m_centre;
    if (!source->m_hasCentre) {
        centre = Vec2f{};
        for (const Vec2f &p : source->m_points) {
            centre.x += p.x;
            centre.y += p.y;
        }
        centre.x /= float(n);
        centre.y /= float(n);
    }
    out.m_points.Resize(n);
    for (uptr i = 0; i < n; ++i) {
        const Vec2f &p = source->m_points[i];
        Vec2f direction;
        const float length = Vec2f{p.x - centre.x, p.y - centre.y}.GetNormalized(direction);
        // With centre (0, 0) and distance 5, point (3, 4) moves to (6, 8).
        out.m_points[i] =
            length > 0.0f ? Vec2f{p.x + direction.x * distance, p.y + direction.y * distance} : p;
    }
    return true;
}

} // namespace Ostra
