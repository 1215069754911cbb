#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/pathfollower/targetonpath.h"
#include "wendralruntime/world/botconfig.h"

namespace Ostra {

class Bot;
class Trajectory;
class VisualDebugServer;

// The first trajectory mode of a bot: a target on the live path that the bot can reach in a straight
// line, and the velocity toward it. Choosing the target depends on the traverse logic: the three
// virtual operations are written per logic.
class ShortcutTrajectory : public RefCountImpl {
public:
    explicit ShortcutTrajectory(Trajectory *trajectory);
    ~ShortcutTrajectory() override = default;

    // A new target searched ahead of the bot's progress.
    virtual void ComputeTargetOnPath(float simulationTimeStep) = 0;
    // Whether the bot can reach the target from where it stands; sets its status to 4 when it can.
    virtual bool ValidateTargetOnPath(TargetOnPath &target) = 0;
    // Whether the target is to be updated this frame, the bot's updates spread over the period.
    virtual bool IsUpdateDue(float simulationTimeStep, u32 frame, u32 framePeriod) = 0;

    // On a mode change: default configuration and a cleared target.
    void Reset();
    // The target is cleared; a target position set by hand stays.
    void ResetTarget();

    // One frame of the trajectory: the target kept up to date and the bot's velocity toward it.
    void Update(float simulationTimeStep, u32 frame);
    void SendVisualDebug(VisualDebugServer *server, u32 frame);
    void RemoveVisualDebug(VisualDebugServer *server);

    Bot *GetBot() const;

    Trajectory *m_trajectory = nullptr; // the owner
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
};

} // namespace Ostra
