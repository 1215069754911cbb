// The navigation profile of one traverse logic.
#pragma once

#include "wendralruntime/pathfollower/avoidancenavmeshtests.h"
#include "wendralruntime/pathfollower/traverselogicshortcuttrajectory.h"
#include "wendralruntime/queries/astarquery.h"
#include "wendralruntime/queries/raycangoquery.h"
#include "wendralruntime/world/botmoveonnavmesh.h"
#include "wendralruntime/world/navigationprofile.h"

namespace Ostra {

// Queries, moves and avoidance read the bot's traverse-logic data as TraverseLogic does; path
// following hands its queries the record of FollowingLogic (the same logic, or one reading the
// data through a pointer).
template <typename TraverseLogic, typename FollowingLogic = TraverseLogic>
class BotComponentFactory : public NavigationProfile {
public:
    BotComponentFactory() : NavigationProfile(TraverseLogicObsoleteFunctions::Of<TraverseLogic>()) {}
    // Checked against another logic's record: a logic that shares these instances.
    explicit BotComponentFactory(const TraverseLogicObsoleteFunctions &logicFunctions)
        : NavigationProfile(logicFunctions) {}

    Ptr<BaseAStarQuery> CreateAStarQuery() override {
        Ptr<BaseAStarQuery> query;
        query.Adopt(new AStarQuery<TraverseLogic>());
        query->m_pathTag = GetTag();
        return query;
    }
    Ptr<PathFollower> GetPathFollower() override {
        if (!m_pathFollower) {
            m_pathFollower.Adopt(new TraverseLogicPathFollower<FollowingLogic>());
            m_pathFollower->SetEventListObserver(GetTargetOnPathComponent().Get());
            m_pathFollower->SetEventCrossingCheck(GetEventCrossingCheck().Get());
        }
        return m_pathFollower;
    }
    Ptr<Trajectory> CreateTrajectory(Bot *bot) override {
        Ptr<Trajectory> trajectory;
        trajectory.Adopt(new Trajectory(bot));
        Ptr<ShortcutTrajectory> shortcut;
        shortcut.Adopt(new TraverseLogicShortcutTrajectory<FollowingLogic>(trajectory.Get()));
        trajectory->SetShortcutTrajectory(shortcut.Get());
        trajectory->m_avoidanceComputer = GetAvoidanceComputer();
        return trajectory;
    }
    AvoidanceSolver *GetAvoidanceSolver() override {
        if (!m_avoidanceSolver)
            m_avoidanceSolver.Adopt(new AvoidanceSolver(AvoidanceNavMeshTestsOf<TraverseLogic>()));
        return m_avoidanceSolver.Get();
    }
    Ptr<BaseRayCanGoQuery> CreateRayCanGoQuery() override {
        Ptr<BaseRayCanGoQuery> query;
        query.Adopt(new RayCanGoQuery<TraverseLogic>());
        return query;
    }
    Vec3f MoveBotOnNavMesh(Bot &bot, const Vec3f &velocity, float dt) override {
        return Ostra::MoveBotOnNavMesh<TraverseLogic>(bot, velocity, dt);
    }
};

using DefaultBotComponentFactory = BotComponentFactory<DefaultTraverseLogic>;

} // namespace Ostra
