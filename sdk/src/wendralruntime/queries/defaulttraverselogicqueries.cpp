// The query templates of the default traverse logic, compiled once here.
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

// Each line here is an explicit instantiation definition, which emits the function's code in this
// unit. The template body must therefore be visible through one of the included headers. The disk
// cast and disk collision headers declare the same instantiations as extern, so units including
// them generate nothing and link to these; deleting a matching line would leave those units with
// an unresolved symbol.
template void BaseRayCanGoQuery::PerformQueryWith<DefaultTraverseLogic>(WorkingMemory *, RayCanGoMarginSide);
template void BaseRayCanGoOnSegmentQuery::PerformQueryWith<DefaultTraverseLogic>(WorkingMemory *);
template void BaseRayCastQuery::PerformQueryWith<DefaultTraverseLogic>(WorkingMemory *);
template void BaseRayCastQuery::PerformQueryWithInputCoordPos<DefaultTraverseLogic>(WorkingMemory *);
template void BaseRayCastOnSegmentQuery::PerformQueryWith<DefaultTraverseLogic>(WorkingMemory *);
// Sweep, SweepFromOverlap and StartRayCast need no lines of their own: this body calls them, so
// they are instantiated implicitly along with it.
template void BaseDiskCastQuery::PerformQueryWith<DefaultTraverseLogic>(WorkingMemory *);
template void BaseDiskCollisionQuery::PerformQueryWith<DefaultTraverseLogic>(WorkingMemory *);
// Compute is public and has its own extern declaration in the header, so it gets its own
// definition beside PerformQueryWith.
template void BaseDiskCollisionQuery::Compute<DefaultTraverseLogic>(WorkingMemory *);
template void BaseMoveOnNavMeshQuery::PerformQueryWith<DefaultTraverseLogic>(WorkingMemory *);
// A free function template: no parameter mentions the traverse logic, so it can't be deduced and
// callers have to name it, as this line does.
template Vec3f MoveOnNavMesh<DefaultTraverseLogic>(Database *, const Vec3f &, const Vec3f &, float,
                                                   const NavTrianglePtr &, void *);
template void BaseNearestBorderHalfEdgeFromPosQuery::PerformQueryWith<DefaultTraverseLogic>(WorkingMemory *);
template void
BaseNearestBorderHalfEdgeFromPosQuery::PerformQueryWithInputCoordPos<DefaultTraverseLogic>(WorkingMemory *);
template void BaseInsidePosFromOutsidePosQuery::PerformQueryWith<DefaultTraverseLogic>(WorkingMemory *);
template bool BaseInsidePosFromOutsidePosQuery::FindNearestBorderInDirection<DefaultTraverseLogic>(
    WorkingMemory *, NavHalfEdgePtr &, NavHalfEdgePtr &, NavHalfEdgePtr &, Vec3f &, WorldIntegerPos &);
// The trailing const is part of the signature; without it the line would match no member and fail
// to compile.
template bool QueryUtils::ComputeInsidePosFromOutsidePos<DefaultTraverseLogic>(const Vec3f &, float, float,
                                                                               float, float, Vec3f &,
                                                                               NavTrianglePtr &) const;

// Instantiating a class emits all its ordinary members at once, unlike the function lines, which
// emit one function each.
template class AStarQuery<DefaultTraverseLogic>;
// ChannelArrayComputer is itself no template, so just this member is instantiated per traverse
// logic.
template void ChannelArrayComputer::Advance<DefaultTraverseLogic>(WorkingMemory *);
template class ChannelCorridorWalk<DefaultTraverseLogic>;
template class ChannelStripEdgeWork<DefaultTraverseLogic>;
template bool CollectWidenerBorders<DefaultTraverseLogic>(WorkingMemory *, void *, const NavTrianglePtr *,
                                                          u32, ChannelSectionWidener &, u32,
                                                          DisplayListManager *);
template bool ComputeExtremityPolyline<DefaultTraverseLogic>(WorkingMemory *, Database *, void *, float,
                                                             float, const Vec3f &, const Vec3f &,
                                                             const Vec3f &, Array<Vec2f> &);
template i32 GateDefinitionComputer::Advance<DefaultTraverseLogic>(WorkingMemory *);
template bool GateDefinitionComputer::FindPositionOnNavMesh<DefaultTraverseLogic>(Vec3f &, WorkingMemory *);
template void ClampGateEnds<DefaultTraverseLogic>(WorkingMemory *, GatePlacementState &, Gate &);
template bool WidenTowardsDefinition<DefaultTraverseLogic>(WorkingMemory *, GatePlacementState &,
                                                           const GateDefinition &, u32);

} // namespace Ostra
