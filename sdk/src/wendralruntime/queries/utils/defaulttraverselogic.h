#pragma once

#include "wendralruntime/navmesh/identifiers/navtrianglerawptr.h"

namespace Ostra {

// The traverse logic of queries made without one: every triangle can be crossed, at the cost of
// its length.
struct DefaultTraverseLogic {
    static constexpr bool CanRefuseTriangles = false;
    static constexpr bool HasCostMultipliers = false;

    static bool CanTraverse(void *, const NavTriangleRawPtr &, float *costMultiplier) {
        if (costMultiplier) *costMultiplier = 1.0f;
        return true;
    }
};

} // namespace Ostra
