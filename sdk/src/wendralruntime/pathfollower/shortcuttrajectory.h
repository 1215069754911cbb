#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/pathfollower/targetonpath.h"
#include "wendralruntime/world/botconfig.h"

namespace Ostra {

class Bot;
class Trajectory;
class VisualDebugServer;

// A game's own reason to look at a bot's shortcut target before the bot's turn comes round: asked by
// IsUpdateDue when the bot's configuration enables it and the shortcut trajectory holds one.
class ICustomShortcutTest : public RefCountImpl {
public:
    ~ICustomShortcutTest() override = default;
    // Whether the target is to be looked at now, the bot's next turn being timeUntilTurn (seconds)
    // away.
    virtual bool IsUpdateNeeded(Bot *bot, float timeUntilTurn) = 0;
};

// The first trajectory mode of a bot: a target on the live path that the bot can reach in a straight
// line, and the velocity toward it. Choosing the target depends on the traverse logic: the three
// virtual operations are written per logic.
class ShortcutTrajectory : public RefCountImpl {
public:
    explicit ShortcutTrajectory(Trajectory *trajectory);
    ~ShortcutTrajectory() override = default;

    // A new target searched ahead of the bot's progress.
    virtual void ComputeTargetOnPath(float simulationTimeStep) = 0;
    // Whether the bot can reach the target from where it stands (status 4), pushed forward unless
    // it is to be kept.
    virtual bool ValidateTargetOnPath(TargetOnPath &target, float simulationTimeStep, bool keepTarget) = 0;
    // Whether the target is to be updated this frame, the bot's updates spread over the period.
    virtual bool IsUpdateDue(float simulationTimeStep, u32 frame, u32 framePeriod) = 0;

    // On a mode change: default configuration and a cleared target.
    void Reset();
    // The target is cleared; a target position set by hand stays.
    void ResetTarget();

    // One frame of the trajectory: the target kept up to date and the bot's velocity toward it.
    void Update(float simulationTimeStep, u32 frame);
    // The target follows the bot's progress when it is missing or off the validated stretch.
    void RefreshTargetFromProgress();
    // The decision of the frame, then a new target when it is 0.
    void UpdateTargetOnPath(float simulationTimeStep, u32 frame);
    bool IsTargetReached(Bot *bot) const;
    // Located in the bot's event list and not the bot's own position.
    bool HasUsableTarget() const;
    void SetTargetByHand(const Vec3f &position);
    void SendVisualDebug(VisualDebugServer *server, u32 frame);
    void RemoveVisualDebug(VisualDebugServer *server);

    Bot *GetBot() const;

    Trajectory *m_trajectory = nullptr;            // the owner
    Ptr<ICustomShortcutTest> m_customShortcutTest; // none: only the built-in reasons count
    ShortcutTrajectoryConfig m_config;
    TargetOnPath m_target;
    Vec3f m_targetPosition;
    u32 m_lastUpdateFrame = 0;
    i32 m_decision = 0;
    i32 m_previousDecision = 0;
    i32 m_decisionFrame = 0;
    bool m_targetIsForced = false;
    bool m_drivenBySpline = false;
    bool m_blobSent = false;

private:
    // 0 compute a new target, 1 keep it, 2 follow the bot's own progress.
    i32 ComputeDecision() const;
    void UpdateDecision(u32 frame);
    void TargetFromProgress(i32 status);
    void VelocityAlongProgress(float simulationTimeStep);
    // False, setting nothing, when the target is within the check point radius short of the path's
    // end.
    bool VelocityTowardVisibleTarget(float simulationTimeStep);
    // The bot's avoidance turns the desired velocity into the output; false when it does not avoid.
    bool ApplyAvoidance(float simulationTimeStep, const Vec2f &desired);
    void AvoidAlongProgress(float simulationTimeStep, Vec2f &velocity);
    void StraightVelocity(float simulationTimeStep);
};

} // namespace Ostra
