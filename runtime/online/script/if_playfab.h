#pragma once

namespace tarrowen {

class LuaEnvironment;

// The `PlayFab` module: a login with the player's Steam ticket, the sending of queued backend
// requests, and the answers as JSON text, taken once by request id.
void register_playfab_module(LuaEnvironment &env);
// Before the Lua state closes; answers arriving later are dropped.
void shutdown_playfab_module();

} // namespace tarrowen
