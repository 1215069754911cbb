#pragma once

namespace tarrowen {

class LuaEnvironment;

namespace script_interface_script {

// Registers `Script`, the scripts' control of the runtime itself, and makes the engine's
// `tostring` the global one.
void load(LuaEnvironment &env);

} // namespace script_interface_script
} // namespace tarrowen
