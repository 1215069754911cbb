#pragma once

namespace tarrowen {

class Allocator;
class Application;
class LuaEnvironment;

// Registers the core group of script modules: ResourcePackage, Mod, Profiler, Script, Localizer,
// Utf8, RefTracker, Http (`get_uri`) and Deadlock. Stores the application they work with and makes
// the localizer's cache on `allocator`.
void load_core_api(LuaEnvironment &env, Application *application, Allocator &allocator);

// Frees what `load_core_api` made and forgets the application; the game layer calls it when it
// closes the Lua state.
void unload_core_api();

} // namespace tarrowen
