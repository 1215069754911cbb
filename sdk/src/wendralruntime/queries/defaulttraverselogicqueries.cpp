// The query templates of the default traverse logic, compiled once here.
#include "wendralruntime/queries/raycangoqueryimpl.h"

namespace Ostra {

template void BaseRayCanGoQuery::PerformQueryWith<DefaultTraverseLogic>(WorkingMemory *, RayCanGoMarginSide);
template void BaseRayCanGoOnSegmentQuery::PerformQueryWith<DefaultTraverseLogic>(WorkingMemory *);

} // namespace Ostra
