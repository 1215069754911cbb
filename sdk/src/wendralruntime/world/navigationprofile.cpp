#include "wendralruntime/world/navigationprofile.h"

#include "wendralruntime/pathfollower/avoidancecomputer.h"
#include "wendralruntime/pathfollower/avoidancenavmeshtests.h"
#include "wendralruntime/pathfollower/traverselogicshortcuttrajectory.h"
#include "wendralruntime/queries/astarquery.h"
#include "wendralruntime/queries/utils/defaulttraverselogic.h"
#include "wendralruntime/world/botmoveonnavmesh.h"

namespace Ostra {

NavigationProfile::NavigationProfile()
    : m_logicFunctions(TraverseLogicObsoleteFunctions::Of<DefaultTraverseLogic>()) {}

NavigationProfile::~NavigationProfile() = default;

bool NavigationProfile::CheckTraverseLogic() const {
    return TraverseLogicObsoleteChecker::Check(TraverseLogicObsoleteFunctions::Of<SimpleTraverseLogic>(),
                                               m_logicFunctions);
}

Ptr<ArrivalPredicate> NavigationProfile::GetArrivalPredicate() {
    if (!m_arrivalPredicate) m_arrivalPredicate.Adopt(new ArrivalPredicate());
    return m_arrivalPredicate;
}

Ptr<BaseAStarQuery> NavigationProfile::CreatePathFinderQuery() {
    Ptr<BaseAStarQuery> query;
    query.Adopt(new AStarQuery<DefaultTraverseLogic>());
    return query;
}

Ptr<PathFollower> NavigationProfile::CreatePathFollower() {
    Ptr<PathFollower> follower;
    follower.Adopt(new TraverseLogicPathFollower<DefaultTraverseLogic>());
    return follower;
}

Ptr<Trajectory> NavigationProfile::CreateTrajectory(Bot *bot) {
    Ptr<Trajectory> trajectory;
    trajectory.Adopt(new Trajectory(bot));
    Ptr<ShortcutTrajectory> shortcut;
    shortcut.Adopt(new TraverseLogicShortcutTrajectory<DefaultTraverseLogic>(trajectory.Get()));
    trajectory->SetShortcutTrajectory(shortcut.Get());
    trajectory->m_avoidanceComputer = GetAvoidanceComputer();
    return trajectory;
}

Ptr<AvoidanceComputer> NavigationProfile::GetAvoidanceComputer() {
    if (!m_avoidanceComputer) m_avoidanceComputer.Adopt(new AvoidanceComputer(CreateAvoidanceSolver()));
    return m_avoidanceComputer;
}

AvoidanceSolver *NavigationProfile::CreateAvoidanceSolver() {
    if (!m_avoidanceSolver)
        m_avoidanceSolver.Adopt(new AvoidanceSolver(AvoidanceNavMeshTestsOf<DefaultTraverseLogic>()));
    return m_avoidanceSolver.Get();
}

Vec3f NavigationProfile::MoveBotOnNavMesh(Bot &bot, const Vec3f &velocity, float dt) {
    return MoveBotOnNavMesh<DefaultTraverseLogic>(bot, velocity, dt);
}

} // namespace Ostra
