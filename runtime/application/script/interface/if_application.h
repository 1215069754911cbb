#pragma once

namespace tarrowen {

class Allocator;
class Application;
class LuaEnvironment;

// Two process-wide pointers to the application that script modules keep. The game sets both at
// init, before the modules register, and leaves them set at shutdown.
inline Application *script_application_pointers[2] = {nullptr, nullptr};

// The `Application` and `Window` script modules.
namespace script_interface_application {

// Registering keeps the application and the script allocator for the modules' functions.
void load(LuaEnvironment &env, Application *application, Allocator &script_allocator);
// Forgets both; the game calls it while it shuts down.
void clear();

Application *application();
Allocator *script_allocator();

} // namespace script_interface_application
} // namespace tarrowen
