#pragma once

namespace tarrowen {

class LuaEnvironment;

namespace script_interface_light_fx {

// Registers `LightFX` over the lighting service that exists at the time of each call.
void load(LuaEnvironment &env);

} // namespace script_interface_light_fx
} // namespace tarrowen
