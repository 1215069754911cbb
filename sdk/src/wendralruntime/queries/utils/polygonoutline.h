#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/math/vec2f.h"

namespace Ostra {

// A ground outline: 2D points, with a centre when its owner knows one.
struct PolygonOutline {
    Array<Vec2f> m_points;
    Vec2f m_centre;
    bool m_hasCentre = false;

    // Each point moved away from the centre (the stored one, else the mean) by the distance; a
    // point at the centre stays. Nothing is written without points or for a distance that is not a
    // finite value above 0; true in every case.
    static bool ComputeInflated(const PolygonOutline *source, float distance, PolygonOutline &out);
};

} // namespace Ostra
