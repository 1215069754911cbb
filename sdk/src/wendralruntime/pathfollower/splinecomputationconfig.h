#pragma once

#include "wendralruntime/blob/blobarray.h"
#include "wendralruntime/pathfollower/radiusprofile.h"

namespace Ostra {

// One point of the channel width to distance to border function; the slope is that of the segment
// ending here.
struct ChannelWidthPoint {
    float m_channelWidth = 0.0f;
    float m_distanceToBorder = 0.0f;
    float m_slope = 0.0f;
};

struct ChannelWidthPair {
    float m_channelWidth = 0.0f;
    float m_distanceToBorder = 0.0f;
};

struct RadiusProfileBlob {
    BlobArray<char> m_name; // with its NUL
    BlobArray<u32> m_radii; // bit patterns
};

// Type 289, version 0.
struct SplineComputationConfigBlob {
    static constexpr u32 TypeId = 289;
    static constexpr u32 Version = 0;

    BlobArray<RadiusProfileBlob> m_radiusProfiles;
    float m_splineDistance;
    float m_maxFirstAndLastTurnAngle;
    float m_distanceTolerance;
    float m_angleTolerance;
    BlobArray<ChannelWidthPair> m_channelWidthFunction;
};
static_assert(sizeof(SplineComputationConfigBlob) == 32);

// The settings of the circle-arc spline computation. The profile list's custom flag is cleared by
// SetDefaultRadiusProfiles and is neither compared nor stored.
struct SplineComputationConfig {
    RadiusProfileList m_radiusProfiles;
    float m_splineDistance = 50.0f;
    float m_maxFirstAndLastTurnAngle = 190.0f;
    float m_distanceTolerance = 0.01f;
    float m_angleTolerance = 1.0f;
    Array<ChannelWidthPoint> m_channelWidthFunction;

    SplineComputationConfig() { SetDefaults(); }
    void SetDefaultRadiusProfiles();
    void SetDefaults();
    // Sorted, strictly increasing widths, coordinates over 1mm, distances at most half the width;
    // false with the function unchanged otherwise.
    bool SetChannelWidthFunction(const ChannelWidthPair *pairs, u32 count);
    float GetDistanceToBorder(float channelWidth) const;
    // False for a blob whose arrays do not lie inside its size bytes, or for a refused function.
    bool InitFromBlob(const SplineComputationConfigBlob &blob, u32 size);
    bool operator==(const SplineComputationConfig &other) const;
    // Every array inside the size bytes, every name terminated.
    static bool IsBlobInside(const SplineComputationConfigBlob &blob, u32 size);
};

// Type 289 followed by seven words.
struct TrajectoryConfigBlob {
    SplineComputationConfigBlob m_spline;
    u32 m_words[7];
};

// The spline computation settings and those of the spline trajectory.
struct TrajectoryConfig : SplineComputationConfig {
    i32 m_startTangentMode = 0;
    float m_minSpeedForStartTangent = 0.1f;
    float m_recomputationRatio = 0.3f;
    float m_targetDistance = 5.0f;
    float m_maxDistanceToSpline = 0.3f;
    i32 m_useFixedFollowDistance = 0;
    float m_fixedFollowDistance = 0.6f;

    void SetDefaults();
    // The fifth word is the fixed follow distance, the sixth the maximum distance to the spline.
    bool InitFromBlob(const TrajectoryConfigBlob &blob, u32 size);
    bool operator==(const TrajectoryConfig &other) const;
};

} // namespace Ostra
