#pragma once

#include "wendralruntime/queries/utils/traverselogic.h"

namespace Ostra {

// The traverse logic of queries made without one: every triangle and graph edge can be crossed,
// at the cost of its length. Its query instances make no call into it.
struct DefaultTraverseLogic : SimpleTraverseLogic {
    static constexpr bool TestsNothing = true;

    static bool CanTraverseTriangle(void *, const NavTriangleRawPtr &, float *costMultiplier) {
        if (costMultiplier) *costMultiplier = 1.0f;
        return true;
    }
    static bool CanTraverseNavGraphEdge(void *, const NavGraphEdgeRawPtr &, float *costMultiplier) {
        if (costMultiplier) *costMultiplier = 1.0f;
        return true;
    }
};

} // namespace Ostra
