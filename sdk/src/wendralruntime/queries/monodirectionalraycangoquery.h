#pragma once

#include "wendralruntime/queries/raycangoquery.h"
#include "wendralruntime/queries/utils/traverselogicquery.h"

namespace Ostra {

// The ray-can-go query whose margin test, in each triangle it enters, looks at the half-edge the
// ray does not leave by instead of the one it leaves by. Same type, blob and results.
template <typename TraverseLogic = DefaultTraverseLogic>
class MonodirectionalRayCanGoQuery final
    : public TraverseLogicQuery<BaseRayCanGoQuery, TraverseLogic, RayCanGoMarginSide::OtherEdge> {};

} // namespace Ostra
