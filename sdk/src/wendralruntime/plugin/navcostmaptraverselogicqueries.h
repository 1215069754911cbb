// The query classes of the plug-in's cost-map traverse logic.
#pragma once

#include "wendralruntime/plugin/navcostmaptraverselogic.h"
#include "wendralruntime/queries/astarquery.h"
#include "wendralruntime/queries/diskcastquery.h"
#include "wendralruntime/queries/diskcollisionquery.h"
#include "wendralruntime/queries/insideposfromoutsideposquery.h"
#include "wendralruntime/queries/monodirectionalraycangoquery.h"
#include "wendralruntime/queries/moveonnavmeshquery.h"
#include "wendralruntime/queries/nearestborderhalfedgefromposquery.h"
#include "wendralruntime/queries/raycangoonsegmentquery.h"
#include "wendralruntime/queries/raycangoquery.h"
#include "wendralruntime/queries/raycastonsegmentquery.h"
#include "wendralruntime/queries/raycastquery.h"

namespace Ostra {

// Tells sources that include this header not to instantiate the cost-map query templates
// themselves but to link to the ones in navcostmaptraverselogicqueries.cpp. The aliases further
// down then give the query classes short names, with ThroughPointer marking those whose user data
// is the address of a record that points to the cost-map data. The choice of alias must match the
// user data passed, since both kinds travel as void *. A new extern line needs a matching
// instantiation in that source.
extern template void
BaseRayCanGoQuery::PerformQueryWith<wendral_plugin::NavCostMapTraverseLogic>(WorkingMemory *,
                                                                             RayCanGoMarginSide);
// The direct and through-pointer variants are distinct instantiations, so the line above does not
// cover this one.
extern template void
BaseRayCanGoQuery::PerformQueryWith<wendral_plugin::NavCostMapTraverseLogicThroughPointer>(
    WorkingMemory *, RayCanGoMarginSide);
extern template void
BaseRayCanGoOnSegmentQuery::PerformQueryWith<wendral_plugin::NavCostMapTraverseLogic>(WorkingMemory *);
// Serves NavCostMapRayCanGoOnSegmentQueryThroughPointer; its direct counterpart above serves
// NavCostMapRayCanGoOnSegmentQuery.
extern template void
BaseRayCanGoOnSegmentQuery::PerformQueryWith<wendral_plugin::NavCostMapTraverseLogicThroughPointer>(
    WorkingMemory *);
extern template void
BaseRayCastQuery::PerformQueryWith<wendral_plugin::NavCostMapTraverseLogic>(WorkingMemory *);
extern template void
BaseRayCastQuery::PerformQueryWith<wendral_plugin::NavCostMapTraverseLogicThroughPointer>(WorkingMemory *);
extern template void
BaseRayCastOnSegmentQuery::PerformQueryWith<wendral_plugin::NavCostMapTraverseLogic>(WorkingMemory *);
extern template void
BaseRayCastOnSegmentQuery::PerformQueryWith<wendral_plugin::NavCostMapTraverseLogicThroughPointer>(
    WorkingMemory *);
// Declared for the direct logic only, like the aliases for disk cast, move on navmesh, nearest
// border and inside position. Using one of these with the through-pointer logic would need a new
// instantiation as well as an alias.
extern template void
BaseDiskCastQuery::PerformQueryWith<wendral_plugin::NavCostMapTraverseLogic>(WorkingMemory *);
extern template void
BaseDiskCollisionQuery::PerformQueryWith<wendral_plugin::NavCostMapTraverseLogic>(WorkingMemory *);
// Declared apart from PerformQueryWith because extern applies to a single member template; without
// this line, a source that sees the body of Compute would compile its own copy.
extern template void
BaseDiskCollisionQuery::Compute<wendral_plugin::NavCostMapTraverseLogic>(WorkingMemory *);
extern template void
BaseDiskCollisionQuery::PerformQueryWith<wendral_plugin::NavCostMapTraverseLogicThroughPointer>(
    WorkingMemory *);
// Completes the through-pointer pair for disk collision, so both entry points exist for both
// variants.
extern template void
BaseDiskCollisionQuery::Compute<wendral_plugin::NavCostMapTraverseLogicThroughPointer>(WorkingMemory *);
extern template void
BaseNearestBorderHalfEdgeFromPosQuery::PerformQueryWith<wendral_plugin::NavCostMapTraverseLogic>(
    WorkingMemory *);
extern template void
BaseInsidePosFromOutsidePosQuery::PerformQueryWith<wendral_plugin::NavCostMapTraverseLogic>(WorkingMemory *);
// The trailing const is part of the member's type; without it the line would match no member and
// fail to compile.
extern template bool QueryUtils::ComputeInsidePosFromOutsidePos<wendral_plugin::NavCostMapTraverseLogic>(
    const Vec3f &, float, float, float, float, Vec3f &, NavTrianglePtr &) const;

extern template void
BaseMoveOnNavMeshQuery::PerformQueryWith<wendral_plugin::NavCostMapTraverseLogic>(WorkingMemory *);
// The free function is a template separate from BaseMoveOnNavMeshQuery, so it needs its own line.
extern template Vec3f MoveOnNavMesh<wendral_plugin::NavCostMapTraverseLogic>(Database *, const Vec3f &,
                                                                             const Vec3f &, float,
                                                                             const NavTrianglePtr &, void *);

// Covers the ordinary members of the class at once.
// NavCostMapNavigationProfile::CreatePathFinderQuery creates this query. In the source that
// instantiates it, this declaration has to come before the definition, which including the header
// at the top ensures.
extern template class AStarQuery<wendral_plugin::NavCostMapTraverseLogic>;

} // namespace Ostra

