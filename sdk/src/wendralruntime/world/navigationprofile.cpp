#include "wendralruntime/world/navigationprofile.h"

#include "wendralruntime/queries/utils/defaulttraverselogic.h"

namespace Ostra {

NavigationProfile::NavigationProfile()
    : m_logicFunctions(TraverseLogicObsoleteFunctions::Of<DefaultTraverseLogic>()) {}

bool NavigationProfile::CheckTraverseLogic() const {
    return TraverseLogicObsoleteChecker::Check(TraverseLogicObsoleteFunctions::Of<SimpleTraverseLogic>(),
                                               m_logicFunctions);
}

Ptr<ArrivalPredicate> NavigationProfile::GetArrivalPredicate() {
    if (!m_arrivalPredicate) m_arrivalPredicate.Adopt(new ArrivalPredicate());
    return m_arrivalPredicate;
}

} // namespace Ostra
