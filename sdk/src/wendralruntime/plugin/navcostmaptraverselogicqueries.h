// The query classes of the plug-in's cost-map traverse logic.
#pragma once

#include "wendralruntime/plugin/navcostmaptraverselogic.h"
#include "wendralruntime/queries/monodirectionalraycangoquery.h"
#include "wendralruntime/queries/raycangoonsegmentquery.h"
#include "wendralruntime/queries/raycangoquery.h"

namespace Ostra {

extern template void
BaseRayCanGoQuery::PerformQueryWith<wendral_plugin::NavCostMapTraverseLogic>(WorkingMemory *,
                                                                             RayCanGoMarginSide);
extern template void
BaseRayCanGoQuery::PerformQueryWith<wendral_plugin::NavCostMapTraverseLogicThroughPointer>(
    WorkingMemory *, RayCanGoMarginSide);
extern template void
BaseRayCanGoOnSegmentQuery::PerformQueryWith<wendral_plugin::NavCostMapTraverseLogic>(WorkingMemory *);

} // namespace Ostra

namespace wendral_plugin {

// Path construction, scripts and the C interface; path following and avoidance read their data
// through a pointer.
using NavCostMapRayCanGoQuery = Ostra::RayCanGoQuery<NavCostMapTraverseLogic>;
using NavCostMapRayCanGoQueryThroughPointer = Ostra::RayCanGoQuery<NavCostMapTraverseLogicThroughPointer>;
using NavCostMapMonodirectionalRayCanGoQuery = Ostra::MonodirectionalRayCanGoQuery<NavCostMapTraverseLogic>;
using NavCostMapRayCanGoOnSegmentQuery = Ostra::RayCanGoOnSegmentQuery<NavCostMapTraverseLogic>;

} // namespace wendral_plugin
