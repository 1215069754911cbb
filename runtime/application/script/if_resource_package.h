#pragma once

struct lua_State;

namespace tarrowen {

class LuaEnvironment;
class ResourcePackage;

namespace script_interface_resource_package {

// Registers `ResourcePackage`: load, flush and unload packages and ask whether they can go. Its
// module table is the metatable of the package userdata, so scripts call them as methods.
void load(LuaEnvironment &env);

// A package as scripts see it: a full userdata holding the package pointer, with the module table
// as metatable. The module must be registered. Returns the userdata's pointer slot.
ResourcePackage **push_package(lua_State *L, ResourcePackage *package);
// The pointer slot of the package userdata at `i` (a Lua type error for anything else); null once
// the package was given back.
ResourcePackage **check_package_slot(lua_State *L, int i);
// The package at `i`; a Lua error when it was given back.
ResourcePackage *check_package(lua_State *L, int i);

} // namespace script_interface_resource_package
} // namespace tarrowen
