/*
 * Copies a bot's configuration into fixed-layout blob records. BotConfigBlobBuilder reads the
 * bot's BotConfig, hands the spline settings, which carry arrays, to a nested
 * SplineComputationConfigBlobBuilder, and stores the plain values itself, with
 * WriteAvoidanceConfigBlob filling the avoidance part. A DoBuild runs both while counting, when
 * its root is null, and while writing. Array and string requests therefore have to be reached in
 * both cases, and plain stores only when IsWriting() holds.
 */
#include "wendralruntime/world/botconfigblob.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/world/bot.h"
#include "wendralruntime/world/botconfig.h"

#include <cstring>

namespace Ostra {

namespace {
// A bool has no size fixed by the language, so flags are widened to a full word before they enter
// a record.
u32 BotConfigWord(bool value) {
    return value ? 1u : 0u;
}
// Keeps the bit pattern, not the number: 1.0f gives 0x3F800000, where a cast to u32 would give 1
// and would turn 0.5f into 0. memcpy is used because reading a float through a u32 pointer breaks
// the aliasing rules.
u32 BotConfigBits(float value) {
    u32 bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}
} // namespace

// Goes field by field because the flags have to pass through BotConfigWord. A setting added to the
// blob needs its own line here, or the record keeps its default of 0.
void WriteAvoidanceConfigBlob(const AvoidanceConfig &c, AvoidanceConfigBlob &b) {
    b.m_enableSlowing = BotConfigWord(c.m_enableSlowing);
    b.m_enableStop = BotConfigWord(c.m_enableStop);
    b.m_stopTimeThreshold = c.m_stopTimeThreshold;
    b.m_auxiliaryTime = c.m_auxiliaryTime;
    b.m_enableForcePassage = BotConfigWord(c.m_enableForcePassage);
    b.m_waitBeforeForcePassage = c.m_waitBeforeForcePassage;
    b.m_forcePassageDuration = c.m_forcePassageDuration;
    b.m_minimalTimeToCollision = c.m_minimalTimeToCollision;
    b.m_safetyMargin = c.m_safetyMargin;
    b.m_samplingAngle = c.m_samplingAngle;
    b.m_sampleCount = c.m_sampleCount;
    b.m_avoidanceInfluence = c.m_avoidanceInfluence;
    b.m_desiredVelocityInfluence = c.m_desiredVelocityInfluence;
    b.m_previousVelocityInfluence = c.m_previousVelocityInfluence;
    b.m_enableContactHandling = BotConfigWord(c.m_enableContactHandling);
    b.m_enableContactTimeBlend = BotConfigWord(c.m_enableContactTimeBlend);
    b.m_contactBlendRampTime = c.m_contactBlendRampTime;
    b.m_contactBlendMaxWeight = c.m_contactBlendMaxWeight;
    b.m_limitTurnRate = BotConfigWord(c.m_limitTurnRate);
    b.m_limitSpeedChange = BotConfigWord(c.m_limitSpeedChange);
    b.m_maxTurnRate = c.m_maxTurnRate;
    b.m_maxSpeedChange = c.m_maxSpeedChange;
}

// While counting, root, profiles and record are null and the calls to AllocArray and CopyString
// only serve to add up room. Skipping one of them in that pass would leave the blob short of space
// when it is written.
void SplineComputationConfigBlobBuilder::DoBuild() {
    SplineComputationConfigBlob *root = GetRoot();
    const u32 profileCount = u32(m_config.m_radiusProfiles.m_profiles.GetSize());
    RadiusProfileBlob *profiles =
        AllocArray(BlobField(root, &SplineComputationConfigBlob::m_radiusProfiles), profileCount);
    // Null is normal while counting, and the loop must still run to count names and radii. When
    // writing, null with a nonzero count means there are no records to fill, so the build stops
    // before the loop and the scalars below stay at their defaults.
    if (IsWriting() && profileCount && !profiles) return;
    for (u32 i = 0; i < profileCount; ++i) {
        const RadiusProfile &profile = m_config.m_radiusProfiles.m_profiles[i];
        RadiusProfileBlob *record = BlobElement(profiles, i);
        CopyString(BlobField(record, &RadiusProfileBlob::m_name), profile.m_name.CStr());
        const u32 valueCount = u32(profile.m_values.GetSize());
        u32 *radii = AllocArray(BlobField(record, &RadiusProfileBlob::m_radii), valueCount);
        // Testing radii skips the copy while counting and also when the array could not be had.
        // The values are floats, but the blob array holds words, hence the bit copy.
        for (u32 k = 0; radii && k < valueCount; ++k)
            radii[k] = BotConfigBits(profile.m_values[k]);
    }
    const u32 pointCount = u32(m_config.m_channelWidthFunction.GetSize());
    ChannelWidthPair *points =
        AllocArray(BlobField(root, &SplineComputationConfigBlob::m_channelWidthFunction), pointCount);
    // The same null test stands in for an IsWriting() check, so only the allocation above counts
    // in the first pass.
    for (u32 i = 0; points && i < pointCount; ++i) {
        points[i].m_channelWidth = m_config.m_channelWidthFunction[i].m_channelWidth;
        points[i].m_distanceToBorder = m_config.m_channelWidthFunction[i].m_distanceToBorder;
    }
    // The remaining values lie inside the root record and need no room of their own, so counting
    // ends here; root is dereferenced only past this line.
    if (!IsWriting()) return;
    root->m_splineDistance = m_config.m_splineDistance;
    root->m_maxFirstAndLastTurnAngle = m_config.m_maxFirstAndLastTurnAngle;
    root->m_distanceTolerance = m_config.m_distanceTolerance;
    root->m_angleTolerance = m_config.m_angleTolerance;
}

void BotConfigBlobBuilder::DoBuild() {
    BotConfigBlob *root = GetRoot();
    const BotConfig *config = m_bot.GetConfig();
    // A bot without configuration still yields a record, with its registry index set and the rest
    // at the defaults. The root test is needed because this branch is also taken while counting.
    if (!config) {
        if (root) root->m_visualDebugId = m_bot.GetRegistryIndex();
        return;
    }
    const TrajectoryConfig &trajectory = config->m_trajectoryConfig;
    SplineComputationConfigBlobBuilder spline(trajectory);
    // Has to come before the IsWriting() return, since the profile and channel width arrays must
    // be counted too. The conditional avoids forming a member address from a null root.
    BuildRecordWith(spline, root ? &root->m_trajectoryConfig.m_spline : nullptr);
    if (!IsWriting()) return;
    root->m_visualDebugId = m_bot.GetRegistryIndex();
    root->m_databaseIndex = m_bot.GetDatabase() ? m_bot.GetDatabase()->m_databaseIndex : 0;
    root->m_radius = config->m_radius;
    root->m_height = config->m_height;
    root->m_fromOutsideNavMeshDistance = config->m_pathFinderConfig.m_fromOutsideNavMeshDistance;
    root->m_toOutsideNavMeshDistance = config->m_pathFinderConfig.m_toOutsideNavMeshDistance;
    root->m_propagationBoxExtent = config->m_pathFinderConfig.m_propagationBoxExtent;
    root->m_abstractGraphTraversalMode = config->m_pathFinderConfig.m_abstractGraphTraversalMode;
    for (u32 i = 0; i < 6; ++i)
        root->m_channelComputerConfig[i] = config->m_channelComputerConfig.m_values[i];
    const PathFollowerConfig &follower = config->m_pathFollowerConfig;
    // The four slots have no names in the blob, so this order is the format: 0 arrival, 1 backward
    // validity, 2 forward validity, 3 event look-ahead.
    root->m_pathFollowerConfig[0] = follower.m_arrivalDistance;
    root->m_pathFollowerConfig[1] = follower.m_validityBackwardDistance;
    root->m_pathFollowerConfig[2] = follower.m_validityForwardDistance;
    root->m_pathFollowerConfig[3] = follower.m_eventLookAheadDistance;
    root->m_trajectoryMode = config->m_trajectoryMode;
    const ShortcutTrajectoryConfig &shortcut = config->m_shortcutTrajectoryConfig;
    root->m_shortcutTrajectoryConfig.m_useProgressDistanceCheck =
        BotConfigWord(shortcut.m_useProgressDistanceCheck);
    // Gathers the members in blob order, which is all that tells a reader which is which: the
    // progress distance is slot 2 and the avoidance look-ahead slot 4. The array must keep the
    // length of m_values, as the memcpy below copies its full size, 7 * 4 = 28 bytes.
    const float shortcutValues[7] = {shortcut.m_shortcutParameterA,         shortcut.m_shortcutParameterB,
                                     shortcut.m_progressDistance,           shortcut.m_shortcutParameterC,
                                     shortcut.m_avoidanceLookAheadDistance, shortcut.m_shortcutParameterD,
                                     shortcut.m_shortcutParameterE};
    std::memcpy(root->m_shortcutTrajectoryConfig.m_values, shortcutValues, sizeof(shortcutValues));
    // One word array holds mixed types: words 0 and 6 are integers, words 1 to 5 are float bit
    // patterns. A recomputation ratio of 0.5 is stored as 0x3F000000, so a reader must turn those
    // five back into floats.
    u32 *words = root->m_trajectoryConfig.m_words;
    words[0] = u32(trajectory.m_startTangentMode);
    words[1] = BotConfigBits(trajectory.m_minSpeedForStartTangent);
    words[2] = BotConfigBits(trajectory.m_recomputationRatio);
    words[3] = BotConfigBits(trajectory.m_targetDistance);
    words[4] = BotConfigBits(trajectory.m_fixedFollowDistance);
    words[5] = BotConfigBits(trajectory.m_maxDistanceToSpline);
    words[6] = u32(trajectory.m_useFixedFollowDistance);
    root->m_progressRecomputationDistance = config->m_progressRecomputationDistance;
    root->m_endSwitch = config->m_endSwitch;
    root->m_enableAvoidance = BotConfigWord(config->m_enableAvoidance);
    root->m_colliderCollectorConfig.m_collectionRadius = config->m_colliderCollectorConfig.m_collectionRadius;
    root->m_colliderCollectorConfig.m_collectionHalfHeight =
        config->m_colliderCollectorConfig.m_collectionHalfHeight;
    root->m_colliderCollectorConfig.m_collectionFramePeriod =
        config->m_colliderCollectorConfig.m_collectionFramePeriod;
    WriteAvoidanceConfigBlob(config->m_avoidanceConfig, root->m_avoidanceConfig);
    root->m_maxDesiredLinearSpeed = config->m_maxDesiredLinearSpeed;
}

} // namespace Ostra
