// A bot moved by a velocity over a time step on the navigation mesh, with a ray cast of one
// traverse logic: the stand-in for the move-on-navmesh query a profile will run.
#pragma once

#include "wendralruntime/queries/raycastquery.h"
#include "wendralruntime/world/bot.h"

#include <cmath>

namespace Ostra {

// From the bot's position and triangle: the destination, or the point before the first border or
// refused triangle on the way. Off the mesh, the free move; non-finite input, the position.
template <typename TraverseLogic> Vec3f MoveBotOnNavMeshByRayCast(Bot &bot, const Vec3f &velocity, float dt) {
    const Vec3f &p = bot.m_position;
    const Vec3f moved{p.x + velocity.x * dt, p.y + velocity.y * dt, p.z + velocity.z * dt};
    if (!std::isfinite(moved.x) || !std::isfinite(moved.y) || !std::isfinite(moved.z)) return p;
    Database *database = bot.GetDatabase();
    const NavTrianglePtr start = database ? bot.GetNavTrianglePtr(database) : NavTrianglePtr();
    if (!start.IsValid()) return moved;
    RayCastQuery<TraverseLogic> ray;
    ray.BindToDatabase(database);
    ray.SetTraverseLogicUserData(bot.m_traverseLogicUserData);
    ray.Initialize(p, Vec2f{moved.x - p.x, moved.y - p.y});
    ray.SetStartTrianglePtr(start);
    ray.PerformQuery();
    switch (ray.GetResult()) {
    case RayCastQueryResult_Arrival:
    case RayCastQueryResult_Collision:
        return ray.GetArrivalPos();
    case RayCastQueryResult_StartOutside:
        return moved;
    default:
        return p;
    }
}

} // namespace Ostra
