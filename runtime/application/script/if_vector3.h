#pragma once

namespace tarrowen {

class LuaEnvironment;

namespace script_interface_vector3 {

// Registers `Vector3`, `Vector3Box` and `LightUserData`, and makes the last the metatable of every
// light userdata, which gives temporary vectors their operators and field access.
void load(LuaEnvironment &env);

} // namespace script_interface_vector3
} // namespace tarrowen
