#pragma once

#include "wendralruntime/channel/channelarray.h"
#include "wendralruntime/containers/array.h"
#include "wendralruntime/path/livepath.h"
#include "wendralruntime/path/positiononlivepath.h"
#include "wendralruntime/pathfollower/botavoidancestate.h"
#include "wendralruntime/pathfollower/manualcontrolinterval.h"
#include "wendralruntime/pathfollower/pathfollower.h"
#include "wendralruntime/pathfollower/trajectory.h"
#include "wendralruntime/queries/utils/baseastarquery.h"
#include "wendralruntime/world/botconfig.h"
#include "wendralruntime/world/botprofilecomponents.h"
#include "wendralruntime/world/spatializedcylinder.h"
#include "wendralruntime/world/worldelement.h"

namespace Ostra {

class Database;
class NavigationProfile;
struct BotInitConfig;

// Where the bot's progress stands on its live path.
enum ProgressOnPathStatus : u32 {
    ProgressOnPathStatus_None = 0,
    ProgressOnPathStatus_ToBeRecomputed = 1,
    ProgressOnPathStatus_Lost = 2,
    ProgressOnPathStatus_Computed = 3,
    ProgressOnPathStatus_AtEndOfLivePath = 4,
};

// A bot's live path as its database's change listener reads it.
struct BotLivePathView {
    Path *currentPath = nullptr;
    bool computingPath = false;
    PositionOnPath *progressOnPath = nullptr;
    float backwardCheckDistance = 0.0f; // how far behind its progress a change still matters
    float radius = 0.0f;
};

enum SpatializationStatus : u32 {
    SpatializationStatus_NotInitialized = 0,
    SpatializationStatus_Pending = 1,
    SpatializationStatus_InInvalidNavData = 2,
    SpatializationStatus_OutsideNavMesh = 3,
    SpatializationStatus_OnNavMesh = 4,
};

// One moving character of the game in a database of a navigation world. The owner writes its
// position and velocity between updates; the world spatialises it and moves it along its path.
class Bot : public WorldElement {
public:
    static constexpr u32 Type = 1;

    Bot();
    Bot(const BotInitConfig &initConfig, const BotConfig &config);
    explicit Bot(const BotInitConfig &initConfig);
    ~Bot() override;
    Bot(const Bot &) = delete;
    Bot &operator=(const Bot &) = delete;

    u32 GetType() const override { return Type; }
    const char *GetTypeName() const override { return "Bot"; }
    // Configuration (full sends), path follower, cylinder, front direction, spatialisation,
    // trajectories, live path and path, each when it changed or on a full send.
    void DoSendVisualDebug(VisualDebugServer *server, u32 sendKind) override;

    // May be called again on an initialised bot: it leaves its database first.
    void InitFromConfig(const BotInitConfig &initConfig, const BotConfig &config);
    void InitFromConfig(const BotInitConfig &initConfig);
    void AddToDatabase();
    // Cancels the bot's path computation and takes it out of its database's bot list.
    void RemoveFromDatabase();
    // Leaves the database, drops path following and spatialisation, releases the configuration.
    void Clear();

    // Database defaults for a radius or height of 0 or less; the database calls it when it gets its
    // generation metrics.
    void CheckRadiusAndHeight();

    void SetRadius(float radius);
    void SetHeight(float height);
    void SetMaxDesiredLinearSpeed(float speed);
    void SetEnableAvoidance(bool enable);
    void SetPathFinderConfig(const BotPathFinderConfig &config);
    void SetChannelComputerConfig(const ChannelComputerConfig &config);
    void SetPathFollowerConfig(const PathFollowerConfig &config);
    void SetShortcutTrajectoryConfig(const ShortcutTrajectoryConfig &config);
    void SetTrajectoryMode(u32 mode);
    void SetTrajectoryConfig(const TrajectoryConfig &config);
    void SetColliderCollectorConfig(const ColliderCollectorConfig &config);
    // Refuses a sampling angle <= 0, a sample count < 1 or a minimal time to collision <= 0.
    bool SetAvoidanceConfig(const AvoidanceConfig &config);
    void SetEndSwitch(u32 endSwitch);
    void SetEventLookAheadDistance(float distance);
    void SetProgressRecomputationDistance(float distance);

    // Once per world update, before path following: where the bot stands on the navigation mesh.
    virtual void UpdateSpatialization();
    // The bot's triangle in that database, results brought up to date first; invalid when the
    // database is not bound.
    NavTrianglePtr GetNavTrianglePtr(const Database *database);
    // Within radius in 2D (along this frame's move when the bot moved) and within the vertical
    // tolerance of its database.
    bool HasReachedPosition(const Vec3f &position, float radius) const;
    static const char *GetSpatializationStatusName(u32 status);

