#pragma once

namespace tarrowen {

class Application;
class LuaEnvironment;

// While mods are loaded, and unless the setting "mod_sandbox" is false, the files scripts write
// stay inside the user-data folder: mod code must not overwrite the game or the system.
namespace mod_sandbox {

bool enabled(const Application &application);
// True when a script may write the path now. Inside means below the user-data folder, with no
// ".." part; a relative path is outside.
bool allows_path(const Application &application, const char *path);
// True when the "lua" resource at `path` comes from a mod's package that is out, while the sandbox
// is enabled: it runs without io, os and ffi (lua_chunk_sandbox.h).
bool runs_sandboxed(const Application &application, const char *path);
// Makes the environment ask `runs_sandboxed` for every chunk it loads from a resource.
void install(LuaEnvironment &env, Application &application);

} // namespace mod_sandbox
} // namespace tarrowen
