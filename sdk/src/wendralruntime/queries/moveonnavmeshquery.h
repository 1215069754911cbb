#pragma once

#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/navmesh/identifiers/navtriangleptr.h"
#include "wendralruntime/queries/utils/defaulttraverselogic.h"
#include "wendralruntime/queries/utils/spatializationrangequery.h"
#include "wendralruntime/queries/utils/traverselogicquery.h"
#include "wendralruntime/querysystem/iquery.h"

#include <cfloat>

namespace Ostra {

enum MoveOnNavMeshQueryResult : u32 {
    MoveOnNavMeshQueryResult_NotInitialized = 0,
    MoveOnNavMeshQueryResult_NotProcessed = 1,
    MoveOnNavMeshQueryResult_StartOutside = 2,
    MoveOnNavMeshQueryResult_StartNavTagForbidden = 3,
    MoveOnNavMeshQueryResult_LackOfWorkingMemory = 4,
    MoveOnNavMeshQueryResult_Failed = 5,
    MoveOnNavMeshQueryResult_Arrival = 6,
    MoveOnNavMeshQueryResult_ArrivalOnBorder = 7,
};

// Moves a position along a direction for a distance over the mesh; where it would come closer to
// a border than the distance to border it slides along the border, around corners, for as long as
// the move keeps pressing against it. One instance per traverse logic performs the move.
class BaseMoveOnNavMeshQuery : public SpatializationRangeQuery {
public:
    static constexpr u32 Type = QueryType_MoveOnNavMesh;
    static constexpr float DefaultDistanceToBorder = 0.02f;

    BaseMoveOnNavMeshQuery() = default;
    ~BaseMoveOnNavMeshQuery() override;
    u32 GetType() const override { return Type; }

    // The distance to border becomes min(0.4 pixel, 10 integer steps) of the database.
    void BindToDatabase(Database *database);
    // The direction is normalised in x and y; the start triangle is looked up unless set after.
    void Initialize(const Vec3f &start, const Vec2f &direction, float distance);
    void SetStartTrianglePtr(const NavTrianglePtr &triangle) { m_startTrianglePtr = triangle; }
    void SetDistanceToBorder(float distance) { m_distanceToBorder = distance; }
    // Draws the move into a display list of the database's world.
    void SetDisplayFlag(bool display) { m_displayFlag = display; }

    u32 GetResult() const { return m_result; }
    const Vec3f &GetStartPos() const { return m_startPos3f; }
    const Vec3f &GetArrivalPos() const { return m_arrivalPos3f; }
    const Vec2f &GetDirection() const { return m_direction; }
    float GetDistance() const { return m_distance; }
    float GetDistanceToBorder() const { return m_distanceToBorder; }
    bool GetDisplayFlag() const { return m_displayFlag; }
    const NavTrianglePtr &GetStartTrianglePtr() const { return m_startTrianglePtr; }

protected:
    // Runs only on an initialised, not yet performed query; null working memory stands for the
    // database's. Defined in moveonnavmeshqueryimpl.h.
    template <typename TraverseLogic> void PerformQueryWith(WorkingMemory *workingMemory);

    Vec3f m_startPos3f{FLT_MAX, FLT_MAX, FLT_MAX};
    NavTrianglePtr m_startTrianglePtr;
    Vec2f m_direction;
    float m_distance = FLT_MAX;
    float m_distanceToBorder = DefaultDistanceToBorder;
    bool m_displayFlag = false;
    Vec3f m_arrivalPos3f{FLT_MAX, FLT_MAX, FLT_MAX};
    u32 m_result = MoveOnNavMeshQueryResult_NotInitialized;
};

template <typename TraverseLogic = DefaultTraverseLogic>
class MoveOnNavMeshQuery final : public TraverseLogicQuery<BaseMoveOnNavMeshQuery, TraverseLogic> {};

class Database;

// Where a position gets by moving with the velocity for dt on the mesh: the query's arrival, the
// free move when the query cannot run from there, the position itself for no horizontal motion
// and for a velocity or time step that is not a number. Defined in moveonnavmeshqueryimpl.h.
template <typename TraverseLogic>
Vec3f MoveOnNavMesh(Database *database, const Vec3f &position, const Vec3f &velocity, float dt,
                    const NavTrianglePtr &startTriangle, void *traverseLogicUserData);

extern template void BaseMoveOnNavMeshQuery::PerformQueryWith<DefaultTraverseLogic>(WorkingMemory *);
extern template Vec3f MoveOnNavMesh<DefaultTraverseLogic>(Database *, const Vec3f &, const Vec3f &, float,
                                                          const NavTrianglePtr &, void *);

} // namespace Ostra
