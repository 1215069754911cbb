#pragma once

#include "wendralruntime/log/log.h"
#include "wendralruntime/navgraph/navgraphedgerawptr.h"
#include "wendralruntime/navmesh/identifiers/navtrianglerawptr.h"

namespace Ostra {

// Base of the traverse logics. A logic is a policy class: the query templates call its static
// `CanTraverseTriangle` (user data, triangle, multiplier or null) and `CanTraverseNavGraphEdge`
// (user data, edge, multiplier), and skip both when `TestsNothing` is true. A multiplier handed
// in is 1.0; a logic only raises it or refuses.
//
// The three functions below were the logics' interface once. They stay declared only so that a
// logic still defining one of them can be found at run time (TraverseLogicObsoleteChecker): the
// templates never call them.
class SimpleTraverseLogic {
public:
    static constexpr bool TestsNothing = false;

    static bool CanTraverse(void *traverseLogicUserData, const NavTriangleRawPtr &triangle);
    static float GetCostMultiplier(void *traverseLogicUserData, const NavTriangleRawPtr &triangle);
    static bool CanTraverseGraphEdgeAndGetCost(void *traverseLogicUserData, const NavGraphEdgeRawPtr &edge,
                                               float *costMultiplier);
};

// Asks a logic about a triangle or an edge the way every walk does: the multiplier, when asked
// for, starts at 1.0; one that comes back negative is reported and kept.
template <typename TraverseLogic>
bool NavTriangleRawPtr::CanBeTraversed(void *userData, const NavTriangleRawPtr &triangle,
                                       float *costMultiplier) {
    if (costMultiplier) *costMultiplier = 1.0f;
    if constexpr (TraverseLogic::TestsNothing) {
        return true;
    } else {
        const bool can = TraverseLogic::CanTraverseTriangle(userData, triangle, costMultiplier);
        if (costMultiplier && *costMultiplier < 0.0f) OSTRA_LOG_ERROR("negative cost are not supported");
        return can;
    }
}

template <typename TraverseLogic>
bool NavGraphEdgeRawPtr::CanBeTraversed(void *userData, const NavGraphEdgeRawPtr &edge,
                                        float *costMultiplier) {
    float ignored;
    float *multiplier = costMultiplier ? costMultiplier : &ignored;
    *multiplier = 1.0f;
    if constexpr (TraverseLogic::TestsNothing) {
        return true;
    } else {
        const bool can = TraverseLogic::CanTraverseNavGraphEdge(userData, edge, multiplier);
        if (*multiplier < 0.0f) OSTRA_LOG_ERROR("negative cost are not supported");
        return can;
    }
}

} // namespace Ostra