namespace wendral_plugin {

// Path construction, scripts and the C interface; path following and avoidance read their data
// through a pointer.
using NavCostMapRayCanGoQuery = Ostra::RayCanGoQuery<NavCostMapTraverseLogic>;
using NavCostMapRayCanGoQueryThroughPointer = Ostra::RayCanGoQuery<NavCostMapTraverseLogicThroughPointer>;
using NavCostMapMonodirectionalRayCanGoQuery = Ostra::MonodirectionalRayCanGoQuery<NavCostMapTraverseLogic>;
using NavCostMapRayCanGoOnSegmentQuery = Ostra::RayCanGoOnSegmentQuery<NavCostMapTraverseLogic>;
// Disk cast, inside position, move on navmesh and the script ray cast use the direct ray cast; the
// avoidance solver's ray casts read through a pointer.
using NavCostMapRayCastQuery = Ostra::RayCastQuery<NavCostMapTraverseLogic>;
using NavCostMapRayCastQueryThroughPointer = Ostra::RayCastQuery<NavCostMapTraverseLogicThroughPointer>;
using NavCostMapRayCastOnSegmentQuery = Ostra::RayCastOnSegmentQuery<NavCostMapTraverseLogic>;
using NavCostMapRayCanGoOnSegmentQueryThroughPointer =
    Ostra::RayCanGoOnSegmentQuery<NavCostMapTraverseLogicThroughPointer>;
using NavCostMapRayCastOnSegmentQueryThroughPointer =
    Ostra::RayCastOnSegmentQuery<NavCostMapTraverseLogicThroughPointer>;
using NavCostMapDiskCastQuery = Ostra::DiskCastQuery<NavCostMapTraverseLogic>;
using NavCostMapMoveOnNavMeshQuery = Ostra::MoveOnNavMeshQuery<NavCostMapTraverseLogic>;
using NavCostMapDiskCollisionQuery = Ostra::DiskCollisionQuery<NavCostMapTraverseLogic>;
using NavCostMapDiskCollisionQueryThroughPointer =
    Ostra::DiskCollisionQuery<NavCostMapTraverseLogicThroughPointer>;
using NavCostMapNearestBorderHalfEdgeFromPosQuery =
    Ostra::NearestBorderHalfEdgeFromPosQuery<NavCostMapTraverseLogic>;
using NavCostMapInsidePosFromOutsidePosQuery = Ostra::InsidePosFromOutsidePosQuery<NavCostMapTraverseLogic>;

} // namespace wendral_plugin
