/*
 * Supplies the profile's default shared components, each created on first request and cached in a
 * member, and forwards the alias names to the virtual functions, so an override in a derived
 * profile serves both names.
 */
#include "wendralruntime/world/navigationprofile.h"

#include "wendralruntime/pathfollower/avoidancecomputer.h"
#include "wendralruntime/pathfollower/pathfollower.h"
#include "wendralruntime/queries/utils/baseastarquery.h"
#include "wendralruntime/queries/utils/traverselogic.h"

namespace Ostra {

// Defined here because the header only forward-declares some of the types its Ptr members release.
NavigationProfile::~NavigationProfile() = default;

bool NavigationProfile::CheckTraverseLogic() const {
    return TraverseLogicObsoleteChecker::Check(TraverseLogicObsoleteFunctions::Of<SimpleTraverseLogic>(),
                                               m_logicFunctions);
}

Ptr<BaseAStarQuery> NavigationProfile::CreatePathFinderQuery() {
    return CreateAStarQuery();
}

Ptr<PathFollower> NavigationProfile::CreatePathFollower() {
    return GetPathFollower();
}

Ptr<PathEventListObserver> NavigationProfile::GetTargetOnPathComponent() {
    if (!m_targetOnPathComponent) m_targetOnPathComponent.Adopt(new PathEventListObserver());
    return m_targetOnPathComponent;
}

Ptr<ArrivalPredicate> NavigationProfile::GetArrivalPredicate() {
    if (!m_arrivalPredicate) m_arrivalPredicate.Adopt(new ArrivalPredicate());
    return m_arrivalPredicate;
}

Ptr<PathEventCrossingCheck> NavigationProfile::GetEventCrossingCheck() {
    // Shares the object of GetArrivalPredicate, so whichever getter runs first creates it for
    // both.
    return Ptr<PathEventCrossingCheck>(GetArrivalPredicate().Get());
}

Ptr<AvoidanceComputer> NavigationProfile::GetAvoidanceComputer() {
    // The solver is asked for just once, when the computer is made.
    if (!m_avoidanceComputer) m_avoidanceComputer.Adopt(new AvoidanceComputer(GetAvoidanceSolver()));
    return m_avoidanceComputer;
}

} // namespace Ostra
