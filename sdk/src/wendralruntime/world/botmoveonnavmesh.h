// A bot moved by a velocity over a time step on the navigation mesh, as one traverse logic allows.
#pragma once

#include "wendralruntime/queries/moveonnavmeshquery.h"
#include "wendralruntime/world/bot.h"

namespace Ostra {

// From the bot's position and current triangle, with its traverse-logic data.
template <typename TraverseLogic> Vec3f MoveBotOnNavMesh(Bot &bot, const Vec3f &velocity, float dt) {
    Database *database = bot.GetDatabase();
    return MoveOnNavMesh<TraverseLogic>(database, bot.m_position, velocity, dt,
                                        database ? bot.GetNavTrianglePtr(database) : NavTrianglePtr(),
                                        bot.m_traverseLogicUserData);
}

} // namespace Ostra
