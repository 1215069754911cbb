/*
 * Detects leftover overrides by comparing function addresses: one that differs from the base's
 * means the logic defines that function itself. A clean match returns early without logging;
 * otherwise a framed report names the functions found.
 */
#include "wendralruntime/navmesh/traverselogicobsoletechecker.h"

namespace Ostra {

namespace {

constexpr char Banner[] =
    "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX";
// The array's size counts the terminating null, hence 92.
static_assert(sizeof(Banner) == 92); // 91 letters

} // namespace

bool TraverseLogicObsoleteChecker::Check(const TraverseLogicObsoleteFunctions &base,
                                         const TraverseLogicObsoleteFunctions &inspected) {
    const bool overrides[3] = {
        inspected.m_canTraverse != base.m_canTraverse,
        inspected.m_getCostMultiplier != base.m_getCostMultiplier,
        inspected.m_canTraverseGraphEdgeAndGetCost != base.m_canTraverseGraphEdgeAndGetCost,
    };
    if (!overrides[0] && !overrides[1] && !overrides[2]) return true;

    OSTRA_LOG_ERROR("%s", Banner);
    OSTRA_LOG_ERROR(
        "Your custom TraverseLogic inheriting from SimpleTraverseLogic implements obsolete function(s):");
    OSTRA_LOG_ERROR(">>> ");
    // Same order as overrides, since one index reads both; a new function needs an entry in each
    // and a larger loop bound.
    static const char *const names[3] = {"CanTraverse, \n", "GetCostMultiplier, \n",
                                         "CanTraverseGraphEdgeAndGetCost, \n"};
    for (int i = 0; i < 3; ++i)
        if (overrides[i]) LogMessage(LogMessageId_Info, "%s", names[i]);
    OSTRA_LOG_ERROR("<<<");
    OSTRA_LOG_ERROR(
        "Obsolete functions are functions removed from the interface of SimpleTraverseLogic base class.");
    OSTRA_LOG_ERROR(
        "This cannot be checked at compile time but your custom TraverseLogic is no going to work "
        "anymore!");
    OSTRA_LOG_ERROR("Your custom TraverseLogic __MUST__ be rewritten properly __without__ obsolete functions "
                    "implemented in it.");
    OSTRA_LOG_ERROR("%s", Banner);
    return false;
}

} // namespace Ostra