    // A velocity toward a target at most the maximum desired speed: 2 when capped by it, 1 when the
    // target is reached in dt, 0 (no velocity) within the arrival distance.
    u32 ComputeVelocityToward2D(float dt, const Vec2f &target, Vec2f &velocity) const;
    u32 ComputeVelocityToward3D(float dt, const Vec3f &target, Vec3f &velocity) const;
    // How far the bot must move before its progress is searched again, and how near a path point it
    // counts as having passed it.
    float GetMinimalMoveDistance() const {
        return m_config ? m_config->m_progressRecomputationDistance : 0.0f;
    }
    float GetCheckPointRadius() const {
        return m_config ? m_config->m_pathFollowerConfig.m_arrivalDistance : 0.0f;
    }
    float GetMaxDesiredLinearSpeed() const { return m_config ? m_config->m_maxDesiredLinearSpeed : 0.0f; }
    u32 GetTrajectoryMode() const { return m_config ? m_config->m_trajectoryMode : 0u; }
    // Velocity outputs of path following.
    void ResetTrajectoryOutputs(const Vec3f &velocity);
    const Vec3f &GetOutputVelocity() const { return m_outputVelocity; }
    const Vec2f &GetOutputFrontDirection() const { return m_outputFrontDirection; }
    void SetOutputVelocity(const Vec3f &velocity) { m_outputVelocity = velocity; }
    void SetOutputFrontDirection(const Vec2f &direction) { m_outputFrontDirection = direction; }
    // The progress put onto a position, once the trajectory took it as its target: the trajectory's
    // code (5 without a trajectory); codes outside 5 to 7 change nothing.
    i32 ForceProgressOnLivePath(const PositionOnLivePath &position);

    // Cancels a running computation, then launches one from the bot's position with its navigation
    // profile's path finder. False when nothing was launched: the followed path does not change.
    bool ComputeNewPath(const Vec3f &destination);
    // The same with a path-finder record other than the bot's own.
    bool ComputeNewPath(const Vec3f &destination, const BotPathFinderConfig &pathFinderConfig);
    // Toward a vertex of a loaded nav graph when one is given (the argument goes with it to the
    // query), else toward the position; the bot's own path-finder record when none is given.
    bool ComputeNewPath(const Vec3f &destination, const NavGraphVertexPtr &destinationVertex,
                        u32 vertexArgument, const BotPathFinderConfig *pathFinderConfig = nullptr);
    bool IsComputingNewPath() const { return m_livePath.GetPathFinderQueryStatus() == 1; }
    bool IsFollowingPath() const { return m_livePath.GetPath() != nullptr; }
    // The world's profile whose id the followed path carries; null without a followed path.
    NavigationProfile *GetFollowedPathNavigationProfile() const;
    // The bot stops following its path; a running computation goes on.
    void ClearFollowedPath(bool replaced = false);
    // Takes a newly found path, then moves the progress, the validity interval and the trajectory.
    virtual void UpdatePathFollowing(float simulationTimeStep);
    // The output velocity; zero for a step that is not positive and finite.
    void ComputeTrajectory(float simulationTimeStep);
    // The game steers the bot from its progress on: 4, or 1 while the progress is not computed.
    u32 EnterManualControlAtProgress();
    // The game steers the bot along the next run of the path's intervals carrying the tag: 4
    // entered, 3 when the validated stretch must grow first, 1 no such run, 0 no progress.
    u32 EnterManualControl(const DynamicNavTag &navTag);
    // Path following again from the end of manual control: 0 while that end is not validated, 4
    // while the validated stretch is still to be extended, else the trajectory's code (5 to 7 on
    // success).
    u32 ExitManualControl();
    // Where the bot gets by moving with the velocity for dt on the mesh, as its navigation profile
    // allows; the bot's position without a profile.
    Vec3f ComputeMoveOnNavMesh(const Vec3f &velocity, float dt);
    // From the progress to the path's end while the progress is computed; -1 otherwise.
    float GetRemainingDistanceFromProgressToEndOfPath() const;
    // The event interval the progress lies in or enters next; NoIndex on the last event or off
    // the event list.
    u32 GetProgressEventIntervalIndex() const;
    // The event after the progress; null on the last event or off the event list.
    const PathEvent *GetProgressNextEvent() const;
    // What the database's change listener needs of the live path.
    virtual bool GetLivePathView(BotLivePathView &view);
    // The live path's validity is to be tested again (validity state 2, check flag set).
    virtual void RequestPathValidityCheck() { m_validityRecomputationRequested = true; }
    // Drops the path computation the live path is waiting for; nothing when none is.
    virtual void CancelPathComputation();
    // Under manual control, or a trajectory to follow and not yet at the end of the path.
    virtual bool IsFollowing() const {
        return m_manualControlActive || (m_trajectoryEnabled && m_trajectory &&
                                         m_progressOnPathStatus != ProgressOnPathStatus_AtEndOfLivePath);
    }

