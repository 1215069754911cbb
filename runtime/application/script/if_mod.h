#pragma once

namespace tarrowen {

class LuaEnvironment;

namespace script_interface_mod {

// Registers `Mod`: the workshop mods of the application's mod manager, the packages they ship, and
// the security options of Flow script nodes. Reads the application from the core group's globals.
void load(LuaEnvironment &env);

} // namespace script_interface_mod
} // namespace tarrowen
