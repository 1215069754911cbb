/*
 * Runs the ray and disk queries with which local avoidance finds the borders of a navmesh, as
 * function templates over the traverse logic. AvoidanceNavMeshTestsOf packs one instantiation of
 * each into a pair of plain function pointers, so that the solver can call them without being a
 * template itself. Both hand back the query's own result code, and both work in the database's
 * working memory.
 */
#pragma once

#include "wendralruntime/database/database.h"
#include "wendralruntime/pathfollower/avoidancesolver.h"
#include "wendralruntime/queries/diskcollisionquery.h"
#include "wendralruntime/queries/raycastquery.h"
#include "wendralruntime/querysystem/querytype.h"
#include "wendralruntime/world/bot.h"

#include <cfloat>

namespace Ostra {

// A ray cast from the bot's position on its mesh; where it hit the border is written on a collision.
template <typename TraverseLogic>
u32 AvoidanceRayCastCollisionTest(const AvoidanceSolverInputs &inputs, const Vec2f &move, Vec3f &collision) {
    // Without a database or a bot no query is built, and collision stays as the caller left it.
    if (!inputs.m_database || !inputs.m_bot) return RayCastQueryResult_NotInitialized;
    RayCastQuery<TraverseLogic> query;
    query.BindToDatabase(inputs.m_database);
    query.SetTraverseLogicUserData(inputs.m_traverseLogicUserData);
    query.SetPositionSpatializationRange(FLT_MAX, FLT_MAX);
    query.SetPerformQueryStat(PerformQueryStat_Avoidance);
    query.Initialize(inputs.m_position, move);
    query.SetStartTrianglePtr(inputs.m_bot->GetNavTrianglePtr(inputs.m_database));
    query.PerformQuery(&inputs.m_database->m_workingMemory);
    // Written on a hit only, so a caller has to look at the returned code before it reads
    // collision.
    if (query.GetResult() == RayCastQueryResult_Collision) collision = query.GetCollisionPos();
    return query.GetResult();
}

// Whether the disk of the radius around the bot lies wholly on its mesh (7) or meets a border (4).
template <typename TraverseLogic>
u32 AvoidanceDiskCollisionTest(const AvoidanceSolverInputs &inputs, float radius) {
    // This code is not the one for a free disk, so a caller that spares its rays only on a free
    // disk still casts them.
    if (!inputs.m_database || !inputs.m_bot) return DiskCollisionQueryResult_NotInitialized;
    DiskCollisionQuery<TraverseLogic> query;
    query.BindToDatabase(inputs.m_database);
    query.SetTraverseLogicUserData(inputs.m_traverseLogicUserData);
    query.SetPositionSpatializationRange(FLT_MAX, FLT_MAX);
    query.SetPerformQueryStat(PerformQueryStat_Avoidance);
    query.Initialize(inputs.m_position, radius);
    query.SetCenterTrianglePtr(inputs.m_bot->GetNavTrianglePtr(inputs.m_database));
    query.PerformQuery(&inputs.m_database->m_workingMemory);
    return query.GetResult();
}

template <typename TraverseLogic> AvoidanceNavMeshTests AvoidanceNavMeshTestsOf() {
    return AvoidanceNavMeshTests{&AvoidanceRayCastCollisionTest<TraverseLogic>,
                                 &AvoidanceDiskCollisionTest<TraverseLogic>};
}

} // namespace Ostra
