/*
 * Compares the bot's position with the target using the configured arrival distance, or 0.2 when
 * the bot has no config.
 */
#include "wendralruntime/pathfollower/arrivalpredicate.h"

#include "wendralruntime/path/positiononpath.h"
#include "wendralruntime/world/bot.h"

namespace Ostra {

bool ArrivalPredicate::IsReached(const Bot &bot, const PositionOnPath &target) const {
    const float radius = bot.GetConfig() ? bot.GetConfig()->m_pathFollowerConfig.m_arrivalDistance : 0.2f;
    return bot.HasReachedPosition(target.GetPosition(), radius);
}

} // namespace Ostra
