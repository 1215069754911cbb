/*
 * Builds the path-finding, path-following and movement parts of a bot that uses the cost-map
 * traverse logic. The A* query and the navmesh move use the variant whose user data is the
 * cost-map data itself; the path follower and shortcut trajectory use the one that reads it
 * through a pointer. User data travels as void *, so the compiler cannot catch a mix-up of the
 * two.
 */
#include "wendralruntime/plugin/navcostmapnavigationprofile.h"

#include "wendralruntime/pathfollower/traverselogicshortcuttrajectory.h"
#include "wendralruntime/plugin/navcostmaptraverselogicqueries.h"
#include "wendralruntime/world/botmoveonnavmesh.h"

namespace wendral_plugin {

using namespace Ostra;

NavCostMapNavigationProfile::NavCostMapNavigationProfile()
    : NavigationProfile(TraverseLogicObsoleteFunctions::Of<NavCostMapTraverseLogic>()) {}

Ptr<BaseAStarQuery> NavCostMapNavigationProfile::CreatePathFinderQuery() {
    Ptr<BaseAStarQuery> query;
    query.Adopt(new AStarQuery<NavCostMapTraverseLogic>());
    return query;
}

Ptr<PathFollower> NavCostMapNavigationProfile::CreatePathFollower() {
    Ptr<PathFollower> follower;
    follower.Adopt(new TraverseLogicPathFollower<NavCostMapTraverseLogicThroughPointer>());
    return follower;
}

Ptr<Trajectory> NavCostMapNavigationProfile::CreateTrajectory(Bot *bot) {
    Ptr<Trajectory> trajectory;
    trajectory.Adopt(new Trajectory(bot));
    Ptr<ShortcutTrajectory> shortcut;
    // Built after the trajectory, whose pointer its constructor takes.
    shortcut.Adopt(
        new TraverseLogicShortcutTrajectory<NavCostMapTraverseLogicThroughPointer>(trajectory.Get()));
    trajectory->SetShortcutTrajectory(shortcut.Get());
    return trajectory;
}

Vec3f NavCostMapNavigationProfile::MoveBotOnNavMesh(Bot &bot, const Vec3f &velocity, float dt) {
    return MoveBotOnNavMesh<NavCostMapTraverseLogic>(bot, velocity, dt);
}

} // namespace wendral_plugin
