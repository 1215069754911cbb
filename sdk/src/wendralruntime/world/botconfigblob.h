/*
 * Declares the flat records for a bot's configuration and the builders that fill them.
 * BotConfigBlob embeds the smaller records by value, so its size is their sum, and the spline
 * arrays are reached through its trajectory part. BotConfigBlobBuilder runs
 * SplineComputationConfigBlobBuilder for that part and WriteAvoidanceConfigBlob for the avoidance
 * part. The size checks stop the build when a member changes a layout.
 */
#pragma once

#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/pathfollower/splinecomputationconfig.h"

namespace Ostra {

class Bot;
struct AvoidanceConfig;

// The configuration records a bot's configuration blob embeds; booleans are words 0 or 1.

struct ShortcutTrajectoryConfigBlob {
    u32 m_useProgressDistanceCheck = 0;
    // Identified by position only; BotConfigBlobBuilder::DoBuild sets the order.
    float m_values[7] = {};
};
// One flag word and seven floats: 4 + 28 = 32.
static_assert(sizeof(ShortcutTrajectoryConfigBlob) == 32);

struct ColliderCollectorConfigBlob {
    float m_collectionRadius = 0.0f;
    float m_collectionHalfHeight = 0.0f;
    u32 m_collectionFramePeriod = 0;
};
static_assert(sizeof(ColliderCollectorConfigBlob) == 12);

struct AvoidanceConfigBlob {
    u32 m_enableSlowing = 0;
    u32 m_enableStop = 0;
    float m_stopTimeThreshold = 0.0f;
    float m_auxiliaryTime = 0.0f;
    u32 m_enableForcePassage = 0;
    float m_waitBeforeForcePassage = 0.0f;
    float m_forcePassageDuration = 0.0f;
    float m_minimalTimeToCollision = 0.0f;
    float m_safetyMargin = 0.0f;
    float m_samplingAngle = 0.0f;
    u32 m_sampleCount = 0;
    float m_avoidanceInfluence = 0.0f;
    float m_desiredVelocityInfluence = 0.0f;
    float m_previousVelocityInfluence = 0.0f;
    u32 m_enableContactHandling = 0;
    u32 m_enableContactTimeBlend = 0;
    float m_contactBlendRampTime = 0.0f;
    float m_contactBlendMaxWeight = 0.0f;
    u32 m_limitTurnRate = 0;
    u32 m_limitSpeedChange = 0;
    float m_maxTurnRate = 0.0f;
    float m_maxSpeedChange = 0.0f;
};
// 22 members of 4 bytes each, without padding.
static_assert(sizeof(AvoidanceConfigBlob) == 88);

struct BotConfigBlob {
    u32 m_visualDebugId = 0;
    u32 m_databaseIndex = 0; // 0 without database
    float m_radius = 0.0f;
    float m_height = 0.0f;
    float m_fromOutsideNavMeshDistance = 0.0f;
    float m_toOutsideNavMeshDistance = 0.0f;
    float m_propagationBoxExtent = 0.0f;
    u32 m_abstractGraphTraversalMode = 0;
    float m_channelComputerConfig[6] = {};
    float m_pathFollowerConfig[4] = {};
    u32 m_trajectoryMode = 0;
    ShortcutTrajectoryConfigBlob m_shortcutTrajectoryConfig;
    TrajectoryConfigBlob m_trajectoryConfig;
    float m_progressRecomputationDistance = 0.0f;
    u32 m_endSwitch = 0;
    u32 m_enableAvoidance = 0;
    ColliderCollectorConfigBlob m_colliderCollectorConfig;
    AvoidanceConfigBlob m_avoidanceConfig;
    float m_maxDesiredLinearSpeed = 0.0f;
};
// Eight leading words take 32 bytes, the channel and follower arrays 24 + 16, the trajectory mode
// 4 and the shortcut record 32, which makes 108. The trajectory record adds 60, the next three
// words 12, the collider record 12, the avoidance record 88 and the last speed 4: 284.
static_assert(sizeof(BotConfigBlob) == 284);

void WriteAvoidanceConfigBlob(const AvoidanceConfig &config, AvoidanceConfigBlob &blob);

// The spline settings with their arrays, into a record of the blob being built (null while
// counting).
class SplineComputationConfigBlobBuilder final : public BlobBuilder<SplineComputationConfigBlob> {
public:
    explicit SplineComputationConfigBlobBuilder(const SplineComputationConfig &config) : m_config(config) {}
    void DoBuild() override;

private:
    // Held by reference, so the configuration must outlive the builder and stay unchanged between
    // counting and writing, or the counted sizes no longer fit.
    const SplineComputationConfig &m_config;
};

// Nothing but the vd id for a bot without configuration.
class BotConfigBlobBuilder final : public BlobBuilder<BotConfigBlob> {
public:
    explicit BotConfigBlobBuilder(const Bot &bot) : m_bot(bot) {}
    void DoBuild() override;

private:
    // Also a reference: the builder is meant for use on the spot, while the bot exists.
    const Bot &m_bot;
};

} // namespace Ostra
