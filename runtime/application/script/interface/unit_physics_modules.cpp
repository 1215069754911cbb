/*
 * Holds the application and script allocator, both null until load_lua_api stores them ahead of
 * the physics modules.
 */
#include "application/script/interface/module_registrars.h"

namespace tarrowen {

namespace physics_script_globals {
Application *application = nullptr;
Allocator *script_allocator = nullptr;
} // namespace physics_script_globals

} // namespace tarrowen
