#pragma once

#include "wendralruntime/queries/utils/spatializedpoint.h"

namespace Ostra {

// An upright cylinder standing on the navigation mesh, as the avoidance collects bots and
// obstacles: its spatialized point (position and height), its velocity and its radius.
struct SpatializedCylinder {
    Ptr<SpatializedPoint> m_spatializedPoint;
    Vec3f m_velocity{0.0f, 0.0f, 0.0f};
    float m_radius = 0.0f;

    // A new point set up from the config; the radius is the config's.
    void InitFromConfig(const SpatializedPointConfig &config) {
        Release();
        m_spatializedPoint.Adopt(new SpatializedPoint());
        m_spatializedPoint->InitFromConfig(config);
        m_radius = config.m_radius;
    }
    // Off every floor's list, and the point let go.
    void Release() {
        if (m_spatializedPoint) m_spatializedPoint->Clear();
        m_spatializedPoint.Reset();
    }
};

} // namespace Ostra
