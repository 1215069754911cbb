#include "application/script/interface/world_handle.h"

#include "application/application/application.h"
#include "application/script/interface/if_application.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_stack.h"

#include <lua.hpp>

namespace tarrowen {

bool is_live_world(const World *world) {
    const Application *application = script_interface_application::application();
    return application && application->has_world(world);
}

World *get_world(LuaStack &stack, int i) {
    // A handle outlives its world, and a new world may take its address: the handle it holds
    // tells, before the address is even compared.
    if (!userdata_lives(stack.L, stack.slot(i))) luaL_error(stack.L, "Accessing a released world.");
    World *world = static_cast<World *>(stack.get_userdata(i, "World"));
    if (!is_live_world(world)) luaL_error(stack.L, "Accessing a released world.");
    return world;
}

void push_world(lua_State *L, World *world) {
    // The world owns its own handle: it dies with the world's other objects.
    push_userdata(L, world, "World", world);
}

} // namespace tarrowen
