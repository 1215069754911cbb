#pragma once

#include "wendralruntime/queries/utils/spatializedpoint.h"

namespace Ostra {

// A moving element as the others see it: its point on the navigation mesh, velocity and radius.
struct SpatializedCylinder {
    Ptr<SpatializedPoint> m_spatializedPoint;
    Vec3f m_velocity{0.0f, 0.0f, 0.0f};
    float m_radius = 0.0f;

    // A new point set up from the config; the radius is the config's.
    void InitFromConfig(const SpatializedPointConfig &config) {
        Clear();
        m_spatializedPoint.Adopt(new SpatializedPoint());
        m_spatializedPoint->InitFromConfig(config);
        m_radius = config.m_radius;
    }
    // The point emptied and released.
    void Clear() {
        if (m_spatializedPoint) m_spatializedPoint->Clear();
        m_spatializedPoint.Reset();
    }
};

} // namespace Ostra
