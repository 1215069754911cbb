#include "wendralruntime/world/navigationprofile.h"

#include "wendralruntime/log/log.h"

namespace Ostra {

bool NavigationProfile::CheckTraverseLogic() const {
    const bool canTraverse = m_ownFunctions.m_canTraverse != m_baseFunctions.m_canTraverse;
    const bool costMultiplier = m_ownFunctions.m_getCostMultiplier != m_baseFunctions.m_getCostMultiplier;
    const bool graphEdge =
        m_ownFunctions.m_canTraverseGraphEdgeAndGetCost != m_baseFunctions.m_canTraverseGraphEdgeAndGetCost;
    if (!canTraverse && !costMultiplier && !graphEdge) return true;
    OSTRA_LOG_ERROR(
        "Your custom TraverseLogic inheriting from SimpleTraverseLogic implements obsolete function(s): "
        "%s%s%s",
        canTraverse ? "CanTraverse, " : "", costMultiplier ? "GetCostMultiplier, " : "",
        graphEdge ? "CanTraverseGraphEdgeAndGetCost, " : "");
    return false;
}

} // namespace Ostra
