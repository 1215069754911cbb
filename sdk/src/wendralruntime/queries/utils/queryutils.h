#pragma once

#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/querysystem/querytype.h"

namespace Ostra {

class Database;
class NavTrianglePtr;
struct NavHalfEdgeRawPtr;
struct NavTriangleRawPtr;
struct RayCanGoMarginContext;
class WorkingMemory;

// What a query's algorithm needs to run sub-queries: made on the stack for one run.
class QueryUtils {
public:
    QueryUtils(Database *database, WorkingMemory *workingMemory, void *traverseLogicUserData)
        : m_database(database), m_workingMemory(workingMemory),
          m_traverseLogicUserData(traverseLogicUserData) {}

    void SetPerformQueryStat(u32 category) { m_queryStat = category; }

    // Keeps a handle that still holds a usable triangle (its floor loaded and active), without
    // testing the position again; otherwise locates the position with the given ranges. False,
    // with the handle emptied, when no triangle is found.
    bool FindTriangleFromPositionIfNotValid(NavTrianglePtr &triangle, const Vec3f &position, float rangeAbove,
                                            float rangeBelow);
    // The same from the position's integer form, which the caller already has.
    bool FindTriangleFromPositionIfNotValid(NavTrianglePtr &triangle, const Vec3f &position,
                                            const WorldIntegerPos &integerPos, float rangeAbove,
                                            float rangeBelow);
    // The first form, also giving the integer position (all INT_MAX when no triangle is found).
    bool FindTriangleFromPositionIfNotValid(NavTrianglePtr &triangle, const Vec3f &position, float rangeAbove,
                                            float rangeBelow, WorldIntegerPos &integerPos);

    // An integer position inside the mesh next to `position`, a point on or near `halfEdge` (a
    // collision point, say): the position's own integer position, then its eight neighbours, each
    // strictly inside the half-edge and inside its triangle or a triangle around it that `accepts`
    // (a traverse logic's test, none for every triangle) lets pass. False when none is.
    using TriangleFilter = bool (*)(void *traverseLogicUserData, const NavTriangleRawPtr &triangle);
    bool FindValidPositionNearIntersection(const Vec3f &position, const NavHalfEdgeRawPtr &halfEdge,
                                           WorldIntegerPos &integerPos, NavTrianglePtr &triangle,
                                           TriangleFilter accepts = nullptr);

    // True when the ray of the context keeps its margin from every half-edge around `halfEdge` that
    // nothing may cross (a border, an unusable link, a triangle the traverse logic refuses). The
    // ray's ends within the margin of `halfEdge` are pulled inwards first. Defined in checkmargin.h.
    template <typename TraverseLogic>
    bool CheckMargin(const NavHalfEdgeRawPtr &halfEdge, RayCanGoMarginContext &context) const;

    // Hands every border half-edge (for the traverse logic) within the context's box and altitude
    // window to the context's evaluator. False only when the working memory fails. Defined in
    // borderhalfedgesearch.h.
    template <typename TraverseLogic, typename Context> bool SearchBorderHalfEdges(Context &context) const;

    // A position a distance inside the navmesh near an outside position, with this run's traverse
    // logic and statistics category; tolerance and distance count by their absolute values. False
    // when none is found. Defined in insideposfromoutsideposqueryimpl.h.
    template <typename TraverseLogic>
    bool ComputeInsidePosFromOutsidePos(const Vec3f &outsidePos, float rangeAbove, float rangeBelow,
                                        float horizontalTolerance, float insideDistance, Vec3f &insidePos,
                                        NavTrianglePtr &insideTriangle) const;

    Database *m_database;
    WorkingMemory *m_workingMemory;
    void *m_traverseLogicUserData;
    u32 m_queryStat = PerformQueryStat_None;
};

// A triangle handle that can be used now: floor held, loaded and active, index set. A handle whose
// floor lost its blob is released.
bool ValidateTriangleOrRelease(NavTrianglePtr &triangle);

// The altitude at (x, y) of the plane through three points; a's altitude when the plane is vertical.
float PlaneAltitudeAt(const Vec3f &a, const Vec3f &b, const Vec3f &c, float x, float y);

} // namespace Ostra
