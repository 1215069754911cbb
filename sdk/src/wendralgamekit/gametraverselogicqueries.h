// The query classes of the game-kit traverse logic.
#pragma once

#include "wendralgamekit/gametraverselogic.h"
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

// These declarations keep an including file from instantiating the bodies itself; its calls link
// to the copies compiled in gametraverselogicqueries.cpp. A new line here needs its counterpart
// there, or the first caller fails to link.
extern template void BaseRayCanGoQuery::PerformQueryWith<GameTraverseLogic>(WorkingMemory *,
                                                                            RayCanGoMarginSide);
// The two logics read the void user data differently: the direct one takes the address of the
// GameTraverseLogicUserData, this one the address of a record whose first word points to it. The
// compiler cannot tell them apart, so the query type and the user data must be chosen together.
extern template void BaseRayCanGoQuery::PerformQueryWith<GameTraverseLogicThroughPointer>(WorkingMemory *,
                                                                                          RayCanGoMarginSide);
extern template void BaseRayCanGoOnSegmentQuery::PerformQueryWith<GameTraverseLogic>(WorkingMemory *);
extern template void
BaseRayCanGoOnSegmentQuery::PerformQueryWith<GameTraverseLogicThroughPointer>(WorkingMemory *);
// Both forms end in the same GameTraverseLogic tests, so a ray cast applies the same NavTag rules
// whichever way it reaches its data.
extern template void BaseRayCastQuery::PerformQueryWith<GameTraverseLogic>(WorkingMemory *);
extern template void BaseRayCastQuery::PerformQueryWith<GameTraverseLogicThroughPointer>(WorkingMemory *);
extern template void BaseRayCastOnSegmentQuery::PerformQueryWith<GameTraverseLogic>(WorkingMemory *);
extern template void
BaseRayCastOnSegmentQuery::PerformQueryWith<GameTraverseLogicThroughPointer>(WorkingMemory *);
// Declared for the direct logic alone. A disk cast through a pointer would need a declaration here
// and an instantiation in the source file to be compiled once like the others.
extern template void BaseDiskCastQuery::PerformQueryWith<GameTraverseLogic>(WorkingMemory *);
extern template void BaseDiskCollisionQuery::PerformQueryWith<GameTraverseLogic>(WorkingMemory *);
// Compute needs its own declaration, since declaring PerformQueryWith says nothing about the other
// member templates of the class.
extern template void BaseDiskCollisionQuery::Compute<GameTraverseLogic>(WorkingMemory *);
extern template void
BaseDiskCollisionQuery::PerformQueryWith<GameTraverseLogicThroughPointer>(WorkingMemory *);
extern template void BaseDiskCollisionQuery::Compute<GameTraverseLogicThroughPointer>(WorkingMemory *);
extern template void
BaseNearestBorderHalfEdgeFromPosQuery::PerformQueryWith<GameTraverseLogic>(WorkingMemory *);
extern template void BaseInsidePosFromOutsidePosQuery::PerformQueryWith<GameTraverseLogic>(WorkingMemory *);
// The parameter list and the const must repeat the member template exactly, because a declaration
// that matches none is a compile error.
extern template bool QueryUtils::ComputeInsidePosFromOutsidePos<GameTraverseLogic>(const Vec3f &, float,
                                                                                   float, float, float,
                                                                                   Vec3f &,
                                                                                   NavTrianglePtr &) const;

extern template void BaseMoveOnNavMeshQuery::PerformQueryWith<GameTraverseLogic>(WorkingMemory *);
extern template Vec3f MoveOnNavMesh<GameTraverseLogic>(Database *, const Vec3f &, const Vec3f &, float,
                                                       const NavTrianglePtr &, void *);

// Covers the class's non-template members at once, except that inline ones may still be
// instantiated and expanded in the including file.
extern template class AStarQuery<GameTraverseLogic>;

// Path construction reads the data directly; path following and avoidance through a pointer.
using GameRayCanGoQuery = RayCanGoQuery<GameTraverseLogic>;
using GameRayCanGoQueryThroughPointer = RayCanGoQuery<GameTraverseLogicThroughPointer>;
using GameMonodirectionalRayCanGoQuery = MonodirectionalRayCanGoQuery<GameTraverseLogic>;
using GameRayCanGoOnSegmentQuery = RayCanGoOnSegmentQuery<GameTraverseLogic>;
using GameRayCastQuery = RayCastQuery<GameTraverseLogic>;
using GameRayCastQueryThroughPointer = RayCastQuery<GameTraverseLogicThroughPointer>;
using GameRayCastOnSegmentQuery = RayCastOnSegmentQuery<GameTraverseLogic>;
using GameRayCanGoOnSegmentQueryThroughPointer = RayCanGoOnSegmentQuery<GameTraverseLogicThroughPointer>;
using GameRayCastOnSegmentQueryThroughPointer = RayCastOnSegmentQuery<GameTraverseLogicThroughPointer>;
using GameDiskCastQuery = DiskCastQuery<GameTraverseLogic>;
using GameMoveOnNavMeshQuery = MoveOnNavMeshQuery<GameTraverseLogic>;
using GameDiskCollisionQuery = DiskCollisionQuery<GameTraverseLogic>;
using GameDiskCollisionQueryThroughPointer = DiskCollisionQuery<GameTraverseLogicThroughPointer>;
using GameNearestBorderHalfEdgeFromPosQuery = NearestBorderHalfEdgeFromPosQuery<GameTraverseLogic>;
using GameInsidePosFromOutsidePosQuery = InsidePosFromOutsidePosQuery<GameTraverseLogic>;

} // namespace Ostra
