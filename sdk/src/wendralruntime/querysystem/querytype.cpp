/*
 * Turns query type and category numbers into the names shown in reports. Both functions index a
 * fixed table and return a fallback text for a number past its end, so the result is a static
 * string the caller must not free.
 */
#include "wendralruntime/querysystem/querytype.h"

namespace Ostra {

const char *GetQueryTypeName(u32 type) {
    // A name's position is its type number: 0 gives RayCanGo and 5 gives AStar. Inserting a name
    // in the middle therefore renames the types after it. A surplus name fails to compile, but a
    // missing one leaves a null at the end of the table.
    static const char *const names[QueryType_Count] = {
        "RayCanGo",
        "RayCast",
        "DiskCanGo",
        "DiskCast",
        "DiskCollision",
        "AStar",
        "TriangleFromPos",
        "MoveOnNavMesh",
        "SpatializedPointCollectorInAABB",
        "TriangleFromPosAndTriangleSeed",
        "NearestBorderHalfEdgeFromPos",
        "SegmentCast",
        "SegmentCanGo",
        "DiskExpansion",
        "InsidePosFromOutsidePos",
        "MultipleFloorTrianglesFromPos",
        "RayCanGoOnSegment",
        "RayCastOnSegment",
        "DynamicNavMesh",
        "FindFirstVisiblePositionOnPath",
        "BestGraphVertexPathFinder",
        "RuntimeStitch",
        "CollisionRayCast",
        "RayCastFull3D",
        "PathFromPolyline",
        "TagVolumesFromPos",
        "MultiDestinationPathFinder",
        "CircleArcSplineComputationQuery",
    };
    return type < QueryType_Count ? names[type] : "CustomQueryType";
}

const char *GetPerformQueryStatName(u32 category) {
    // Indexed by category in the same way, so 3 gives PathFinder. The bound matches the one in
    // ScopedQueryStat: a category named None here has no row there.
    static const char *const names[PerformQueryStat_Count] = {
        "Generation",
        "Spatialization",
        "NavGraph",
        "PathFinder",
        "ProgressOnPath",
        "PathValidityInterval",
        "TargetOnPathIsStillVisible",
        "TargetOnPathShortcutForward",
        "TargetOnPathSearchBackward",
        "Avoidance",
        "Channel",
        "ValeEngine",
        "Other",
        "Category13",
        "Category14",
    };
    return category < PerformQueryStat_Count ? names[category] : "None";
}

} // namespace Ostra
