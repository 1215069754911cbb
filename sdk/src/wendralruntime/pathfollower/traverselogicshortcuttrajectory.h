// The shortcut trajectory of one traverse logic, and that logic's path follower.
#pragma once

#include "wendralruntime/pathfollower/pathprogresscomputer.h"
#include "wendralruntime/pathfollower/shortcuttrajectory.h"
#include "wendralruntime/pathfollower/targetonpathcomputer.h"

namespace Ostra {

// Keeps one bot's target on its live path up to date and decides in which frames that work is due.
// ComputeTargetOnPath first settles whether the present target must be kept, then lets a
// TargetOnPathComputer move or check it, and flags the bot when neither a target nor its own
// progress is in sight. IsUpdateDue spreads full updates over a period of frames, but answers true
// early when the bot's state or its distance to the target calls for it. Both work on the
// inherited m_target and on the bot's progress and live path.
template <typename TraverseLogic> class TraverseLogicShortcutTrajectory final : public ShortcutTrajectory {
public:
    using ShortcutTrajectory::ShortcutTrajectory;

    void ComputeTargetOnPath(float dt) override {
        Bot *bot = GetBot();
        bot->m_pathOutOfSight = false;
        if (!HasUsableTarget()) return;
        PositionOnLivePath &target = m_target.m_positionOnLivePath;
        const PositionOnLivePath &progress = bot->m_progressOnPath;
        const bool before = progress.GetPositionOnPath().IsBeforeOrAt(target.GetPositionOnPath());
        const PathEventList &events = bot->m_livePath.m_validityInterval.m_eventList;
        const PathEvent &atTarget = events.GetEvent(target.GetEventListIndex());
        bool keepTarget = false;
        if (progress.GetOnEventListStatus() == OnEventListStatus_OnEvent && atTarget.m_stopFlag == 1 &&
            before) {
            // Overwrites m_target itself, as target is a reference into it; `before` and atTarget
            // were read from the old target and must stay above this line.
            target = progress;
            keepTarget = true;
        } else if (target.GetOnEventListStatus() == OnEventListStatus_OnEvent) {
            // An upper bound is kept even once progress has passed it. A stop event is kept only
            // until progress passes it, and another event only where the path leaves the navmesh:
            // mesh edge behind, other edge type ahead.
            if (atTarget.IsUpperBound())
                keepTarget = true;
            else if (atTarget.m_stopFlag == 1)
                keepTarget = before;
            else
                keepTarget =
                    before &&
                    target.GetPositionOnPath().GetEdgeTypeToMoveBackward() == PathEdgeType_OnNavMesh &&
                    target.GetPositionOnPath().GetEdgeTypeToMoveOn() != PathEdgeType_OnNavMesh;
        }
        TargetOnPathComputer<TraverseLogic> computer(m_config);
        // No point of the path near the bot is in sight: unless its progress is, the bot (pushed
        // round an obstacle by a crowd) heads for a point behind the obstacle and pushes into it
        // for good, so it is flagged for a new path.
        bot->m_pathOutOfSight =
            computer.ComputeTargetOnPath(bot, m_target, dt, keepTarget) == 0 && !ProgressInSight(computer);
    }

    bool ValidateTargetOnPath(TargetOnPath &target, float dt, bool keepTarget) override {
        TargetOnPathComputer<TraverseLogic> computer(m_config);
        return computer.ValidateTargetOnPath(GetBot(), target, dt, keepTarget) == 1;
    }

    bool IsUpdateDue(float dt, u32 frame, u32 framePeriod) override {
        // A period of 0 counts as 1: every frame.
        const u32 period = framePeriod ? framePeriod : 1u;
        if (period == 1) return true;
        Bot *bot = GetBot();
        // Unsigned arithmetic: with period 4, registry index 5 and frame 7, 1 - 3 wraps and adding
        // 4 brings it back to 2. The added period keeps the result at 1 or more.
        const u32 wait = bot->GetRegistryIndex() % period - frame % period + period;
        // Without an event list the age restarts at 0, so the age test below cannot fire; the
        // other conditions still can.
        if (!m_target.m_positionOnLivePath.GetEventList()) m_lastUpdateFrame = frame;
        const PathValidityInterval &interval = bot->m_livePath.m_validityInterval;
        const PathEvent *event = TargetOnPathSteps::CurrentEvent(bot->m_progressOnPath);
        const u32 status = u32(interval.m_validityStatus);
        // 0x1D3 has bits 0, 1, 4, 6, 7 and 8 set, so statuses 2, 3 and 5 force an update, as does
        // anything above 8. The range test comes first to keep the shift below the width of the
        // mask.
        if (frame - m_lastUpdateFrame >= period || !bot->m_trajectoryEnabled ||
            bot->IsTrajectoryFullUpdateRequested() || bot->m_progressRelocated ||
            bot->IsValidityRecomputationRequested() || bot->m_trajectoryStopFlag || status > 8 ||
            !((0x1D3u >> status) & 1u) ||
            bot->m_progressOnPathStatus == ProgressOnPathStatus_ToBeRecomputed ||
            (event && event->m_stopFlag == 1) || m_targetIsForced || m_decision == 2)
            return true;
        // Whether the target needs a new look before this bot's next turn.
        const float ahead = float(wait) * dt;
        // The reevaluation threshold is compared with squared distances: 0.25 means 0.5 away from
        // the progress position, and the factor 4 doubles that to 1.0 for the move since the
        // previous position.
        if (m_decision == 0) {
            const float reach = ReachRadius(), travel = ahead * bot->GetMaxDesiredLinearSpeed();
            const float near = reach > travel ? reach : travel;
            const float threshold = m_target.m_reevaluationThreshold;
            const Vec3f &target = m_target.m_positionOnLivePath.GetPositionOnPath().GetPosition();
            if (SquareDistance3d(bot->m_position, target) < near * near ||
                threshold <= SquareDistance2d(bot->m_position,
                                              bot->m_progressOnPath.GetPositionOnPath().GetPosition()) ||
                SquareDistance2d(bot->m_position, bot->m_previousPosition) >= 4.0f * threshold)
                return true;
        }
        const BotConfig *config = bot->GetConfig();
        return config && config->m_enableCustomShortcutTest && m_customShortcutTest &&
               m_customShortcutTest->IsUpdateNeeded(bot, ahead);
    }

private:
    // Lower limit of the near distance in IsUpdateDue, so that a slow or halted bot close to its
    // target still gets an update.
    float ReachRadius() const { return m_config.m_shortcutParameterB; }
    bool ProgressInSight(TargetOnPathComputer<TraverseLogic> &computer) {
        Bot *bot = GetBot();
        // Off the mesh, or with no progress, the ray proves nothing.
        if (bot->m_progressOnPath.GetPositionOnPath().GetOnPathStatus() == OnPathStatus_Undefined ||
            !bot->GetNavTrianglePtr(bot->GetDatabase()).IsValid())
            return true;
        // A temporary target placed at the progress, so the visibility check leaves m_target
        // alone.
        TargetOnPath atProgress;
        atProgress.m_positionOnLivePath = bot->m_progressOnPath;
        float cost = FLT_MAX;
        return computer.CheckVisibility(bot, atProgress, cost);
    }
};

} // namespace Ostra
