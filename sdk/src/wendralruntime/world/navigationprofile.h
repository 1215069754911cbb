#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/navmesh/traverselogicobsoletechecker.h"
#include "wendralruntime/pathfollower/arrivalpredicate.h"

namespace Ostra {

class AvoidanceComputer;
class AvoidanceSolver;
class BaseAStarQuery;
class Bot;
class PathFollower;
class Trajectory;

// What a world keeps per traverse-logic type; the world refuses a profile whose traverse logic
// still defines a function removed from the base's interface. Its index is its position in the
// world's profiles.
class NavigationProfile : public RefCountImpl {
public:
    static constexpr u32 NoIndex = 0xFFFFFFFFu;

    // The default traverse logic's profile.
    NavigationProfile();
    // The profile of a logic derived from SimpleTraverseLogic, as TraverseLogicObsoleteFunctions::Of
    // records it.
    explicit NavigationProfile(const TraverseLogicObsoleteFunctions &logicFunctions)
        : m_logicFunctions(logicFunctions) {}
    ~NavigationProfile() override;

    // True when the traverse logic defines none of the removed functions; logs them otherwise.
    bool CheckTraverseLogic() const;

    u32 GetIndex() const { return m_index; }
    void SetIndex(u32 index) { m_index = index; }

    // Made on the first request and kept; every request is a further counted reference.
    Ptr<ArrivalPredicate> GetArrivalPredicate();

    // A bot's path-following components for this profile's traverse logic; the base makes those of
    // the default logic, a profile of another logic makes its own.
    virtual Ptr<BaseAStarQuery> CreatePathFinderQuery();
    virtual Ptr<PathFollower> CreatePathFollower();
    virtual Ptr<Trajectory> CreateTrajectory(Bot *bot);
    // Where the bot gets by moving with the velocity for dt on the mesh, as this profile's traverse
    // logic allows.
    virtual Vec3f MoveBotOnNavMesh(Bot &bot, const Vec3f &velocity, float dt);
    // The profile's one avoidance computer and solver, made on the first request; the computer runs
    // the solver.
    Ptr<AvoidanceComputer> GetAvoidanceComputer();
    virtual AvoidanceSolver *CreateAvoidanceSolver();

private:
    Ptr<ArrivalPredicate> m_arrivalPredicate;
    Ptr<AvoidanceComputer> m_avoidanceComputer;
    Ptr<AvoidanceSolver> m_avoidanceSolver;
    TraverseLogicObsoleteFunctions m_logicFunctions;
    u32 m_index = NoIndex;
};

} // namespace Ostra
