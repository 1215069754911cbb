#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/navmesh/traverselogicobsoletechecker.h"
#include "wendralruntime/pathfollower/arrivalpredicate.h"

namespace Ostra {

class AvoidanceComputer;
class AvoidanceSolver;
class BaseAStarQuery;
class BaseRayCanGoQuery;
class Bot;
class PathEventListObserver;
class PathFollower;
class Trajectory;

// What a world keeps per traverse-logic type: the factory of its bots' queries and path-following
// components (BotComponentFactory makes one per logic). Five components are made on the first
// request and then shared by every bot of the profile; the rest are made anew on each call. The
// world refuses a profile whose traverse logic still defines a function removed from the base's
// interface. Its index is its position in the world's profiles.
class NavigationProfile : public RefCountImpl {
public:
    static constexpr u32 NoIndex = 0xFFFFFFFFu;

    ~NavigationProfile() override;

    // In the order of the factory's operations.
    virtual Ptr<BaseAStarQuery> CreateAStarQuery() = 0;
    virtual Ptr<PathFollower> GetPathFollower() = 0;
    // Told of the events of the bots' validity intervals; does nothing.
    virtual Ptr<PathEventListObserver> GetTargetOnPathComponent();
    // Lets a bot leave a stop event once it has reached the event's position.
    virtual Ptr<PathEventCrossingCheck> GetEventCrossingCheck();
    virtual Ptr<Trajectory> CreateTrajectory(Bot *bot) = 0;
    // The one avoidance computer of the profile's bots, running the profile's solver.
    virtual Ptr<AvoidanceComputer> GetAvoidanceComputer();
    virtual AvoidanceSolver *GetAvoidanceSolver() = 0;
    virtual RefCountImpl *GetOptionalComponent() { return nullptr; }
    virtual Ptr<BaseRayCanGoQuery> CreateRayCanGoQuery() = 0;
    // Where the bot gets by moving with the velocity for dt on the mesh, as the logic allows.
    virtual Vec3f MoveBotOnNavMesh(Bot &bot, const Vec3f &velocity, float dt) = 0;
    // True when the traverse logic defines none of the removed functions; logs them otherwise.
    virtual bool CheckTraverseLogic() const;

    // The names the bots and the world call them by.
    Ptr<BaseAStarQuery> CreatePathFinderQuery();
    Ptr<PathFollower> CreatePathFollower();
    AvoidanceSolver *CreateAvoidanceSolver() { return GetAvoidanceSolver(); }
    Ptr<ArrivalPredicate> GetArrivalPredicate();

    u32 GetIndex() const { return m_index; }
    void SetIndex(u32 index) { m_index = index; }
    // Goes into every A* query the profile makes.
    u32 GetTag() const { return m_tag; }
    void SetTag(u32 tag) { m_tag = tag; }

protected:
    explicit NavigationProfile(const TraverseLogicObsoleteFunctions &logicFunctions)
        : m_logicFunctions(logicFunctions) {}

    Ptr<PathFollower> m_pathFollower;
    Ptr<AvoidanceSolver> m_avoidanceSolver;

private:
    Ptr<PathEventListObserver> m_targetOnPathComponent;
    Ptr<ArrivalPredicate> m_arrivalPredicate;
    Ptr<AvoidanceComputer> m_avoidanceComputer;
    TraverseLogicObsoleteFunctions m_logicFunctions;
    u32 m_index = NoIndex;
    u32 m_tag = 0xFFFFFFFFu;
};

} // namespace Ostra
