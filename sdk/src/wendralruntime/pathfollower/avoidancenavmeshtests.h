#pragma once

#include "wendralruntime/pathfollower/avoidancesolver.h"
#include "wendralruntime/queries/raycastquery.h"
#include "wendralruntime/world/bot.h"

namespace Ostra {

// A traverse logic's border tests for the avoidance solver: a ray cast on the bot's mesh, and a disk
// test that never reports the mesh free, so that every sample is cast.
template <typename TraverseLogic> struct AvoidanceNavMeshTestsOf {
    static u32 RayCast(const AvoidanceSolverInputs &inputs, const Vec2f &move, Vec3f &collision) {
        if (!inputs.m_database || !inputs.m_bot) return RayCastQueryResult_NotInitialized;
        RayCastQuery<TraverseLogic> query;
        query.BindToDatabase(inputs.m_database);
        query.SetTraverseLogicUserData(inputs.m_traverseLogicUserData);
        query.Initialize(inputs.m_position, move);
        query.SetStartTrianglePtr(inputs.m_bot->GetNavTrianglePtr(inputs.m_database));
        query.PerformQuery();
        collision = query.GetCollisionPos();
        return query.GetResult();
    }
    static u32 DiskTest(const AvoidanceSolverInputs &, float) { return 4; }

    static AvoidanceNavMeshTests Get() { return AvoidanceNavMeshTests{&RayCast, &DiskTest}; }
};

} // namespace Ostra
