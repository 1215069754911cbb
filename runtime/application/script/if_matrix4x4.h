#pragma once

namespace tarrowen {

class LuaEnvironment;

namespace script_interface_matrix4x4 {

// Registers `Matrix4x4` and `Matrix4x4Box`.
void load(LuaEnvironment &env);

} // namespace script_interface_matrix4x4
} // namespace tarrowen
