#pragma once

#include "wendralruntime/base/types.h"

#include <cfloat>
#include <climits>

namespace Ostra {

struct DatabaseGenMetrics;

// The generation parameters stored in navmesh and abstract-graph blobs (28 bytes); FLT_MAX and
// INT_MAX mean unset.
struct NavMeshGenParameters {
    float m_entityRadius = FLT_MAX;
    float m_entityHeight = FLT_MAX;
    float m_stepMax = FLT_MAX;
    float m_slopeMax = FLT_MAX;
    float m_altitudeTolerance = FLT_MAX;
    float m_integerPrecision = FLT_MAX;
    i32 m_cellSizeInPixel = INT_MAX;

    // Exact: data of different generations match only when every value is equal.
    bool operator==(const NavMeshGenParameters &other) const;
    bool operator!=(const NavMeshGenParameters &other) const { return !(*this == other); }
    // Whether a mesh of these parameters may join a database of these metrics: always while the
    // metrics are undefined; else radius, height, altitude tolerance, precision and cell size must
    // be equal. Each differing field is logged.
    bool IsCompatibleWith(const DatabaseGenMetrics &metrics) const;
    // Radius, height, altitude tolerance, precision and cell size; the step and slope stay out.
    void GetDatabaseGenMetrics(DatabaseGenMetrics &metrics) const;
};
static_assert(sizeof(NavMeshGenParameters) == 28);

} // namespace Ostra
