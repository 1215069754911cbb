#pragma once

namespace tarrowen {

class CurlSystem;
class LuaEnvironment;

namespace script_interface_curl {

// Registers `Curl` over the game layer's request system, which is kept until `unload`.
void load(LuaEnvironment &env, CurlSystem &system);
void unload();

} // namespace script_interface_curl
} // namespace tarrowen
