#pragma once

namespace tarrowen {

class LuaEnvironment;

namespace script_interface_deadlock {

// Registers `Deadlock`: `pause` and `unpause` bracket script work that knowingly holds up the
// frame, so the deadlock detector does not take it for a hang. Pauses nest.
void load(LuaEnvironment &env);

} // namespace script_interface_deadlock
} // namespace tarrowen
