#pragma once
// Entry points and interface accessors. The accessors answer for the current user and give null
// when there is none, when it lacks that interface, or when a test withholds it.
#include "steamlo/steam_app_interfaces.h"
#include "steamlo/steam_friends.h"
#include "steamlo/steam_matchmaking.h"
#include "steamlo/steam_networking.h"
#include "steamlo/steam_remote_storage.h"
#include "steamlo/steam_ugc.h"
#include "steamlo/steam_user.h"
#include "steamlo/steam_user_stats.h"

// Selected by STEAMLO (README): unset or "off" fails, "local" starts an in-process core with one
// user. True at once when a harness runs already.
bool SteamAPI_Init();
void SteamAPI_Shutdown();
// Runs the current user's callbacks, call results, query answers and warnings, in posting order.
void SteamAPI_RunCallbacks();
bool SteamAPI_IsSteamRunning();

ISteamClient *SteamClient();
ISteamUser *SteamUser();
ISteamGameServer *SteamGameServer(); // game-server users only
ISteamFriends *SteamFriends();
ISteamUtils *SteamUtils();
ISteamApps *SteamApps();
ISteamNetworking *SteamNetworking();
ISteamMatchmaking *SteamMatchmaking();
ISteamMatchmakingServers *SteamMatchmakingServers();
ISteamUGC *SteamUGC();
ISteamRemoteStorage *SteamRemoteStorage();
ISteamUserStats *SteamUserStats();

namespace steamlo {

// The current user's interface of that version ("SteamUser019" ...); null for a version the
// stand-in does not have yet.
void *find_interface(const char *version);

} // namespace steamlo
