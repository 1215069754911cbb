#pragma once

#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/navmesh/identifiers/navhalfedgeptr.h"
#include "wendralruntime/navmesh/identifiers/navtriangleptr.h"
#include "wendralruntime/queries/utils/defaulttraverselogic.h"

namespace Ostra {

class Database;
class QueryDynamicOutputCollector;
class WorkingMemory;
struct RayWalkFloor;

// The result codes the ray casts share.
enum RayCastQueryResult : u32 {
    RayCastQueryResult_NotInitialized = 0,
    RayCastQueryResult_NotProcessed = 1,
    RayCastQueryResult_StartOutside = 2,
    RayCastQueryResult_StartNavTagForbidden = 3,
    RayCastQueryResult_CannotMove = 4,
    RayCastQueryResult_CollisionWithoutArrivalTriangle = 5,
    RayCastQueryResult_LackOfWorkingMemory = 6,
    RayCastQueryResult_StartAndDestinationTooFar = 7,
    RayCastQueryResult_CollisionComputationError = 8,
    RayCastQueryResult_Arrival = 9,
    RayCastQueryResult_Collision = 10,
};

// The walk both ray casts run once their start triangle is known: from the start along a line
// given by two integer points to the destination, or to the first half-edge that blocks it.
// Inputs first, outputs after.
struct RayCastWalk {
    Database *m_database;
    WorkingMemory *m_workingMemory;
    void *m_traverseLogicData;
    u32 m_queryStat;
    u32 m_dynamicOutputMode;
    QueryDynamicOutputCollector *m_collector;
    Vec3f m_startPos;
    WorldIntegerPos m_startIntegerPos;
    const NavTrianglePtr *m_startTriangle; // the query's
    Vec3f m_destPos;
    WorldIntegerPos m_destIntegerPos;
    CoordPos64 m_lineStart;    // the walk's line: from here ...
    CoordPos64 m_lineThrough;  // ... through here
    Vec3f m_arrivalAtStartPos; // the arrival position when the destination is the start's integer position
    bool m_guardSpan = false;  // check the start and destination cells' span before walking
    float m_startCostMultiplier = 1.0f; // the start triangle's, when the mode records cost runs

    // The query's own output fields, written in place.
    WorldIntegerPos &m_arrivalIntegerPos;
    Vec3f &m_arrivalPos;
    Vec3f &m_collisionPos;
    NavTrianglePtr &m_arrivalTriangle;
    NavHalfEdgePtr &m_collisionHalfEdge;

    RayCastWalk(WorldIntegerPos &arrivalIntegerPos, Vec3f &arrivalPos, Vec3f &collisionPos,
                NavTrianglePtr &arrivalTriangle, NavHalfEdgePtr &collisionHalfEdge)
        : m_arrivalIntegerPos(arrivalIntegerPos), m_arrivalPos(arrivalPos), m_collisionPos(collisionPos),
          m_arrivalTriangle(arrivalTriangle), m_collisionHalfEdge(collisionHalfEdge) {}

    // The inputs every ray cast gives alike.
    void SetStart(Database *database, WorkingMemory *workingMemory, void *traverseLogicData, u32 queryStat,
                  u32 dynamicOutputMode, QueryDynamicOutputCollector &collector, const Vec3f &startPos,
                  const WorldIntegerPos &startIntegerPos, const NavTrianglePtr &startTriangle);
    // The result code; the outputs are set as the code says. Defined in raycastwalkimpl.h.
    template <typename TraverseLogic = DefaultTraverseLogic> u32 Run();
    // The collision position on the blocking half-edge h, where the walk's line meets it, at the
    // altitude of h's triangle. False, logged, when the two lines are parallel and apart.
    bool ComputeCollisionPosOnHalfEdge(const RayWalkFloor &floor, u32 h, const CoordPos64 &start,
                                       const CoordPos64 &dest);
};

namespace raycastwalk {
inline __int128 Dot(const CoordPos64 &a, const CoordPos64 &b) {
    return __int128(a.x) * b.x + __int128(a.y) * b.y;
}
inline CoordPos64 Sub(const CoordPos64 &a, const CoordPos64 &b) {
    return CoordPos64{a.x - b.x, a.y - b.y};
}
} // namespace raycastwalk

// The collision point on a half-edge from A to B that the line from S to D runs along: with S
// strictly between A and B, the destination when it comes first, else the end it heads for;
// otherwise the nearer end (A on a tie).
void ComputeCollisionPosOnCollinearEdge(const CoordPos64 &a, const CoordPos64 &b, const CoordPos64 &s,
                                        const CoordPos64 &d, CoordPos64 &p);

// The span of the two positions' cells reaches 2^20 coordinates on an axis: the limit the ray casts
// keep to (their callers rely on it), above which they give their overflow result.
bool AreCellsTooFarApart(const WorldIntegerPos &a, const WorldIntegerPos &b, i64 cellSizeInCoord);

} // namespace Ostra
