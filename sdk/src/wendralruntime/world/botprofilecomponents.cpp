/*
 * Creates and keeps a bot's query, follower and trajectory for each navigation profile it uses.
 * The three getters go through GetEntry, which finds or adds the profile's entry, and then fill
 * only the component asked for. The returned pointers are owned by the entries, so a caller that
 * needs one beyond Clear() must hold its own reference.
 */
#include "wendralruntime/world/botprofilecomponents.h"

#include "wendralruntime/pathfollower/pathfollower.h"
#include "wendralruntime/pathfollower/trajectory.h"
#include "wendralruntime/queries/utils/baseastarquery.h"
#include "wendralruntime/world/navigationprofile.h"
#include "wendralruntime/world/world.h"

namespace Ostra {

void BotProfileComponents::Clear() {
    m_entries.Clear();
}

BotProfileComponents::Entry *BotProfileComponents::GetEntry(u32 profileId) {
    NavigationProfile *profile = m_world ? m_world->GetNavigationProfile(profileId) : nullptr;
    if (!profile) return nullptr;
    // The profile object is compared as well as the id: if the world now has another profile under
    // that id, a new entry is made rather than mixing its components with the old one's.
    for (Ptr<Entry> &entry : m_entries)
        if (entry->m_profileId == profileId && entry->m_profile.Get() == profile) return entry.Get();
    Ptr<Entry> entry;
    entry.Adopt(new Entry());
    entry->m_profileId = profileId;
    entry->m_profile = profile;
    m_entries.PushBack(entry);
    return entry.Get();
}

BaseAStarQuery *BotProfileComponents::GetPathFinderQuery(u32 profileId) {
    Entry *entry = GetEntry(profileId);
    if (!entry) return nullptr;
    if (!entry->m_pathFinderQuery) {
        // If creation yields nothing the slot stays null, and the next request tries again.
        entry->m_pathFinderQuery = entry->m_profile->CreatePathFinderQuery();
        if (entry->m_pathFinderQuery) entry->m_pathFinderQuery->m_pathTag = profileId;
    }
    return entry->m_pathFinderQuery.Get();
}

PathFollower *BotProfileComponents::GetPathFollower(u32 profileId) {
    Entry *entry = GetEntry(profileId);
    if (!entry) return nullptr;
    if (!entry->m_pathFollower) entry->m_pathFollower = entry->m_profile->CreatePathFollower();
    return entry->m_pathFollower.Get();
}

Trajectory *BotProfileComponents::GetTrajectory(u32 profileId, Bot *bot) {
    Entry *entry = GetEntry(profileId);
    if (!entry) return nullptr;
    // The bot matters only at creation; later calls return the trajectory already made.
    if (!entry->m_trajectory) entry->m_trajectory = entry->m_profile->CreateTrajectory(bot);
    return entry->m_trajectory.Get();
}

} // namespace Ostra
