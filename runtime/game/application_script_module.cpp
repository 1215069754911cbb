/*
 * Gives Lua an `Application` table whose `quit` raises the application's quit flag, and keeps the
 * application and the script allocator in two file-wide pointers that the getters hand out. `load`
 * must run before a script can call `quit`, which dereferences the application pointer unchecked.
 * After `clear` both getters return null.
 */
#include "game/application_script_module.h"

#include "application/application/application.h"
#include "application/script/lua_environment.h"
#include "foundation/utility/log.h"

#include <lua.hpp>

namespace tarrowen::application_script_module {

namespace {

Application *the_application = nullptr;
Allocator *the_script_allocator = nullptr;

// Once is enough: a script that asks every frame (or in a loop) must not fill the log.
int quit(lua_State *) {
    if (the_application->quit) return 0;
    logging::log(LOG_INFO, "Application", "Lua signals application exit.");
    the_application->quit = 1;
    return 0;
}

const luaL_Reg functions[] = {
    {"quit", quit},
    {nullptr, nullptr},
};

} // namespace

void load(LuaEnvironment &env, Application *application, Allocator &script_allocator) {
    the_application = application;
    the_script_allocator = &script_allocator;
    env.get_or_create_module("Application");
    luaL_register(env.L, nullptr, functions);
    // Registering with a null name fills the table on top of the stack and leaves it there.
    lua_pop(env.L, 1);
}

void clear() {
    the_application = nullptr;
    the_script_allocator = nullptr;
}

Application *application() {
    return the_application;
}

Allocator *script_allocator() {
    return the_script_allocator;
}

} // namespace tarrowen::application_script_module
