#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/containers/array.h"

namespace Ostra {

class BaseAStarQuery;
class Bot;
class NavigationProfile;
class PathFollower;
class Trajectory;
class World;

// One bot's path-following components per navigation profile of its world: each is made by its
// profile on the first request and kept, so that a bot switching back and forth between paths
// does not rebuild them. An id at or past the world's profile count yields none.
class BotProfileComponents {
public:
    static constexpr u32 NoProfile = 0xFFFFFFFFu;

    void Bind(World *world) { m_world = world; }
    void Clear();

    // The query's path tag is the profile's id: the paths it finds name the profile that follows them.
    BaseAStarQuery *GetPathFinderQuery(u32 profileId);
    PathFollower *GetPathFollower(u32 profileId);
    Trajectory *GetTrajectory(u32 profileId, Bot *bot);

private:
    struct Entry : RefCountImpl {
        u32 m_profileId = NoProfile;
        Ptr<NavigationProfile> m_profile;
        Ptr<BaseAStarQuery> m_pathFinderQuery;
        Ptr<PathFollower> m_pathFollower;
        Ptr<Trajectory> m_trajectory;
    };
    Entry *GetEntry(u32 profileId);

    World *m_world = nullptr;
    Array<Ptr<Entry>> m_entries; // in order of first use
};

} // namespace Ostra
