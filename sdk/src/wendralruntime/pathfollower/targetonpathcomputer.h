// The target on path of a bot's shortcut trajectory, per traverse logic: kept visible from the bot,
// searched back along the path when it is not, pushed forward while going straight costs no more
// than following the path.
#pragma once

#include "wendralruntime/navgraph/navgraph.h"
#include "wendralruntime/path/pathgeometry.h"
#include "wendralruntime/pathfollower/targetonpath.h"
#include "wendralruntime/pathfollower/targetonpathcandidatedisplay.h"
#include "wendralruntime/queries/findfirstvisiblepositiononpathquery.h"
#include "wendralruntime/queries/raycangoquery.h"
#include "wendralruntime/visualsystem/displaylistscope.h"
#include "wendralruntime/world/bot.h"
#include "wendralruntime/world/world.h"

#include <cfloat>

namespace Ostra {

namespace TargetOnPathSteps {

// An undefined status counts as the bound too, so the loops that step forward stop on an unusable
// position instead of walking it. With three events, being on index 2 is the bound (2 + 1 >= 3);
// being on index 1, or between two events, is not.
inline bool IsAtUpperBound(const PositionOnLivePath &p) {
    const PathEventList *list = p.GetEventList();
    return p.GetOnEventListStatus() == OnEventListStatus_Undefined ||
           (p.GetOnEventListStatus() == OnEventListStatus_OnEvent && list &&
            p.GetEventListIndex() + 1 >= list->GetEventCount());
}

// Null between two events, without a list, or when the index lies past the list's end, so callers
// test the result before reading a flag.
inline const PathEvent *CurrentEvent(const PositionOnLivePath &p) {
    const PathEventList *list = p.GetEventList();
    return p.GetOnEventListStatus() == OnEventListStatus_OnEvent && list &&
                   p.GetEventListIndex() < list->GetEventCount()
               ? &list->GetEvent(p.GetEventListIndex())
               : nullptr;
}

} // namespace TargetOnPathSteps

// The price of the straight move from a point to the position, by the edge behind it. A valid
// start triangle, the one the point lies in, spares the ray its search.
template <typename TraverseLogic>
void ComputeMoveCost(PositionOnLivePath &position, void *data, const Vec3f &from, i32 marginMode, float &cost,
                     const NavTrianglePtr *startTriangle = nullptr) {
    // The cost is written only when a price is found: without a path or a database, or when the
    // ray fails, it keeps the caller's value. Callers therefore set it beforehand, as
    // EvaluateNextCandidate does with 0.
    const PositionOnPath &at = position.GetPositionOnPath();
    Path *path = at.GetPath();
    if (!path) return;
    // On the navmesh the price depends on the ground crossed, so a ray measures it. For any other
    // edge the straight distance, times the edge's factor, stands in for it.
    if (at.GetEdgeTypeToMoveBackward() == PathEdgeType_OnNavMesh) {
        if (!path->m_database) return;
        // On the stack: a heap block per ray cost a tenth of the candidates' time.
        RayCanGoQuery<TraverseLogic> ray;
        ray.BindToDatabase(path->m_database);
        ray.SetTraverseLogicUserData(data);
        ray.Initialize(from, at.GetPosition());
        if (startTriangle && startTriangle->IsValid()) ray.SetStartTrianglePtr(*startTriangle);
        ray.SetMarginMode(u32(marginMode));
        ray.SetComputeCostMode(1);
        ray.SetPerformQueryStat(PerformQueryStat_TargetOnPathShortcutForward);
        ray.PerformQuery();
        // A blocked ray leaves the cost as it came in.
        if (ray.GetResult() == RayCanGoQueryResult_Success) cost = ray.GetCost();
        return;
    }
    // Stays 1 unless the traverse logic writes another value: 6 units at a factor of 1.5 cost 9,
    // at the default 6.
    float factor = 1.0f;
    const u32 e = at.GetEdgeIndexToMoveBackward();
    // For a logic that tests nothing the whole block is dropped at compile time, so the factor
    // keeps its default.
    if constexpr (!TraverseLogic::TestsNothing) {
        if (at.GetEdgeTypeToMoveBackward() == PathEdgeType_OnNavGraph && data) {
            const NavGraphEdgePtr &edge = path->EdgeNavGraphEdge(e);
            if (edge.IsValid()) {
                const NavGraphEdgeRawPtr raw{edge.m_navGraph.Get(), edge.m_startVertexIndex,
                                             edge.m_neighborNumber};
                // A refusal is only logged. The move is still priced below, with whatever factor
                // the call left.
                if (!TraverseLogic::CanTraverseNavGraphEdge(data, raw, &factor))
                    OSTRA_LOG_WARNING(
                        "as we are moving along the Path, The CanTraverseNavTag shoulf have succeeded");
            }
        }
    }
    cost = Distance3d(from, at.GetPosition()) * factor;
}

// One bounded step forward (never past a node or an event); false at the upper bound, where the
// position stays.
inline bool MoveForwardOneStep(PositionOnLivePath &position, float step) {
    // The false return lets EvaluateNextCandidate tell a step that moved from one that had nowhere
    // to go, and so skip pricing a step of no length.
    if (TargetOnPathSteps::IsAtUpperBound(position)) return false;
    position.GetPositionOnPath().MoveForwardToNextPathNodeOrByDistance(step);
    // The event index follows the position, so it is brought up to date after the move;
    // IsAtUpperBound and CurrentEvent read it next.
    position.UpdateEventIndexAfterMoveForward();
    return true;
}

// ComputeTargetOnPath and ValidateTargetOnPath are the entries that set up the shared state: both
// start with TakeRecord, which the rays and the backward search rely on through m_record. Each
// then checks the current target, falls back to SearchBackward when it is hidden, and may push it
// forward with TryShortcutForward. The cost found by the first two steps is the reference the
// forward search compares its candidates with. Calling a later step alone would run it with the
// record and arrival of an earlier update.
template <typename TraverseLogic> class TargetOnPathComputer {
public:
    explicit TargetOnPathComputer(const ShortcutTrajectoryConfig &config) : m_config(config) {}

    float ReevaluationFactor() const { return m_config.m_shortcutParameterA; }
    float ReachRadius() const { return m_config.m_shortcutParameterB; }
    float ForwardSampling() const { return m_config.m_shortcutParameterC; }
    float MaxForwardDistance() const { return m_config.m_avoidanceLookAheadDistance; }
    float BackwardSampling() const { return m_config.m_shortcutParameterD; }
    float MaxBackwardDistance() const { return m_config.m_shortcutParameterE; }

    // Returns 0 only when the target is hidden and nothing visible was found behind it. A
    // throttled or fruitless forward search still returns 1, since its own code is dropped.
    i32 ComputeTargetOnPath(Bot *bot, TargetOnPath &target, float dt, bool keepTarget) {
        TakeRecord(bot);
        const PositionOnPath &at = target.m_positionOnLivePath.GetPositionOnPath();
        const PathEdgeType backward = at.GetEdgeTypeToMoveBackward();
        // FLT_MAX means "not priced yet"; TryShortcutForward checks for it.
        float cost = FLT_MAX;
        // Only a target reached over the navmesh is tested by a ray. With another kind of edge
        // behind it, the cost stays unset and the update ends in UpdateTargetWithoutShortcut.
        if (backward == PathEdgeType_OnNavMesh && !CheckVisibility(bot, target, cost)) {
            target.m_targetStatus = TargetOnPath::Status_Unconfirmed;
            if (!SearchBackward(bot, target, cost)) return 0;
        }
        // Nothing lies ahead to shortcut to, so the target stays where it is.
        if (TargetOnPathSteps::IsAtUpperBound(target.m_positionOnLivePath)) return 1;
        if (at.GetOnPathStatus() == OnPathStatus_Undefined)
            OSTRA_LOG_ERROR("Error, The OnPathStatus is undefined");
        // Shortcutting needs navmesh on both sides of the target: behind it for the cost just
        // computed, ahead of it for the candidates.
        if (backward == PathEdgeType_OnNavMesh && at.GetEdgeTypeToMoveOn() == PathEdgeType_OnNavMesh) {
            TryShortcutForward(bot, target, dt, cost, backward, keepTarget);
            return 1;
        }
        return UpdateTargetWithoutShortcut(bot, target, dt, keepTarget);
    }

    // Unlike ComputeTargetOnPath, this refuses at once when the path leaves the navmesh at the
    // target or the bot has no valid triangle. A return of 1 does not by itself mean visible: the
    // status has to be read as well.
    i32 ValidateTargetOnPath(Bot *bot, TargetOnPath &target, float dt, bool keepTarget) {
        TakeRecord(bot);
        const PositionOnPath &at = target.m_positionOnLivePath.GetPositionOnPath();
        if (at.GetOnPathStatus() == OnPathStatus_Undefined)
            OSTRA_LOG_ERROR("Error, The OnPathStatus is undefined");
        if (at.GetEdgeTypeToMoveOn() != PathEdgeType_OnNavMesh ||
            !bot->GetNavTrianglePtr(bot->GetDatabase()).IsValid())
            return 0;
        float cost = FLT_MAX;
        if (!CheckVisibility(bot, target, cost)) {
            target.m_targetStatus = TargetOnPath::Status_Unconfirmed;
            if (!SearchBackward(bot, target, cost)) return 0;
            // The search may have stopped at a point reached by an edge off the navmesh. It is
            // accepted but left unconfirmed, and no shortcut is tried from it.
            if (at.GetEdgeTypeToMoveBackward() != PathEdgeType_OnNavMesh) {
                target.m_targetStatus = TargetOnPath::Status_Unconfirmed;
                return 1;
            }
        }
        if (!TargetOnPathSteps::IsAtUpperBound(target.m_positionOnLivePath)) {
            TryShortcutForward(bot, target, dt, cost, PathEdgeType_OnNavMesh, keepTarget);
            // Set whatever the forward search answered, since the target was seen before it and is
            // replaced only by an accepted candidate. At the upper bound the status already comes
            // from CheckVisibility or SearchBackward.
            target.m_targetStatus = TargetOnPath::Status_Visible;
        }
        return 1;
    }

    bool CheckVisibility(Bot *bot, TargetOnPath &target, float &cost) {
        RayCanGoQuery<TraverseLogic> ray;
        // The target's own margin mode only decides between 5 and 0 here: a target found with mode
        // 4 is checked with 5, one found with 0 is checked with 0.
        PrepareRay(ray, bot, target.m_marginMode != 0 ? 5 : 0, PerformQueryStat_TargetOnPathIsStillVisible);
        ray.Initialize(bot->m_position, target.m_positionOnLivePath.GetPositionOnPath().GetPosition());
        ray.SetStartTrianglePtr(bot->GetNavTrianglePtr(bot->GetDatabase()));
        ray.PerformQuery();
        {
            DisplayListScope list(DebugListManager(bot), true);
            list.SetNameGroupAndElement("VisibilityCheck", "TargetOnPath", bot->GetRegistryIndex());
            DrawCandidateRay(list, bot->m_position,
                             target.m_positionOnLivePath.GetPositionOnPath().GetPosition(),
                             target.m_marginMode != 0 ? 5 : 0, IntegerPrecision(bot),
                             ray.GetResult() == RayCanGoQueryResult_Success);
        }
        // Written even when the ray failed. A failed check is followed by SearchBackward, which
        // overwrites the cost when it finds a position; otherwise the update ends without using
        // it.
        cost = ray.GetCost();
        if (ray.GetResult() != RayCanGoQueryResult_Success) return false;
        // The forward search begins at this very position, so its first step can reuse the
        // triangle found here.
        KeepArrival(ray);
        target.m_targetStatus = TargetOnPath::Status_Visible;
        return true;
    }

    // The target's position, margin mode and cost change only once a position is found; on failure
    // they stay as they were.
    bool SearchBackward(Bot *bot, TargetOnPath &target, float &cost) {
        PositionOnLivePath &position = target.m_positionOnLivePath;
        // With no usable event status, or already at the lower bound, there is no path behind to
        // search.
        if (position.GetOnEventListStatus() == OnEventListStatus_Undefined || position.IsOnLowerBound())
            return false;
        // The far end of the search is a copy moved back by at most MaxBackwardDistance, so the
        // target itself does not move while the query looks for a visible point between the two.
        PositionOnLivePath lower = position;
        lower.GetPositionOnPath().MoveBackwardOnPath(MaxBackwardDistance());
        lower.UpdateEventIndexAfterMoveBackward();
        Ptr<FindFirstVisiblePositionOnPathQuery<TraverseLogic>> query;
        query.Adopt(new FindFirstVisiblePositionOnPathQuery<TraverseLogic>());
        query->BindToDatabase(bot->GetDatabase());
        query->SetTraverseLogicUserData(&m_record);
        query->Initialize(position.GetPositionOnPath(), lower.GetPositionOnPath(), bot->m_position,
                          bot->GetNavTrianglePtr(bot->GetDatabase()), BackwardSampling(), 4);
        query->SetPerformQueryStat(PerformQueryStat_TargetOnPathSearchBackward);
        DisplayListScope list(DebugListManager(bot), true);
        list.SetNameGroupAndElement("BackwardSearch", "TargetOnPath", bot->GetRegistryIndex());
        if (list.IsOpen()) query->SetDisplayList(&list);
        query->PerformQuery();
        if (query->GetResult() != FindFirstVisiblePositionOnPathResult_Found) return false;
        target.m_targetStatus = TargetOnPath::Status_Visible;
        position.GetPositionOnPath() = query->GetResultPosition();
        // The query yields a place on the path only, so the event index has to be found again for
        // it. The step bounds depend on that index.
        position.ComputeEventIndexBackward();
        target.m_marginMode = query->GetMarginMode();
        // Becomes the cost to beat in TryShortcutForward. The arrival triangle is not refreshed
        // here, so the first forward step prices itself without a start triangle.
        cost = query->GetCost();
        return true;
    }

    // 0 throttled, 1 moved, 2 kept; nothing at all when the target is to be kept.
    i32 TryShortcutForward(Bot *bot, TargetOnPath &target, float dt, float cost, PathEdgeType backward,
                           bool keepTarget) {
        if (keepTarget) return 1;
        const Vec3f &at = target.m_positionOnLivePath.GetPositionOnPath().GetPosition();
        const float d2 = SquareDistance2d(bot->m_position, at);
        // A squared distance, as are the values it is compared with.
        const float v = target.m_reevaluationThreshold;
        const float reach = ReachRadius();
        // Each test is cheap and spares the rays while little has changed. With a threshold of 4,
        // the search is due within about 2.8 units of the target (d2 <= 8), 2 units from the
        // progress on the path, or 4 units from the previous position (16 >= 4 * 4). A threshold
        // of 0 makes it due every time.
        const bool due =
            bot->IsTrajectoryFullUpdateRequested() || d2 <= reach * reach || d2 <= 2.0f * v ||
            SquareDistance2d(bot->m_position, bot->m_progressOnPath.GetPositionOnPath().GetPosition()) >= v ||
            SquareDistance2d(bot->m_position, bot->m_previousPosition) >= 4.0f * v;
        if (!due) return 0;
        DisplayListScope list(DebugListManager(bot), true);
        list.SetNameGroupAndElement("ValidCandidate", "TargetOnPath", bot->GetRegistryIndex());
        DisplayListScope *drawn = list.IsOpen() ? &list : nullptr;
        if (backward != PathEdgeType_OnNavMesh) {
            if (cost != FLT_MAX) OSTRA_LOG_ERROR("In this case no cost should have computed for current TOP");
            // With an edge off the navmesh behind the target no cost exists yet, so it is computed
            // now. If the target cannot be reached by a ray there is nothing to compare with, and
            // it is kept with its threshold unchanged.
            if (ComputeCostToPosition(bot, at, 5, cost, drawn) != 0) return 2;
        } else if (cost == FLT_MAX) {
            OSTRA_LOG_ERROR(
                "We should have computed a valid cost to current TargetOnPath to decide whether we can "
                "shortcut.");
        }
        // The search walks a copy; the target is replaced only after the loop.
        TargetOnPath candidate = target;
        const float step = dt * bot->GetMaxDesiredLinearSpeed();
        // The first candidate drops its margin when the target is within one update's travel. With
        // dt 0.1 and speed 5 the step is 0.5: a target 0.4 away gives mode 0, one 1 away gives 4.
        // Later candidates use 4.
        candidate.m_marginMode = d2 > step * step ? 4 : 0;
        TargetOnPath best;
        best.m_positionOnLivePath.SetEventList(target.m_positionOnLivePath.GetEventList());
        float bestCost = cost;
        while (!TargetOnPathSteps::IsAtUpperBound(candidate.m_positionOnLivePath)) {
            // Stops at the first rejected candidate, or at an accepted one beyond which the search
            // may not go. Later points are not tried, even if they would be visible.
            if (EvaluateNextCandidate(bot, candidate, best, bestCost, drawn)) break;
            candidate.m_marginMode = 4;
        }
        // The position of best stays undefined until a candidate is accepted, which is how a
        // fruitless search is recognised.
        if (best.m_positionOnLivePath.GetPositionOnPath().GetOnPathStatus() != OnPathStatus_Undefined) {
            target.m_positionOnLivePath = best.m_positionOnLivePath;
            target.m_targetStatus = best.m_targetStatus;
            target.m_marginMode = best.m_marginMode;
            // Proportional to the squared distance to the new target: at 10 units and a factor of
            // 0.04 it is 4. A far target is thus reconsidered after a longer move than a near one.
            target.m_reevaluationThreshold =
                ReevaluationFactor() *
                SquareDistance2d(bot->m_position,
                                 target.m_positionOnLivePath.GetPositionOnPath().GetPosition());
            return 1;
        }
        // The threshold is renewed for a kept target too, so a fruitless search is throttled like
        // a successful one.
        target.m_reevaluationThreshold = ReevaluationFactor() * d2;
        return 2;
    }

    // True: stop the search.
    bool EvaluateNextCandidate(Bot *bot, TargetOnPath &candidate, TargetOnPath &best, float &bestCost,
                               DisplayListScope *list = nullptr) {
        PositionOnLivePath &position = candidate.m_positionOnLivePath;
        // Only logged; the evaluation goes on with the list the position has.
        if (position.GetEventList() != &bot->m_livePath.m_validityInterval.m_eventList)
            OSTRA_LOG_ERROR("Error, the PositionOnLivePath should be associated to the current Bot");
        // Asked before the move, so it concerns the point this step starts from. Having reached it
        // waives both the cost comparison and the wrong-floor rejection below.
        const bool reached =
            bot->HasReachedPosition(position.GetPositionOnPath().GetPosition(), ReachRadius());
        // The last ray that arrived where this step starts found its triangle.
        const Vec3f from = position.GetPositionOnPath().GetPosition();
        // Copied before ComputeCostToPosition runs, because a successful ray there replaces
        // m_arrival with the new position's triangle.
        NavTrianglePtr fromTriangle;
        // The exact comparison is meant: the triangle belongs to that one point, and a merely
        // close point may lie in another triangle.
        if (m_arrival.IsValid() && m_arrivalPos.x == from.x && m_arrivalPos.y == from.y &&
            m_arrivalPos.z == from.z)
            fromTriangle = m_arrival;
        const bool moved = MoveForwardOneStep(position, ForwardSampling());
        float shortcutCost = FLT_MAX;
        const i32 r = ComputeCostToPosition(bot, position.GetPositionOnPath().GetPosition(),
                                            candidate.m_marginMode, shortcutCost, list);
        // The step's price along the path decides only a reachable shortcut not yet reached that
        // costs more than the best one: a price is never negative, so below that the search goes on
        // whatever it is, and the ray that prices the step is left out.
        float pathCost = 0.0f;
        if (moved && r == 0 && !reached && shortcutCost > bestCost + 0.001f)
            ComputeMoveCost<TraverseLogic>(position, &m_record, from, candidate.m_marginMode, pathCost,
                                           fromTriangle.IsValid() ? &fromTriangle : nullptr);
        // With a best cost of 10 and a shortcut of 12, a step priced 3 is accepted (12 <= 13.001)
        // and one priced 1.5 ends the search (12 > 11.501). Results 2 and 3 end it even when the
        // start was reached.
        if ((r == 0 && !reached && shortcutCost > pathCost + bestCost + 0.001f) || (r == 1 && !reached) ||
            r == 2 || r == 3)
            return true;
        best = candidate;
        // The next candidate is compared with the last accepted one, not with the cheapest so far,
        // so the reference can rise along the path.
        bestCost = shortcutCost;
        const PathEvent *event = TargetOnPathSteps::CurrentEvent(position);
        // The candidate is already kept here. The search just may not go past the upper bound, an
        // event flagged as a stop, or a point where the path leaves the navmesh.
        return TargetOnPathSteps::IsAtUpperBound(position) || (event && event->m_stopFlag == 1) ||
               position.GetPositionOnPath().GetEdgeTypeToMoveOn() != PathEdgeType_OnNavMesh;
    }

    // 0 reachable (cost written), 1 reachable on another floor (cost written), 2 not, 3 too far.
    // With a display list the ray is drawn there, with the capsule of the margin mode when it has one.
    i32 ComputeCostToPosition(Bot *bot, const Vec3f &position, i32 marginMode, float &cost,
                              DisplayListScope *list = nullptr) {
        // Tested first to spare the ray. The cost is left untouched for results 2 and 3, so it
        // still holds the caller's value.
        if (Distance3d(bot->m_position, position) > MaxForwardDistance()) return 3;
        RayCanGoQuery<TraverseLogic> ray;
        PrepareRay(ray, bot, marginMode, PerformQueryStat_TargetOnPathShortcutForward);
        ray.Initialize(bot->m_position, position);
        ray.SetStartTrianglePtr(bot->GetNavTrianglePtr(bot->GetDatabase()));
        ray.PerformQuery();
        if (list)
            DrawCandidateRay(*list, bot->m_position, position, u32(marginMode), IntegerPrecision(bot),
                             ray.GetResult() == RayCanGoQueryResult_Success);
        switch (ray.GetResult()) {
        case RayCanGoQueryResult_Success:
            KeepArrival(ray);
            cost = ray.GetCost();
            return 0;
        case RayCanGoQueryResult_ArrivalInWrongFloor:
            // The arrival is not kept, as the ray ended on another floor than the position's; the
            // next step then searches for its triangle itself.
            cost = ray.GetCost();
            return 1;
        default:
            return 2;
        }
    }

    // Used when an edge off the navmesh touches the target. The target is held until the bot is
    // close, then moved past that edge or handed to the bot's progress on the path.
    i32 UpdateTargetWithoutShortcut(Bot *bot, TargetOnPath &target, float dt, bool keepTarget) {
        if (target.m_targetStatus != TargetOnPath::Status_Unconfirmed &&
            target.m_targetStatus != TargetOnPath::Status_Visible)
            target.m_targetStatus = TargetOnPath::Status_Unconfirmed;
        if (keepTarget) return 1;
        PositionOnLivePath &position = target.m_positionOnLivePath;
        const float reach = ReachRadius(), step = dt * bot->GetMaxDesiredLinearSpeed();
        // The larger of the reach radius and one update's travel, squared, so a fast bot does not
        // step over the target unnoticed. With a radius of 0.3 and a step of 0.5 the limit is
        // 0.25, and a target 0.4 away (0.16) counts as near.
        const float near = reach * reach > step * step ? reach * reach : step * step;
        if (SquareDistance3d(bot->m_position, position.GetPositionOnPath().GetPosition()) >= near) return 1;
        if (position.GetPositionOnPath().GetEdgeTypeToMoveOn() != PathEdgeType_OnNavMesh) {
            if (!TargetOnPathSteps::IsAtUpperBound(position)) {
                // Stops at the next path node if that comes before the distance runs out, so one
                // call does not skip a node.
                position.GetPositionOnPath().MoveForwardToNextPathNodeOrByDistance(MaxForwardDistance());
                position.UpdateEventIndexAfterMoveForward();
            }
            target.m_targetStatus = TargetOnPath::Status_Unconfirmed;
            return 1;
        }
        // The call gets a copy, so changes made to the target during it cannot alter its argument.
        const PositionOnLivePath copy = position;
        const i32 code = bot->ForceProgressOnLivePath(copy);
        if (code >= 5 && code <= 7) bot->m_progressOnPathStatus = ProgressOnPathStatus_AtEndOfLivePath;
        return 1;
    }

private:
    // The lists of the bot's detailed debug level, in the development build only; none otherwise.
    static DisplayListManager *DebugListManager(const Bot *bot) {
#ifdef WENDRAL_DEV
        // Callers hand the null result to a DisplayListScope and test IsOpen before passing the
        // list on.
        const World *world = bot->GetWorld();
        if (bot->GetVisualDebugLevel() == 2 && world) return world->GetDisplayListManager();
#else
        (void)bot;
#endif
        return nullptr;
    }
    static float IntegerPrecision(const Bot *bot) {
        const Database *database = bot->GetDatabase();
        // Without a database the capsule is drawn with a scale of 1.
        return database ? database->m_genMetrics.integerPrecision : 1.0f;
    }
    // Run at the start of each update: it picks up the bot's current user data and forgets the
    // last arrival, so a triangle is not reused across updates.
    void TakeRecord(Bot *bot) {
        m_record.m_data = bot->m_traverseLogicUserData;
        m_record.m_value = bot->GetContextValue();
        m_arrival.Invalidate();
    }
    // Called for successful rays only. The triangle and its point are stored together, as
    // EvaluateNextCandidate trusts one only when the other matches.
    void KeepArrival(const RayCanGoQuery<TraverseLogic> &ray) {
        m_arrival = ray.GetArrivalTrianglePtr();
        m_arrivalPos = ray.GetDestPos();
    }
    // Leaves the end points, start triangle and execution to the caller. The ray receives the
    // address of m_record, so it must not outlive this object.
    void PrepareRay(RayCanGoQuery<TraverseLogic> &ray, Bot *bot, i32 marginMode, u32 category) {
        ray.BindToDatabase(bot->GetDatabase());
        ray.SetTraverseLogicUserData(&m_record);
        ray.SetMarginMode(u32(marginMode));
        ray.SetComputeCostMode(1);
        ray.SetPerformQueryStat(category);
    }

    // Held by value: a later change to the configuration given to the constructor is not seen
    // here.
    ShortcutTrajectoryConfig m_config;
    PathFollowingTraverseLogicRecord m_record;
    // Where the last successful ray of this update arrived, and its triangle.
    NavTrianglePtr m_arrival;
    // Meaningful only while m_arrival is valid.
    Vec3f m_arrivalPos;
};

} // namespace Ostra
