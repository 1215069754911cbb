#pragma once

#include "wendralruntime/math/vec2f.h"

#include <cmath>

namespace Ostra {

// A border collector's corridor (a convex quadrilateral or triangle) with what its segment tests
// need of it alone worked out once: the walk tests every half-edge it meets against it. Overlaps
// gives exactly what Intersections::SegmentVsQuad2d / SegmentVsTriangle2d give for the same corners.
class CorridorShape {
public:
    static constexpr u32 MaxCorners = 4;

    // Three or four corners, in order.
    void Set(const Vec3f *corners, u32 count);

    // Touching overlaps.
    bool Overlaps(const Vec3f &a, const Vec3f &b) const;
    // The part of a -> b inside the shape; false when none, or when the shape has no area.
    bool Clip(Vec3f &a, Vec3f &b) const;
    // Overlaps(a, b) && Clip(outA = a, outB = b), bit for bit: both tests project the ends on the
    // shape's sides with the same products, here worked out once. outA, outB are set only when true.
    bool OverlapsAndClip(const Vec3f &a, const Vec3f &b, Vec3f &outA, Vec3f &outB) const;

private:
    // The side projections of both ends: the same products Overlaps and Clip take.
    void ProjectOnSides(const Vec3f &a, const Vec3f &b, float (&pa)[MaxCorners],
                        float (&pb)[MaxCorners]) const {
        for (u32 i = 0; i < MaxCorners; ++i) {
            pa[i] = m_dx[i] * (a.y - m_fromY[i]) - m_dy[i] * (a.x - m_fromX[i]);
            pb[i] = m_dx[i] * (b.y - m_fromY[i]) - m_dy[i] * (b.x - m_fromX[i]);
        }
    }
    // Whether a side separates the ends from the corners. A side of no length (and the unused
    // fourth of a triangle) has every projection zero, which separates nothing: no test skips it.
    bool SeparatedBySide(const float (&pa)[MaxCorners], const float (&pb)[MaxCorners]) const {
        bool separated = false;
        for (u32 i = 0; i < MaxCorners; ++i) {
            const float minP = pb[i] < pa[i] ? pb[i] : pa[i], maxP = pb[i] > pa[i] ? pb[i] : pa[i];
            separated |= (maxP < m_min[i]) | (m_max[i] < minP);
        }
        return separated;
    }
    bool SeparatedBySegment(const Vec3f &a, const Vec3f &b) const;
    bool ClipProjected(const Vec3f &a, const Vec3f &b, const float (&pa)[MaxCorners],
                       const float (&pb)[MaxCorners], Vec3f &outA, Vec3f &outB) const;

    Vec2f m_corners[MaxCorners];
    // Side i runs from corner i to the next, as structures of arrays so the four go together.
    float m_fromX[MaxCorners] = {}, m_fromY[MaxCorners] = {};
    float m_dx[MaxCorners] = {}, m_dy[MaxCorners] = {};
    float m_min[MaxCorners] = {}, m_max[MaxCorners] = {}; // the corners projected on its normal
    u32 m_count = 0;
    float m_inward = 0.0f; // 0 for no area
};

// The segment's own axis: its ends against the corners.
inline bool CorridorShape::SeparatedBySegment(const Vec3f &a, const Vec3f &b) const {
    if (a.x == b.x && a.y == b.y) return false;
    const float ex = b.x - a.x, ey = b.y - a.y;
    const float p0 = ex * (a.y - a.y) - ey * (a.x - a.x), p1 = ex * (b.y - a.y) - ey * (b.x - a.x);
    const float minP = p1 < p0 ? p1 : p0, maxP = p1 > p0 ? p1 : p0;
    float minQ = 0, maxQ = 0;
    for (u32 k = 0; k < m_count; ++k) {
        const float o = ex * (m_corners[k].y - a.y) - ey * (m_corners[k].x - a.x);
        minQ = k == 0 || o < minQ ? o : minQ;
        maxQ = k == 0 || o > maxQ ? o : maxQ;
    }
    return maxP < minQ || maxQ < minP;
}

inline bool CorridorShape::ClipProjected(const Vec3f &a, const Vec3f &b, const float (&pa)[MaxCorners],
                                         const float (&pb)[MaxCorners], Vec3f &outA, Vec3f &outB) const {
    if (m_inward == 0.0f) return false;
    float enter = 0.0f, leave = 1.0f;
    for (u32 i = 0; i < m_count; ++i) {
        const float fa = m_inward * pa[i], fb = m_inward * pb[i];
        if (fa < 0.0f && fb < 0.0f) return false;
        if (fa < 0.0f) enter = std::fmax(enter, fa / (fa - fb));
        if (fb < 0.0f) leave = std::fmin(leave, fa / (fa - fb));
    }
    if (enter > leave) return false;
    outA = {a.x + (b.x - a.x) * enter, a.y + (b.y - a.y) * enter, a.z + (b.z - a.z) * enter};
    outB = {a.x + (b.x - a.x) * leave, a.y + (b.y - a.y) * leave, a.z + (b.z - a.z) * leave};
    return true;
}

inline bool CorridorShape::OverlapsAndClip(const Vec3f &a, const Vec3f &b, Vec3f &outA, Vec3f &outB) const {
    // Clip refuses a shape of no area whatever the segment.
    if (m_inward == 0.0f) return false;
    float pa[MaxCorners], pb[MaxCorners];
    ProjectOnSides(a, b, pa, pb);
    if (SeparatedBySide(pa, pb) || SeparatedBySegment(a, b)) return false;
    return ClipProjected(a, b, pa, pb, outA, outB);
}

} // namespace Ostra
