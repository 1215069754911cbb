#pragma once

#include "wendralruntime/plugin/navcostmaptraverselogicqueries.h"
#include "wendralruntime/world/botcomponentfactory.h"

namespace wendral_plugin {

// The cost-map profile: path finding, moves and avoidance read the bot's cost-map
// traverse-logic data directly, path following through the record it hands its queries.
class NavCostMapNavigationProfile
    : public Ostra::BotComponentFactory<NavCostMapTraverseLogic, NavCostMapTraverseLogicThroughPointer> {};

// The profile the plug-in's bot creation uses: the bots' path followers tell the observer given at
// construction of their validity-interval events instead of the no-op one (which a null observer
// leaves in place).
class NavCostMapBotNavigationProfile : public NavCostMapNavigationProfile {
public:
    explicit NavCostMapBotNavigationProfile(Ostra::PathEventListObserver *targetOnPathComponent)
        : m_targetOnPathComponent(targetOnPathComponent) {}

    Ostra::Ptr<Ostra::PathEventListObserver> GetTargetOnPathComponent() override {
        if (!m_targetOnPathComponent) return NavCostMapNavigationProfile::GetTargetOnPathComponent();
        return m_targetOnPathComponent;
    }

private:
    Ostra::Ptr<Ostra::PathEventListObserver> m_targetOnPathComponent;
};

} // namespace wendral_plugin
