// The query templates of the plug-in's cost-map traverse logic, compiled once here.
#include "wendralruntime/plugin/navcostmaptraverselogicqueries.h"

#include "wendralruntime/queries/raycangoqueryimpl.h"

namespace Ostra {

template void
BaseRayCanGoQuery::PerformQueryWith<wendral_plugin::NavCostMapTraverseLogic>(WorkingMemory *,
                                                                             RayCanGoMarginSide);
template void BaseRayCanGoQuery::PerformQueryWith<wendral_plugin::NavCostMapTraverseLogicThroughPointer>(
    WorkingMemory *, RayCanGoMarginSide);
template void
BaseRayCanGoOnSegmentQuery::PerformQueryWith<wendral_plugin::NavCostMapTraverseLogic>(WorkingMemory *);

} // namespace Ostra
