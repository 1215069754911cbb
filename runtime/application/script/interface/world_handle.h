#pragma once

struct lua_State;

namespace tarrowen {

class World;
struct LuaStack;

// The world of a "World" handle: the standard argument error for another value, and the Lua error
// "Accessing a released world." when the world is no longer one of the application's. Every
// binding that takes a world, or an object that lives in one, reads it through here.
World *get_world(LuaStack &stack, int i);
// True while the world is one of the registered application's worlds.
bool is_live_world(const World *world);
// A new handle of the world.
void push_world(lua_State *L, World *world);

} // namespace tarrowen
