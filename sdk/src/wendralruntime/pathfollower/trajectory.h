#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/pathfollower/avoidancecomputer.h"
#include "wendralruntime/pathfollower/shortcuttrajectory.h"

namespace Ostra {

class Bot;
class SplineTrajectory;
class VisualDebugServer;

enum TrajectoryMode : i32 {
    TrajectoryMode_Shortcut = 0,
    TrajectoryMode_Spline = 1,
};

// Codes of CheckTargetOnPath and SetTargetOnPath.
enum TargetOnPathCode : i32 {
    TargetOnPathCode_Refused = 0, // no path, interval or target usable
    TargetOnPathCode_BotNotOnNavMesh = 1,
    TargetOnPathCode_NotInChannel = 2, // the bot is not in the target's channel and cannot see it
    TargetOnPathCode_NotVisible = 3,
    TargetOnPathCode_Visible = 5,
    TargetOnPathCode_NotOnNavMesh = 6, // the target is on an edge leaving the navmesh
    TargetOnPathCode_VisibleOutsideChannel = 7,
};

// A bot's trajectory: its shortcut trajectory, and the mode that decides which trajectory drives
// the bot. Mode 1 makes a spline trajectory the first time and drives with it from then on.
class Trajectory : public RefCountImpl {
public:
    // Out of line, as the destructor: the spline trajectory is only declared here.
    explicit Trajectory(Bot *bot);
    ~Trajectory() override;

    Bot *GetBot() const { return m_bot; }
    ShortcutTrajectory *GetShortcutTrajectory() const { return m_shortcutTrajectory.Get(); }
    SplineTrajectory *GetSplineTrajectory() const { return m_splineTrajectory.Get(); }
    void SetShortcutTrajectory(ShortcutTrajectory *shortcut) { m_shortcutTrajectory = shortcut; }
    void SetSharedComponent(RefCountImpl *component) { m_sharedComponent = component; }

    // Follows the bot's mode and, when the mode or the bot's settings changed, its configurations.
    void SyncModeAndConfigs(i32 mode);
    void ResetTrajectory();
    void ResetTrajectoryWithVelocity(const Vec2f &velocity);
    // As ResetTrajectory, the sub-trajectories only dropping their target.
    void ResetTrajectoryTarget();
    void ComputeTrajectory(float simulationTimeStep, u32 frame);
    bool IsShortcutUpdateNeeded(float simulationTimeStep, u32 frame, u32 framePeriod);

    // Whether the bot can head for a position of its live path; the target found in out.
    i32 CheckTargetOnPath(const PositionOnLivePath &target, TargetOnPath &out);
    // The same, installing the target into the shortcut trajectory on codes 5 to 7.
    i32 SetTargetOnPath(const PositionOnLivePath &target);

    // The bot's current trajectory sends its blob; a replaced one removes it.
    void SendVisualDebugBlob(VisualDebugServer *server, u32 frame);

    // Stops the bot, facing where it faces.
    void ClearVelocity();
    Vec2f m_desiredVelocity;                    // what the trajectory asked before avoidance
    Ptr<AvoidanceComputer> m_avoidanceComputer; // the profile's, shared by its bots

    i32 GetMode() const { return m_mode; }
    i32 GetPreviousMode() const { return m_previousMode; }
    const u32 *GetTrajectoryState() const { return m_trajectoryState; }

private:
    void ResetWith(const Vec3f &velocity, bool targetOnly);

    Bot *m_bot = nullptr;
    i32 m_mode = TrajectoryMode_Shortcut;
    Ptr<RefCountImpl> m_sharedComponent;
    Ptr<ShortcutTrajectory> m_shortcutTrajectory;
    Ptr<SplineTrajectory> m_splineTrajectory; // kept across mode changes once made
    u32 m_trajectoryState[2] = {0, 0};
    i32 m_previousMode = TrajectoryMode_Shortcut;
};

} // namespace Ostra
