#pragma once

#include "application/script/lua_stack.h"
#include "application/unit/unit_reference.h"
#include "foundation/types.h"

struct lua_State;
typedef int (*lua_CFunction)(lua_State *L);

namespace tarrowen {

class LuaEnvironment;
class ResourceManager;

// What every engine module shares: its table of functions, the helpers for inert functions, units
// pushed as handles and callbacks into the script for the length of one engine call.

struct ScriptFunction {
    const char *name;
    lua_CFunction function;
};

// Raw-sets each function into the module table, in table order; a later registration of a name
// replaces the earlier one.
void register_functions(LuaEnvironment &env, const char *module, const ScriptFunction *functions, u32 count);
template <u32 N>
void register_functions(LuaEnvironment &env, const char *module, const ScriptFunction (&functions)[N]) {
    register_functions(env, module, functions, N);
}

struct ScriptConstant {
    const char *name;
    double value;
};
void register_constants(LuaEnvironment &env, const char *module, const ScriptConstant *constants, u32 count);
template <u32 N>
void register_constants(LuaEnvironment &env, const char *module, const ScriptConstant (&constants)[N]) {
    register_constants(env, module, constants, N);
}

// An element index of a list of `count` at the argument: the index errors below the script
// index offset and past the last element, `what` naming the list in them.
u32 get_bounded_index(lua_State *L, int argument, u32 count, const char *what = "");

// Pushes the module table and then its metatable, made when the table has none.
void push_module_metatable(LuaEnvironment &env, const char *module);

// What a module function does when called, for the list of what a game can use.
enum ScriptFunctionKind : u32 {
    SCRIPT_FUNCTION_WORKS,
    SCRIPT_FUNCTION_INERT,
    SCRIPT_FUNCTION_DEPRECATED, // works, with a warning
    SCRIPT_FUNCTION_REMOVED,    // raises where it went
};
ScriptFunctionKind script_function_kind(lua_State *L, int index);

// A name kept for old scripts: takes any arguments, does nothing, returns nothing.
int inert_function(lua_State *L);
void add_inert_function(LuaEnvironment &env, const char *module, const char *name);

// The stack of a plain C function: its arguments from index 1 on.
inline LuaStack stack_of(lua_State *L) {
    return {L, 0, 0};
}

void push_unit(lua_State *L, UnitReference reference);
// A new table holding the units at keys 1..n, in the given order.
void push_unit_list(lua_State *L, const UnitReference *references, u32 count);
// A full userdata holding `object` in its first word, whose metatable is the module's table.
// The block keeps the `module` pointer: a name that lives as long as the program (a literal).
// With an `owner` (the world the object lives in) the block also holds the object's handle
// (script_object_table.h), and the object dies with the owner as far as scripts can tell.
void push_userdata(lua_State *L, void *object, const char *module, const void *owner = nullptr);
// The object of a block `push_userdata` made for the module; any other value gets
// `luaL_checkudata`'s check and error; a block whose object died, "Accessing a released <module>.".
void *check_userdata(lua_State *L, int index, const char *module);
// For a collector (a script may call it too): the object of a block `push_userdata` made for the
// module, dead or alive (it is freed after its owner too), which the block then no longer holds, so
// that the object is freed once; null once taken. `is_block` tells whether the value is such a block.
void *take_userdata_object(lua_State *L, int index, const char *module, bool &is_block);
// Whether the block at `index` holds no dead object (a block without an owner always lives).
bool userdata_lives(lua_State *L, int index);

// An engine object handed to scripts: pushed as its handle (script_object_table.h), known as
// `type` (a literal) until it is forgotten or its `owner` (the world it lives in, or null) is
// released; `LuaStack::get_script_object` reads it back. Null pushes nil. Forget an object
// before it is freed (a world's objects are forgotten together when the world is released).
void push_script_object(lua_State *L, const void *object, const char *type, const void *owner = nullptr);
void forget_script_object(lua_State *L, const void *object);
// The owner of the live handle or block at `index` (what an object read from it dies with); null
// for any other value.
const void *script_owner(lua_State *L, int index);

// The loaded resource (or its type's fallback) of a name a script gave: a Lua error naming the type
// and the name when neither is loaded, where the manager's own lookup ends the engine.
void *get_script_resource(lua_State *L, ResourceManager &resources, IdString64 type, IdString64 name);

// A Lua function handed to an engine call: {entry, state, registry reference}. The reference is
// taken before the call and released after it; the engine calls `entry` with the record.
struct ScriptCallback {
    void (*entry)(const ScriptCallback *callback);
    lua_State *L;
    int reference;

    // References the function at stack position `index` (checked to be a function).
    static ScriptCallback take(lua_State *L, int index);
    // References any value: calling one that is not a function reports the script error.
    static ScriptCallback take_any(lua_State *L, int index);
    void release();
    void operator()() const { entry(this); }
};

} // namespace tarrowen
