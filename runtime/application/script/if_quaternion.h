#pragma once

namespace tarrowen {

class LuaEnvironment;

namespace script_interface_quaternion {

// Registers `Quaternion` and `QuaternionBox`.
void load(LuaEnvironment &env);

} // namespace script_interface_quaternion
} // namespace tarrowen
