#pragma once

#include "foundation/types.h"

namespace tarrowen {

class Allocator;
class Application;
class LuaEnvironment;
class SteamClient;

// The script side of playing over the platform: the `SteamPingThread` module, then `Network`'s Steam
// functions with `SteamClient` and `SteamGameServerLobby` and the lobby and browser lists. The Steam
// layer calls both only when it has a core.
namespace steam_network_script {

// Records the application and `allocator` (ping threads come from it) and makes `SteamPingThread`.
void register_ping_thread(LuaEnvironment &env, Application &application, Allocator &allocator);
void register_network(LuaEnvironment &env);

// The client `Network.init_steam_client` made while it is the network's backend; else null.
SteamClient *current_steam_client();

// Destroys every ping thread still running; their values read as destroyed. Before the Steam
// library goes away.
void stop_ping_threads();

} // namespace steam_network_script

} // namespace tarrowen
