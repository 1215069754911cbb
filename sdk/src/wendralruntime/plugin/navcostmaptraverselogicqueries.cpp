// The query templates of the plug-in's cost-map traverse logic, compiled once here.
#include "wendralruntime/plugin/navcostmaptraverselogicqueries.h"

#include "wendralruntime/queries/astarqueryimpl.h"
#include "wendralruntime/queries/diskcastqueryimpl.h"
#include "wendralruntime/queries/diskcollisionqueryimpl.h"
#include "wendralruntime/queries/insideposfromoutsideposqueryimpl.h"
#include "wendralruntime/queries/moveonnavmeshqueryimpl.h"
#include "wendralruntime/queries/raycangoqueryimpl.h"
#include "wendralruntime/queries/utils/channelarraywork.h"
#include "wendralruntime/queries/utils/channelstripedgework.h"
#include "wendralruntime/queries/utils/channelwidenerwork.h"
#include "wendralruntime/queries/utils/gatedefinitionwork.h"

namespace Ostra {

using wendral_plugin::NavCostMapTraverseLogic;
using wendral_plugin::NavCostMapTraverseLogicThroughPointer;

// Compiles the navmesh query templates for the cost-map traverse logic in one place, so that other
// sources can link to them. Ray queries and disk collision exist for both variants of the logic,
// direct and through a pointer; the rest only for the direct one. The bodies come from the
// implementation headers included above, while navcostmaptraverselogicqueries.h declares the query
// instantiations extern. A query declared there needs its counterpart here, or its users fail to
// link.
template void BaseRayCanGoQuery::PerformQueryWith<NavCostMapTraverseLogic>(WorkingMemory *,
                                                                           RayCanGoMarginSide);
// Differs from the direct variant only in how user data is read: as the address of a record whose
// first word points to the data. The triangle and edge rules are the same code.
template void BaseRayCanGoQuery::PerformQueryWith<NavCostMapTraverseLogicThroughPointer>(WorkingMemory *,
                                                                                         RayCanGoMarginSide);
template void BaseRayCanGoOnSegmentQuery::PerformQueryWith<NavCostMapTraverseLogic>(WorkingMemory *);
template void
BaseRayCanGoOnSegmentQuery::PerformQueryWith<NavCostMapTraverseLogicThroughPointer>(WorkingMemory *);
template void BaseRayCastQuery::PerformQueryWith<NavCostMapTraverseLogic>(WorkingMemory *);
template void BaseRayCastQuery::PerformQueryWith<NavCostMapTraverseLogicThroughPointer>(WorkingMemory *);
template void BaseRayCastOnSegmentQuery::PerformQueryWith<NavCostMapTraverseLogic>(WorkingMemory *);
template void
BaseRayCastOnSegmentQuery::PerformQueryWith<NavCostMapTraverseLogicThroughPointer>(WorkingMemory *);
template void BaseDiskCastQuery::PerformQueryWith<NavCostMapTraverseLogic>(WorkingMemory *);
template void BaseDiskCollisionQuery::PerformQueryWith<NavCostMapTraverseLogic>(WorkingMemory *);
// Compute is a member template of its own and is declared extern separately, so the
// PerformQueryWith line does not stand in for it.
template void BaseDiskCollisionQuery::Compute<NavCostMapTraverseLogic>(WorkingMemory *);
template void BaseMoveOnNavMeshQuery::PerformQueryWith<NavCostMapTraverseLogic>(WorkingMemory *);
// A free function template: the parameter list has to match the template's declaration exactly, or
// the line names no template and does not compile.
template Vec3f MoveOnNavMesh<NavCostMapTraverseLogic>(Database *, const Vec3f &, const Vec3f &, float,
                                                      const NavTrianglePtr &, void *);
template void
BaseDiskCollisionQuery::PerformQueryWith<NavCostMapTraverseLogicThroughPointer>(WorkingMemory *);
template void BaseDiskCollisionQuery::Compute<NavCostMapTraverseLogicThroughPointer>(WorkingMemory *);
template void
BaseNearestBorderHalfEdgeFromPosQuery::PerformQueryWith<NavCostMapTraverseLogic>(WorkingMemory *);
template void BaseInsidePosFromOutsidePosQuery::PerformQueryWith<NavCostMapTraverseLogic>(WorkingMemory *);
template bool QueryUtils::ComputeInsidePosFromOutsidePos<NavCostMapTraverseLogic>(const Vec3f &, float, float,
                                                                                  float, float, Vec3f &,
                                                                                  NavTrianglePtr &) const;

// Instantiating the class covers its ordinary members in one line. The Base... queries are not
// templates themselves, so their member templates have to be named one by one.
template class AStarQuery<NavCostMapTraverseLogic>;
// From here on, apart from the two classes, come functions of the channel and gate computation.
// They have no extern declaration in navcostmaptraverselogicqueries.h; a source that sees only
// their template declarations links to these instantiations.
template void ChannelArrayComputer::Advance<NavCostMapTraverseLogic>(WorkingMemory *);
template class ChannelCorridorWalk<NavCostMapTraverseLogic>;
template class ChannelStripEdgeWork<NavCostMapTraverseLogic>;
template bool CollectWidenerBorders<NavCostMapTraverseLogic>(WorkingMemory *, void *, const NavTrianglePtr *,
                                                             u32, ChannelSectionWidener &, u32,
                                                             DisplayListManager *);
template bool ComputeExtremityPolyline<NavCostMapTraverseLogic>(WorkingMemory *, Database *, void *, float,
                                                                float, const Vec3f &, const Vec3f &,
                                                                const Vec3f &, Array<Vec2f> &);
// Advance and FindPositionOnNavMesh are separate member templates of one class, so each needs its
// own line.
template i32 GateDefinitionComputer::Advance<NavCostMapTraverseLogic>(WorkingMemory *);
template bool GateDefinitionComputer::FindPositionOnNavMesh<NavCostMapTraverseLogic>(Vec3f &,
                                                                                     WorkingMemory *);
template void ClampGateEnds<NavCostMapTraverseLogic>(WorkingMemory *, GatePlacementState &, Gate &);
template bool WidenTowardsDefinition<NavCostMapTraverseLogic>(WorkingMemory *, GatePlacementState &,
                                                              const GateDefinition &, u32);

} // namespace Ostra
