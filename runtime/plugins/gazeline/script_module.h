#pragma once

struct LuaApi;

namespace gazeline_plugin {

struct TrackerState;

// Adds the `Tobii` module over that state. Its functions return nothing once the state is gone.
void register_script_module(const LuaApi &lua, TrackerState &state);
void forget_script_state();

} // namespace gazeline_plugin
