// The query templates of the game-kit traverse logic, compiled once here.
#include "wendralgamekit/gametraverselogicqueries.h"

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

// Explicit instantiations that give the extern template lines of the header their one compiled
// body. A line declared there and dropped here would leave the callers with an unresolved symbol
// at link time, so the two lists change together.
template void BaseRayCanGoQuery::PerformQueryWith<GameTraverseLogic>(WorkingMemory *, RayCanGoMarginSide);
// The logic is a compile-time argument, so the through-pointer form is separate code even though
// the two differ only in how they reach the user data.
template void BaseRayCanGoQuery::PerformQueryWith<GameTraverseLogicThroughPointer>(WorkingMemory *,
                                                                                   RayCanGoMarginSide);
template void BaseRayCanGoOnSegmentQuery::PerformQueryWith<GameTraverseLogic>(WorkingMemory *);
template void BaseRayCanGoOnSegmentQuery::PerformQueryWith<GameTraverseLogicThroughPointer>(WorkingMemory *);
template void BaseRayCastQuery::PerformQueryWith<GameTraverseLogic>(WorkingMemory *);
template void BaseRayCastQuery::PerformQueryWith<GameTraverseLogicThroughPointer>(WorkingMemory *);
template void BaseRayCastOnSegmentQuery::PerformQueryWith<GameTraverseLogic>(WorkingMemory *);
template void BaseRayCastOnSegmentQuery::PerformQueryWith<GameTraverseLogicThroughPointer>(WorkingMemory *);
// The disk cast is compiled for the direct logic alone, whereas the disk collision below has both
// forms.
template void BaseDiskCastQuery::PerformQueryWith<GameTraverseLogic>(WorkingMemory *);
template void BaseDiskCollisionQuery::PerformQueryWith<GameTraverseLogic>(WorkingMemory *);
// Compute is a member template of its own and gets its own line, so that code calling it directly
// can link without going through PerformQueryWith.
template void BaseDiskCollisionQuery::Compute<GameTraverseLogic>(WorkingMemory *);
template void BaseMoveOnNavMeshQuery::PerformQueryWith<GameTraverseLogic>(WorkingMemory *);
template Vec3f MoveOnNavMesh<GameTraverseLogic>(Database *, const Vec3f &, const Vec3f &, float,
                                                const NavTrianglePtr &, void *);
template void BaseDiskCollisionQuery::PerformQueryWith<GameTraverseLogicThroughPointer>(WorkingMemory *);
template void BaseDiskCollisionQuery::Compute<GameTraverseLogicThroughPointer>(WorkingMemory *);
template void BaseNearestBorderHalfEdgeFromPosQuery::PerformQueryWith<GameTraverseLogic>(WorkingMemory *);
template void BaseInsidePosFromOutsidePosQuery::PerformQueryWith<GameTraverseLogic>(WorkingMemory *);
// The trailing const is part of the signature; without it the line would match no member template
// and fail to compile.
template bool QueryUtils::ComputeInsidePosFromOutsidePos<GameTraverseLogic>(const Vec3f &, float, float,
                                                                            float, float, Vec3f &,
                                                                            NavTrianglePtr &) const;

// Instantiating the class compiles its non-template members together, where the lines above name
// one function each. A member template would still need a line of its own.
template class AStarQuery<GameTraverseLogic>;
// From here on the header has no matching extern lines. Code that sees just the declarations of
// these channel and gate steps can link to the bodies emitted here.
template void ChannelArrayComputer::Advance<GameTraverseLogic>(WorkingMemory *);
template class ChannelCorridorWalk<GameTraverseLogic>;
template class ChannelStripEdgeWork<GameTraverseLogic>;
template bool CollectWidenerBorders<GameTraverseLogic>(WorkingMemory *, void *, const NavTrianglePtr *, u32,
                                                       ChannelSectionWidener &, u32, DisplayListManager *);
template bool ComputeExtremityPolyline<GameTraverseLogic>(WorkingMemory *, Database *, void *, float, float,
                                                          const Vec3f &, const Vec3f &, const Vec3f &,
                                                          Array<Vec2f> &);
template i32 GateDefinitionComputer::Advance<GameTraverseLogic>(WorkingMemory *);
template bool GateDefinitionComputer::FindPositionOnNavMesh<GameTraverseLogic>(Vec3f &, WorkingMemory *);
template void ClampGateEnds<GameTraverseLogic>(WorkingMemory *, GatePlacementState &, Gate &);
template bool WidenTowardsDefinition<GameTraverseLogic>(WorkingMemory *, GatePlacementState &,
                                                        const GateDefinition &, u32);

} // namespace Ostra
