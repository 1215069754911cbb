#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/math/vec2f.h"

#include <cfloat>

namespace Ostra {

// The corridor shapes a path's channel is checked against. Each tells whether a navmesh edge,
// given in 64-bit integer coordinates, crosses it: touching counts, the test is in metres on x, y.
struct ChannelQuadShape {
    Vec3f m_points[4];
    float m_integerPrecision = 0.0f;

    bool IsCrossedBy(const CoordPos64 &a, const CoordPos64 &b) const;
};

struct ChannelTriangleShape {
    Vec3f m_points[3];
    float m_integerPrecision = 0.0f;

    bool IsCrossedBy(const CoordPos64 &a, const CoordPos64 &b) const;
};

// A polygon closed by repeating its first point, with its bounding box.
struct ChannelPolygonShape {
    explicit ChannelPolygonShape(float integerPrecision) : m_integerPrecision(integerPrecision) {}
    // Adds the points, then the first again when the last differs from it.
    void SetPoints(const Array<Vec2f> &points);

    Array<Vec2f> m_points;
    Vec2f m_boxMin{FLT_MAX, FLT_MAX};
    Vec2f m_boxMax{-FLT_MAX, -FLT_MAX};
    float m_integerPrecision = 0.0f;

    bool IsCrossedBy(const CoordPos64 &a, const CoordPos64 &b) const;
};

} // namespace Ostra
