#pragma once

#include "wendralgamekit/gametraverselogicqueries.h"
#include "wendralruntime/world/botcomponentfactory.h"

namespace Ostra {

// The profile of bots on the game's NavTag rules: path finding, moves and avoidance read the bot's
// game data directly, path following through the record it hands its queries.
using GameBotComponentFactory = BotComponentFactory<GameTraverseLogic, GameTraverseLogicThroughPointer>;

} // namespace Ostra
