#pragma once

#include "wendralruntime/base/types.h"

namespace Ostra {

// The kinds of query. Numbers from QueryType_Count on belong to query kinds defined outside the
// library; 26 is kept for the multi-destination path finder.
enum QueryType : u32 {
    QueryType_RayCanGo = 0,
    QueryType_RayCast = 1,
    QueryType_DiskCanGo = 2,
    QueryType_DiskCast = 3,
    QueryType_DiskCollision = 4,
    QueryType_AStar = 5,
    QueryType_TriangleFromPos = 6,
    QueryType_MoveOnNavMesh = 7,
    QueryType_SpatializedPointCollectorInAABB = 8,
    QueryType_TriangleFromPosAndTriangleSeed = 9,
    QueryType_NearestBorderHalfEdgeFromPos = 10,
    QueryType_SegmentCast = 11,
    QueryType_SegmentCanGo = 12,
    QueryType_DiskExpansion = 13,
    QueryType_InsidePosFromOutsidePos = 14,
    QueryType_MultipleFloorTrianglesFromPos = 15,
    QueryType_RayCanGoOnSegment = 16,
    QueryType_RayCastOnSegment = 17,
    QueryType_DynamicNavMesh = 18,
    QueryType_FindFirstVisiblePositionOnPath = 19,
    QueryType_BestGraphVertexPathFinder = 20,
    QueryType_RuntimeStitch = 21,
    QueryType_CollisionRayCast = 22,
    QueryType_RayCastFull3D = 23,
    QueryType_PathFromPolyline = 24,
    QueryType_TagVolumesFromPos = 25,
    QueryType_MultiDestinationPathFinder = 26,
    QueryType_CircleArcSplineComputation = 27,
    QueryType_Count = 28,
};

// On whose behalf a query call is made; 0 to 14 are counted per category, 15 is none.
enum PerformQueryStat : u32 {
    PerformQueryStat_Generation = 0,
    PerformQueryStat_Spatialization = 1,
    PerformQueryStat_NavGraph = 2,
    PerformQueryStat_PathFinder = 3,
    PerformQueryStat_ProgressOnPath = 4,
    PerformQueryStat_PathValidityInterval = 5,
    PerformQueryStat_TargetOnPathIsStillVisible = 6,
    PerformQueryStat_TargetOnPathShortcutForward = 7,
    PerformQueryStat_TargetOnPathSearchBackward = 8,
    PerformQueryStat_Avoidance = 9,
    PerformQueryStat_Channel = 10,
    PerformQueryStat_ValeEngine = 11,
    PerformQueryStat_Other = 12,
    PerformQueryStat_Count = 15,
    PerformQueryStat_None = 15,
};

// "CustomQueryType" from QueryType_Count on.
const char *GetQueryTypeName(u32 type);
// The names of categories 0 to 12; 13 and 14 have none and are shown by number.
const char *GetPerformQueryStatName(u32 category);

} // namespace Ostra
