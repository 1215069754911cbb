#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/base/types.h"
#include "wendralruntime/pathfollower/splinecomputationconfig.h"

namespace Ostra {

// The path finder settings a bot hands to its path requests.
struct BotPathFinderConfig {
    float m_fromOutsideNavMeshDistance = 1.5f;
    float m_toOutsideNavMeshDistance = 1.5f;
    float m_propagationBoxExtent = 200.0f;
    u32 m_abstractGraphTraversalMode = 1; // 0: the abstract graphs are not traversed

    bool operator==(const BotPathFinderConfig &) const = default;
};

struct PathFollowerConfig {
    float m_arrivalDistance = 0.2f;
    float m_validityBackwardDistance = 30.0f;
    float m_validityForwardDistance = 50.0f;
    float m_eventLookAheadDistance = 3.0f;

    bool operator==(const PathFollowerConfig &) const = default;
};

// The channel computation's settings, in their stored order.
struct ChannelComputerConfig {
    enum Value : u32 {
        ChannelRadius = 0,
        TurnSamplingAngle = 1, // degrees
        BorderSlopeAngle = 2,  // degrees
        WideningTolerance = 3,
        WideningMaxStep = 4,
        MinGateWidth = 5,
    };
    // Every holder of these settings (a bot's configuration, the path finders) starts from these.
    static constexpr float Defaults[6] = {4.0f, 30.0f, 30.0f, 0.5f, 10.0f, 0.01f};
    float m_values[6] = {Defaults[0], Defaults[1], Defaults[2], Defaults[3], Defaults[4], Defaults[5]};

    float channelRadius() const { return m_values[ChannelRadius]; }
    float turnSamplingAngle() const { return m_values[TurnSamplingAngle]; }
    float borderSlopeAngle() const { return m_values[BorderSlopeAngle]; }
    float wideningTolerance() const { return m_values[WideningTolerance]; }
    float wideningMaxStep() const { return m_values[WideningMaxStep]; }
    float minGateWidth() const { return m_values[MinGateWidth]; }
    // What the path finder accepts; the slope angle is not checked. NaNs fail every test.
    static bool IsValid(const float (&values)[6]) {
        return values[ChannelRadius] > 0.0f && values[TurnSamplingAngle] > 0.0f &&
               values[WideningTolerance] > 0.0f && values[WideningTolerance] < values[WideningMaxStep] &&
               values[MinGateWidth] >= 0.0f;
    }

    bool operator==(const ChannelComputerConfig &) const = default;
};

// The shortcut trajectory's settings; the parameters A to E tune the target-on-path search.
struct ShortcutTrajectoryConfig {
    bool m_useProgressDistanceCheck = false;
    float m_shortcutParameterA = 0.7f;
    float m_shortcutParameterB = 0.5f;
    float m_progressDistance = 0.05f; // the bot counts as on its progress point closer than this (2D)
    float m_shortcutParameterC = 1.0f;
    float m_avoidanceLookAheadDistance = 10.0f;
    float m_shortcutParameterD = 1.0f;
    float m_shortcutParameterE = 10.0f;

    bool operator==(const ShortcutTrajectoryConfig &) const = default;
};

static_assert(sizeof(ShortcutTrajectoryConfig) == 32);

struct ColliderCollectorConfig {
    float m_collectionRadius = 15.0f;
    float m_collectionHalfHeight = 5.0f;
    u32 m_collectionFramePeriod = 30; // 0: no periodic collection

    bool operator==(const ColliderCollectorConfig &) const = default;
};

// Completed by the avoidance's owner.
struct AvoidanceConfig {
    bool m_enableSlowing = false;
    bool m_enableStop = true;
    float m_stopTimeThreshold = 0.25f;
    float m_auxiliaryTime = 0.2f;
    bool m_enableForcePassage = true;
    float m_waitBeforeForcePassage = 1.0f;
    float m_forcePassageDuration = 0.5f;
    float m_minimalTimeToCollision = 3.0f;
    float m_safetyMargin = 0.1f;
    float m_samplingAngle = 90.0f;
    u32 m_sampleCount = 20;
    float m_avoidanceInfluence = 0.8f;
    float m_desiredVelocityInfluence = 0.15f;
    float m_previousVelocityInfluence = 0.05f;
    bool m_limitTurnRate = true;
    bool m_limitSpeedChange = false;
    float m_maxTurnRate = 360.0f;
    float m_maxSpeedChange = 8.0f;
    bool m_enableContactHandling = false;
    bool m_enableContactTimeBlend = false;
    float m_contactBlendRampTime = 1.0f;
    float m_contactBlendMaxWeight = 0.9f;

    bool operator==(const AvoidanceConfig &) const = default;
};

// A bot's settings; the bot keeps its own copy (a copy starts with its own count).
class BotConfig : public RefCountImpl {
public:
    float m_radius = 0.0f;    // 0 or less: the database's entity radius
    float m_height = 0.0f;    // 0 or less: the database's entity height
    u32 m_trajectoryMode = 0; // 0 shortcut, 1 channel
    float m_maxDesiredLinearSpeed = 5.0f;
    u32 m_endSwitch = 0;
    float m_progressRecomputationDistance = 0.01f;
    BotPathFinderConfig m_pathFinderConfig;
    ChannelComputerConfig m_channelComputerConfig;
    PathFollowerConfig m_pathFollowerConfig;
    ShortcutTrajectoryConfig m_shortcutTrajectoryConfig;
    TrajectoryConfig m_trajectoryConfig;
    bool m_enableAvoidance = false;
    ColliderCollectorConfig m_colliderCollectorConfig;
    AvoidanceConfig m_avoidanceConfig;
    // Whether the shortcut trajectory's custom test (ShortcutTrajectory::m_customShortcutTest) may
    // call for a target update; not sent to the viewer.
    bool m_enableCustomShortcutTest = false;
};

} // namespace Ostra
