#pragma once

#include "wendralruntime/plugin/navcostmaptraverselogicqueries.h"
#include "wendralruntime/world/botcomponentfactory.h"

namespace wendral_plugin {

// The profile of the plug-in's bots: path finding, moves and avoidance read the bot's cost-map
// traverse-logic data directly, path following through the record it hands its queries.
class NavCostMapNavigationProfile
    : public Ostra::BotComponentFactory<NavCostMapTraverseLogic, NavCostMapTraverseLogicThroughPointer> {};

} // namespace wendral_plugin
