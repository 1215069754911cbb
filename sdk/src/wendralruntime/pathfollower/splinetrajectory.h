#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/path/positiononpath.h"
#include "wendralruntime/pathfollower/positiononcirclearcspline.h"
#include "wendralruntime/pathfollower/radiusprofile.h"
#include "wendralruntime/pathfollower/splinecomputationconfig.h"
#include "wendralruntime/queries/circlearcsplinecomputationquery.h"

namespace Ostra {

class Bot;
class ShortcutTrajectory;
class Trajectory;
class VisualDebugServer;

enum SplineTrajectoryState : i32 {
    SplineState_NeedsTarget = 0,
    SplineState_HeadForTarget = 1,
    SplineState_EndReached = 2,
    SplineState_PathEndFallback = 3,
    SplineState_ComputedWithWarnings = 4,
    SplineState_Computed = 5,
};

// The spline being followed, the bot's projection on it and where it aims.
struct SplineRecord {
    SplineRecord() = default;
    SplineRecord(const SplineRecord &other) { *this = other; }
    // Copies the sections and re-points both positions to the copy.
    SplineRecord &operator=(const SplineRecord &other);
    void Clear();

    i32 m_state = SplineState_NeedsTarget;
    CircleArcSpline m_spline;
    PositionOnCircleArcSpline m_projected;
    PositionOnCircleArcSpline m_lookAhead;
    float m_recomputeDistance = 0.0f;
    SplineChannelPosition m_targetChannelPos;
    Vec3f m_targetPoint;
    PositionOnPath m_targetOnPath;
    bool m_hasEndDirection = false;
    Vec2f m_endDirection;
};

// A position on the spline kept with a copy of its section, its gate and its mode.
struct SplineRestartPosition {
    void Clear();

    PositionOnCircleArcSpline m_position;
    CircleArcSplineSection m_section;
    u32 m_gate = 0xFFFFFFFFu;
    u32 m_mode = CircleArcPosition_AtStart;
};

// The bot's trajectory in channel mode: a circle-arc spline computed ahead of the bot, a position on
// it, and the velocity and direction that follow it.
class SplineTrajectory : public RefCountImpl {
public:
    static constexpr i32 Status_OffMesh = 1;
    static constexpr i32 Status_NoChannel = 2;
    static constexpr i32 Status_TargetReached = 3;
    static constexpr i32 Status_Reset = 5;
    static constexpr i32 Status_Fallback = 6;
    static constexpr i32 Status_PathEnd = 7;
    static constexpr u32 QueryQueue_PathFollower = 3;

    explicit SplineTrajectory(Trajectory *owner);
    ~SplineTrajectory() override;

    virtual void SendVisualDebug(VisualDebugServer *server);
    // The viewer forgets the spline trajectory's blob; once per blob sent.
    void RemoveVisualDebug(VisualDebugServer *server);

    void ClearSpline();
    void Reset();
    // Empties the restart record; a queued computation is cancelled in its queue and released.
    void CancelComputation();
    // Empties the restart position on the spline (its gate -1, mode 0); its section copy stays.
    void ResetPositionOnSpline() {
        m_restart.m_position = PositionOnCircleArcSpline();
        m_restart.m_gate = 0xFFFFFFFFu;
        m_restart.m_mode = CircleArcPosition_AtStart;
    }
    // CancelComputation when the bot stopped at its target, else ClearSpline.
    void ResetOrCancel();
    // The start direction of the pending computation: the spline's tangent at the restart position,
    // else by the start-direction mode; nothing without a computation.
    void SetStartDirection();
    bool IsSplineEndAhead() const;
    // Off the path-driven update: the bot is steered by the shortcut trajectory instead.
    bool IsInFallback() const { return m_status != Status_Reset; }
    void FinalApproach(float dt);
    // Moves the projected position to the point of the spline nearest the bot, searched ahead of it.
    void ProjectBotOnSpline();

