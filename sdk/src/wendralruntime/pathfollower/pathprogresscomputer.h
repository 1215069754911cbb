// Keeps a bot's validity interval in step with its progress, per traverse logic.
#pragma once

#include "wendralruntime/log/log.h"
#include "wendralruntime/path/pathvalidityinterval.h"
#include "wendralruntime/world/bot.h"

namespace Ostra {

// Brings the validity interval up to date and then puts the bot's positions back in step with it.
// Its functions are static and keep no state: all they change lives in the bot, its live path and
// its manual control interval.
template <typename TraverseLogic> class PathProgressComputer {
public:
    static void UpdateValidityInterval(Bot *bot, PathEventListObserver *observer,
                                       PathFollowingTraverseLogicRecord &record) {
        PathValidityInterval &interval = bot->m_livePath.m_validityInterval;
        Path *path = bot->m_livePath.GetPath();
        ManualControlInterval &manual = bot->m_manualControlInterval;
        // The status picks the work: drop the progress, rebuild the interval around it, or extend
        // the interval forward. A status without a case skips to the check for a lost progress
        // below.
        switch (interval.m_validityStatus) {
        case PathValidityStatus_NotComputed:
            bot->m_progressOnPathStatus = ProgressOnPathStatus_None;
            bot->m_progressOnPathChannelSection.Invalidate();
            bot->m_progressOnPath.Clear();
            // Returning here skips the check below, so a bot without an interval ends with status
            // None and not Lost.
            return;
        case PathValidityStatus_ToBeRecomputed: {
            // Update turns a pending request into this status, so a request left standing would
            // rebuild the interval on each update.
            bot->ClearValidityRecomputationRequest();
            // The observer hears of the clearing while the old events are still in the list; an
            // empty list is not reported.
            if (observer && interval.m_eventList.GetEventCount())
                observer->OnEventListCleared(bot, &interval, 2);
            const BotConfig *config = bot->GetConfig();
            float backward = config ? config->m_pathFollowerConfig.m_validityBackwardDistance : 0.0f;
            float forward = config ? config->m_pathFollowerConfig.m_validityForwardDistance : 0.0f;
            if (config) {
                // As far ahead as the trajectory looks: the spline's distance or the target's reach.
                const float ahead = config->m_trajectoryMode == 1
                                        ? config->m_trajectoryConfig.m_splineDistance
                                        : config->m_shortcutTrajectoryConfig.m_avoidanceLookAheadDistance;
                // The larger distance wins: with forward 10 and ahead 15 the interval reaches 15,
                // with forward 20 it stays at 20.
                forward = forward > ahead ? forward : ahead;
            }
            const PositionOnPath &progress = bot->m_progressOnPath.GetPositionOnPath();
            // Both statuses are read before the interval changes; the upper one is handed on to
            // OnValidityIntervalUpdated, which acts on the state from before the rebuild.
            const ManualControlPositionStatus entry = manual.GetPositionStatus(manual.m_entry);
            const ManualControlPositionStatus upper = manual.GetUpperBoundStatus();
            if (entry > ManualControlPositionStatus_NotComputed) {
                // The interval is widened to take in the manual control section: a backward
                // distance of 5 and an entry at distance 8 give 13.
                backward += progress.GetDistanceToPosition(manual.m_entry.GetPositionOnPath());
                if (upper > ManualControlPositionStatus_NotComputed)
                    forward += progress.GetDistanceToPosition(manual.m_exit.GetPositionOnPath());
            }
            bot->m_validityIntervalUpdated = true;
            if (path) {
                // A copy, so that the centre stays fixed even if the bot's progress changes during
                // the computation.
                const PositionOnPath at = progress;
                interval.template ComputeAroundPosition<TraverseLogic>(path, &record, at, backward, forward);
            }
            OnValidityIntervalUpdated(bot, upper);
            if (observer && interval.m_eventList.GetEventCount())
                observer->OnEventsAdded(bot, &interval, 0, false);
            break;
        }
        case PathValidityStatus_Extendable:
        // Both statuses extend the list that is there, so the observer gets no clearing, only the
        // index from which events are to be read again.
        case PathValidityStatus_BackwardFailed: {
            const u32 before = interval.m_eventList.GetEventCount();
            bool merged = false;
            const ManualControlPositionStatus upper = manual.GetUpperBoundStatus();
            bot->m_validityIntervalUpdated = true;
            const BotConfig *config = bot->GetConfig();
            if (path)
                interval.template ExtendForward<TraverseLogic>(
                    path, &record, merged,
                    config ? config->m_pathFollowerConfig.m_validityForwardDistance : 0.0f);
            const u32 after = interval.m_eventList.GetEventCount();
            if (after < before) OSTRA_LOG_ERROR("We should have created node, and not delete them !");
            OnValidityIntervalUpdated(bot, upper);
            // Clamped to the list: an extension that lost events must not name one past it.
            u32 first = before >= (merged ? 2u : 1u) ? before - (merged ? 2u : 1u) : 0u;
            // With 5 events before, the range starts at 4, the last old event, or at 3 after a
            // merge. If only 2 events are left, it starts at 2.
            if (first > after) first = after;
            if (observer) observer->OnEventsAdded(bot, &interval, first, merged);
            break;
        }
        default:
            break;
        }
        PositionOnLivePath &progress = bot->m_progressOnPath;
        // This runs after a rebuild or an extension too, and overrides the ToBeRecomputed status
        // those have just set.
        if (interval.m_validityStatus == PathValidityStatus_PositionFailed ||
            progress.GetOnEventListStatus() == OnEventListStatus_Undefined ||
            progress.GetEventListIndex() == PositionOnLivePath::NoIndex) {
            bot->m_progressOnPathStatus = ProgressOnPathStatus_Lost;
            progress.Unlocate();
            manual.m_entry.Unlocate();
            manual.m_exit.Unlocate();
            bot->m_progressOnPathChannelSection.Invalidate();
        } else if (interval.m_eventList.GetEventCount() == 0) {
            OSTRA_LOG_ERROR("Error, if the pathEventlist is empty, no following can be process");
        }
    }

    // The event indices of the progress are found again first, then the manual control interval is
    // updated, and only then may its end move on to the next event.
    static void OnValidityIntervalUpdated(Bot *bot, ManualControlPositionStatus upper) {
        bot->m_progressOnPath.ComputeEventIndex();
        bot->m_manualControlInterval.Update();
        if (upper == ManualControlPositionStatus_ExtendableEnd)
            bot->m_manualControlInterval.ExtendToNextEvent();
        // ShortcutTrajectory::RefreshTargetFromProgress reads this flag and restarts its target
        // from the progress, as the target's event index may be stale.
        bot->m_progressRelocated = true;
        bot->m_progressOnPathStatus = ProgressOnPathStatus_ToBeRecomputed;
    }
};

// The path follower of one traverse logic.
template <typename TraverseLogic> class TraverseLogicPathFollower final : public PathFollower {
public:
    void Update(Bot *bot, float simulationTimeStep) override {
        // Without a path the request is not turned into a status, so it can wait until there is
        // one.
        if (bot->IsValidityRecomputationRequested() && bot->m_livePath.GetPath())
            bot->m_livePath.m_validityInterval.m_validityStatus = PathValidityStatus_ToBeRecomputed;
        // Cleared before the interval is updated, so the flag tells only of a relocation made by
        // this update.
        bot->m_progressRelocated = false;
        PathFollowingTraverseLogicRecord record{bot->m_traverseLogicUserData, bot->GetContextValue()};
        PathProgressComputer<TraverseLogic>::UpdateValidityInterval(bot, m_eventListObserver.Get(), record);
        // The interval step above has to run without a path too, since it is what clears the
        // progress.
        if (!bot->m_livePath.GetPath()) return;
        ComputeProgressOnPath(bot);
        // The record took the context value before the computation; it starts again from zero only
        // after an update that had a path.
        bot->SetContextValue(0.0f);
    }
};

} // namespace Ostra
