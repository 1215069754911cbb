#pragma once

namespace tarrowen {

class Application;
class LuaEnvironment;

namespace script_interface_url_loader {

// Registers `UrlLoader`: calling the module makes a loader over the application's thread manager
// and render interface; the functions drive it and read its jobs. Handles are checked against the
// loaders and jobs that are alive, so a freed one is refused rather than read.
void load(LuaEnvironment &env, Application *application);
// Destroys the loaders that scripts left (with their jobs). Called before the Lua state and the
// thread manager go.
void unload();
// Whether the address is the texture of a job a live loader owns: what `texture` handed a script.
bool is_job_texture(const void *p);

} // namespace script_interface_url_loader
} // namespace tarrowen
