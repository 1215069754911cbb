/*
 * Gives the three retired entry points of the logic base a body that logs an error and refuses:
 * false from both tests, 0.0 as the cost multiplier.
 */
#include "wendralruntime/queries/utils/traverselogic.h"

namespace Ostra {

bool SimpleTraverseLogic::CanTraverse(void *, const NavTriangleRawPtr &) {
    OSTRA_LOG_ERROR("Obsolete Function should never be called");
    return false;
}

float SimpleTraverseLogic::GetCostMultiplier(void *, const NavTriangleRawPtr &) {
    OSTRA_LOG_ERROR("Obsolete Function should never be called");
    return 0.0f;
}

bool SimpleTraverseLogic::CanTraverseGraphEdgeAndGetCost(void *, const NavGraphEdgeRawPtr &, float *) {
    OSTRA_LOG_ERROR("Obsolete Function should never be called");
    return false;
}

} // namespace Ostra
