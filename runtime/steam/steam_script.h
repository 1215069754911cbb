#pragma once

#include "foundation/types.h"

struct lua_State;

namespace tarrowen {

class LuaEnvironment;
class SteamCloud;

namespace steam {

class SteamCore;
class SteamFriends;
class SteamStats;
class SteamLeaderboards;

// The `Steam` module over the core; nothing without one.
void load_steam_api(LuaEnvironment &env, SteamCore *core);
// `Friends`, `Presence` and `Clans` over the friends service; nothing without one.
void load_friends_api(LuaEnvironment &env, SteamFriends *friends);

// `Cloud` and `CloudToken` over the cloud-save service (which may be absent: `Cloud.enabled`).
void load_cloud_api(LuaEnvironment &env, SteamCloud *cloud);

// `SteamUGC`: the workshop subscriptions (no service of its own).
void load_steam_ugc_api(LuaEnvironment &env);

// `Achievement` and `Stats` over the statistics service; nothing without one.
void load_stats_api(LuaEnvironment &env, SteamStats *stats);

// `Leaderboard` over the leaderboard service; nothing without one.
void load_leaderboards_api(LuaEnvironment &env, SteamLeaderboards *leaderboards);

// Steam ids travel in scripts as lower-case hexadecimal text ("%llx"). Pushes that text; 1.
int push_id_text(lua_State *L, u64 id);
// The text is hexadecimal digits and nothing else (a 0x prefix is taken); false for empty text, a
// sign, blanks or anything after the digits.
bool parse_id_text(const char *text, u64 &id);
// A Steam id argument; text that parse_id_text refuses is 0.
u64 id_text(lua_State *L, int index);

} // namespace steam
} // namespace tarrowen