    void ComputeVelocity(float dt);
    Vec2f ComputeFollowDirection(float dt);
    void ApplyAvoidance(float dt, float speed, const Vec2f &direction);
    bool IsBotChannelPositionValid() const;
    // Where the next computation starts: a little ahead on the spline, snapped to its section's ends
    // and checked inside the bot's channel (state 0 when it is not).
    void ChooseRestartPosition();
    // Cuts the spline to run from the projected position to the restart position; a spline that
    // cannot be cut is cleared and ends (state 2).
    void TrimToRestart(float dt);
    // A computation from the restart record to the spline's target, unless one is still pending:
    // at once for a bot without a spline, else on the world's path-follower queue.
    void LaunchComputation();
    // A fallback of straight segments from the bot to the shortcut trajectory's target, broken where
    // the line leaves the target's channel; with status 0, 1 or 6 only the target is taken.
    // Whether a candidate target on the path (with the kind and direction of the path event there)
    // asks for a new computation: true when it moved off the saved restart position by more than
    // the restart threshold (2D, not squared) or the entity height; the spline's target is then set.
    bool AcceptSplineTarget(const PositionOnPath &candidate, u32 eventKind, const Vec2f &eventDirection);
    void BuildFallbackSpline(float dt, const ShortcutTrajectory &shortcut);
    // The pending computation was cancelled, or the bot passed the point it starts from.
    bool IsComputationObsolete() const;
    // Takes a finished computation's spline (the first profile that succeeded, else the last with
    // warnings): joined to the spline cut at its launch point, or replacing it when it was launched
    // from no section. A failed computation drops the spline.
    void TakeComputedSpline();
    // True when the spline needs a new computation (or, at the spline's end, a trimming). At the
    // end the target is the bot's progress; otherwise the bot's target on the live path, pushed
    // along the path by the look-ahead distance up to the next graph vertex event, the live path's
    // last event or the end of the bot's channel.
    bool ChooseSplineTarget();
    // Where the candidate target of ChooseSplineTarget lies, with the kind and 2D direction of the
    // path event there (0 and zero when it stopped between events).
    void ComputeCandidateTarget(PositionOnPath &candidate, u32 &eventKind, Vec2f &eventDirection) const;
    // The spline's extension towards a target channel position: restart, target, then trimming
    // (at the spline's end) or a computation.
    void UpdateInChannel(float dt, const SplineChannelPosition &validatedEnd);
    // Whether a new spline is wanted: the spline is dropped first when it is unusable (a full
    // update, no end on the path or one behind the validated part) or the bot left it by more
    // than the allowed distance; else once the bot travelled the recompute distance or nothing is left.
    bool NeedsRecompute() { return NeedsRecompute(SplineChannelPosition()); }
    // The same with the end of the validated stretch of the path (E): once the bot reached E's
    // section, or the bound moved back before the spline's end, the spline state becomes 2.
    bool NeedsRecompute(const SplineChannelPosition &validatedEnd);
    // The channel position of the live path's validity upper bound; false without one.
    bool GetValidatedEnd(SplineChannelPosition &end) const;
    // The bot stands in E's channel, in E's section or past it.
    bool IsBotPastValidatedEnd(const SplineChannelPosition &end) const;
    // In spline state 2: the restart position moves to where the spline crosses the gate the
    // validated stretch ends on (end switch 1: it is cleared, the spline kept whole); state 0 when
    // the spline does not reach that gate before the restart position or ends before E's section.
    void CutTargetAtChannelEnd(const SplineChannelPosition &validatedEnd);
    // One frame: the bot's projection, then the end of the path or the path- and shortcut-driven
    // updates.
    void Compute(float dt, u32 frame, ShortcutTrajectory *shortcut);

    // 0 within 0.01 of the section's start, 1 within 0.01 of its end, else 2.
    static u32 SectionPositionKind(const PositionOnCircleArcSpline &position);

    Bot *GetBot() const;
    float GetEntityHeight() const;

    Trajectory *m_owner = nullptr;
    i32 m_status = Status_Reset;
    Ptr<RefCountImpl> m_sharedObject;
    SplineRecord m_record;
    u32 m_reachedGate = 0xFFFFFFFFu;
    SplineChannelPosition m_restartChannelPos;
    Vec3f m_restartPoint;
    u32 m_restartKind = CircleArcPosition_AtStart;
    SplineRestartPosition m_restart;
    SplineRestartPosition m_saved;        // the restart position the pending computation was launched from
    SplineChannelPosition m_validatedEnd; // E of the last spline update
    Ptr<CircleArcSplineComputationQuery> m_pendingComputation;
    TrajectoryConfig m_config;
    Vec2f m_lastDirection;
    float m_countdown = 0.0f;
    u32 m_visualDebugFlag = 0;
    RadiusProfile m_radiusProfile;
    bool m_blobSent = false; // since the last removal

private:
    void StopBot();
    // Short of the path's end when the progress has reached it: a velocity straight towards the
    // end; false, setting nothing, when the bot has reached it.
    bool HeadForPathEnd(float dt);
    // The spline's target channel position from its target on the path; unchanged (false) when
    // the path has no channel there.
    bool SetTargetChannelFromPath();
    // The bot on the mesh, inside a section of its channel before the region past the last gate.
    bool CanRestartInChannel() const;
    // A frame in the bot's channel: back from a fallback when the bot stands in it again, a new
    // spline (UpdateInChannel) when the current one needs it, then the bot's velocity along it.
    void UpdateOnChannel(float dt, SplineRecord &previous);
    void UpdateOnShortcut(float dt, u32 frame, ShortcutTrajectory &shortcut, SplineRecord &previous);
};

} // namespace Ostra
