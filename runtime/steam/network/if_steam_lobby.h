#pragma once

#include "application/script/interface/script_binding.h"

namespace tarrowen {

class Network;
class OwnedNetworkService;
class SteamClient;

// The script functions of platform lobbies, the lobby browser and server lookups, as lists that
// the Steam registrar puts into their modules in its order.
namespace steam_lobby_script {

struct FunctionList {
    const char *module;
    const ScriptFunction *functions;
    u32 count;
};
struct ConstantList {
    const char *module;
    const ScriptConstant *constants;
    u32 count;
};

// `Network` (create_steam_lobby, join_steam_lobby, leave_steam_lobby, lookup_steam_server),
// `SteamLobby`, `SteamMisc`, `SteamClient` (server_browser, lobby_browser), `SteamLobbyBrowser`,
// `SteamServerBrowser`, `SteamServerLookup`.
extern const FunctionList function_lists[];
extern const u32 function_list_count;
// `Network`'s STEAM_LOBBY_ types, the lobby states, the browser's comparisons and distances, the
// lookup's states.
extern const ConstantList constant_lists[];
extern const u32 constant_list_count;

// The server browser's list (in if_steam_server_browser.cpp) and SteamClient.server_browser.
extern const ScriptFunction server_browser_functions[];
extern const u32 server_browser_function_count;
extern const ScriptFunction client_server_browser;

// The integer argument as an index counting from 0 below n; others raise
// "%s => index %d is greater than maximal index value %d" (or the "less than minimal" form).
u32 zero_based_index(lua_State *L, int argument, u32 n);

// The registered network object; without one "Network backend has not been set" is raised.
Network &network_of(lua_State *L);
// Whether the network object still owns the service (it is destroyed at the network's shutdown).
bool is_owned(const OwnedNetworkService *service);

// Both kinds of list, in their order.
void register_all(LuaEnvironment &env);

// A `SteamLobby` value at `index` as an invitation's target: its id, 0 once it was left.
u64 lobby_value_id(lua_State *L, int index);

// The client's values (its browsers) read as destroyed; for the client's shutdown.
void clear_client_values(lua_State *L, SteamClient &client);

} // namespace steam_lobby_script

} // namespace tarrowen