    Database *GetDatabase() const { return m_database; }
    const BotConfig *GetConfig() const { return m_config.Get(); }
    SpatializedPoint *GetSpatializedPoint() const { return m_spatializedCylinder.m_spatializedPoint.Get(); }
    const SpatializedCylinder &GetSpatializedCylinder() const { return m_spatializedCylinder; }
    const SpatializationResult *GetSpatializationResults() const {
        return m_spatializationResults.IsEmpty() ? nullptr : m_spatializationResults.GetData();
    }
    u32 GetNavigationProfileId() const { return m_navigationProfileId; }
    bool IsValidityRecomputationRequested() const { return m_validityRecomputationRequested; }
    bool IsTrajectoryFullUpdateRequested() const { return m_trajectoryFullUpdateRequested; }
    bool IsAvoidanceCollectorUpdateRequested() const { return m_avoidanceCollectorUpdateRequested; }
    void ClearAvoidanceCollectorUpdateRequest() { m_avoidanceCollectorUpdateRequested = false; }
    bool IsSpatializationBlobDirty() const { return m_spatializationBlobDirty; }
    // The followed path changed since the viewer was last sent it.
    bool IsPathBlobDirty() const { return m_pathBlobDirty; }
    void ClearPathBlobDirty() { m_pathBlobDirty = false; }

    // Written by the owner between two updates.
    Vec3f m_position{0.0f, 0.0f, 0.0f};
    Vec3f m_velocity{0.0f, 0.0f, 0.0f};
    Vec2f m_frontDirection{1.0f, 0.0f};
    Vec3f m_previousPosition{0.0f, 0.0f, 0.0f};
    bool m_positionChanged = true; // forces the next spatialisation
    void *m_traverseLogicUserData = nullptr;

    // Path following. The live path holds the followed path; the progress and its status are kept
    // by the path follower, the channel section under the progress with them.
    LivePath m_livePath{this};
    Ptr<BaseAStarQuery> m_pathFinderQuery; // the last one the live path launched
    PositionOnLivePath m_progressOnPath;
    u32 m_progressOnPathStatus = ProgressOnPathStatus_None;
    ChannelSectionPtr m_progressOnPathChannelSection;
    Ptr<PathFollower> m_pathFollower;
    Ptr<Trajectory> m_trajectory;
    Ptr<Trajectory> m_previousTrajectory; // the replaced one, until the viewer is told it is gone
    ManualControlInterval m_manualControlInterval{m_livePath};
    bool m_progressOnPathEnabled = true;
    bool m_stopOnPathEvents = false;
    bool m_trajectoryEnabled = true;
    bool m_pathFollowingActive = true;
    bool m_trajectoryStopFlag = false;      // the trajectory stopped the bot at its target
    bool m_pathOutOfSight = false;          // no point of its path near it is in sight, progress included
    bool m_validityIntervalUpdated = false; // this frame
    bool m_progressRelocated = false;       // this frame
    u32 m_avoidanceResult = 0;
    BotAvoidanceState m_avoidanceState;

    // The new-path request, consumed by the rebuild of the validity interval.
    void ClearValidityRecomputationRequest() { m_validityRecomputationRequested = false; }
    // Handed beside the traverse-logic data to path following's queries.
    float GetContextValue() const { return m_contextValue; }
    void SetContextValue(float value) { m_contextValue = value; }

protected:
    // The "PathFinderBoundsError" list of a query that failed on its bounds, or its removal.
    void SendPathFinderBoundsDisplay();

    // What path following resets when the bot leaves its database or is cleared.
    virtual void ClearPathFollowing();

    Database *m_database = nullptr;
    bool m_manualControlActive = false;
    bool m_validityRecomputationRequested = true;
    bool m_avoidanceCollectorUpdateRequested = true;
    bool m_trajectoryFullUpdateRequested = true;
    bool m_spatializationBlobDirty = false;
    bool m_pathBlobDirty = false;

private:
    void ReplaceFollowedPath();
    // Step 2 of the spatialisation update: fresh results when the bot moved or a database changed.
    void UpdateSpatializationResults();
    void InvalidateSpatializationResults();
    // The radius, then the height, checked against the database; both copied where they are used.
    void ApplyRadiusAndHeight();
    void CopyRadiusAndHeight();

    SpatializedCylinder m_spatializedCylinder;
    Array<SpatializationResult> m_spatializationResults; // one per bound database
    Ptr<BotConfig> m_config;
    BotProfileComponents m_profileComponents;
    u32 m_navigationProfileId = 0xFFFFFFFFu;
    Vec2f m_outputFrontDirection{1.0f, 0.0f};
    Vec3f m_outputVelocity{0.0f, 0.0f, 0.0f};
    float m_contextValue = 1.0f;
};

} // namespace Ostra
