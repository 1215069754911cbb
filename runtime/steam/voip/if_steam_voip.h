#pragma once

namespace tarrowen {

class Application;
class LuaEnvironment;
class SteamVoip;

namespace steam {

// `SteamVoip`, `SteamVoipRoom` and `SteamVoipClient` over the voice chat service. The Steam layer
// calls it only with a core.
void load_steam_voip_api(LuaEnvironment &env, Application &application, SteamVoip *voip);

} // namespace steam
} // namespace tarrowen
