#pragma once

namespace tarrowen {

class Application;
class LuaEnvironment;

namespace script_interface_dlc {

// Registers `DLC`: starts the application's installed-content scan, polls it and copies its result
// into Lua tables.
void load(LuaEnvironment &env, Application *application);

} // namespace script_interface_dlc
} // namespace tarrowen
