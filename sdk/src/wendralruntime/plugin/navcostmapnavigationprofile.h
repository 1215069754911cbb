#pragma once

#include "wendralruntime/world/navigationprofile.h"

namespace wendral_plugin {

// The profile of the plug-in's bots: path finding and moves read the bot's cost-map traverse-logic
// data directly, path following through the record it hands its queries.
class NavCostMapNavigationProfile : public Ostra::NavigationProfile {
public:
    NavCostMapNavigationProfile();

    Ostra::Ptr<Ostra::BaseAStarQuery> CreatePathFinderQuery() override;
    Ostra::Ptr<Ostra::PathFollower> CreatePathFollower() override;
    Ostra::Ptr<Ostra::Trajectory> CreateTrajectory(Ostra::Bot *bot) override;
    Ostra::Vec3f MoveBotOnNavMesh(Ostra::Bot &bot, const Ostra::Vec3f &velocity, float dt) override;
};

} // namespace wendral_plugin
