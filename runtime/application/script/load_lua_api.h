#pragma once

namespace tarrowen {

class Allocator;
class Application;
class LuaEnvironment;

// Registers every engine module in its fixed order; the order matters where two registrars add
// to one module. `script_allocator` is the game layer's "script" allocator.
void load_lua_api(LuaEnvironment &env, Application *application, Allocator &script_allocator);

} // namespace tarrowen
