/*
 * Lets scripts place a viewport and keep their own data on it. The functions take the viewport
 * from argument 1; the data functions then hand its `script_data` to the shared `script_data`
 * routines.
 */
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_stack.h"
#include "application/script/script_data.h"
#include "engine/renderer/viewport.h"

#include <lua.hpp>

// The `Viewport` module: a world viewport's rectangle and its script data.
namespace tarrowen {

namespace viewport_module {

Viewport &viewport_of(lua_State *L) {
    LuaStack s = stack_of(L);
    return *static_cast<Viewport *>(s.get_script_object(1, "Viewport"));
}

int set_rect(lua_State *L) {
    Viewport &v = viewport_of(L);
    LuaStack s = stack_of(L);
    // All four numbers are read before the viewport is touched, so a bad argument cannot leave a
    // half-set rectangle.
    const float x = s.get_float(2), y = s.get_float(3), width = s.get_float(4), height = s.get_float(5);
    v.set_rect(x, y, width, height);
    return 0;
}

// Makes a plain Lua function out of each `script_data` routine, which is chosen at compile time
// because a `lua_CFunction` has no room for a further argument.
template <int (*F)(DynamicData &, LuaStack &)> int data_function(lua_State *L) {
    Viewport &v = viewport_of(L);
    LuaStack s = {L, 1, 0};
    return F(v.script_data, s);
}

const ScriptFunction viewport_functions[] = {
    {"set_rect", set_rect},
    {"set_data", data_function<script_data::set_data>},
    {"get_data", data_function<script_data::get_data>},
    {"has_data", data_function<script_data::has_data>},
};

} // namespace viewport_module

void load_viewport_api(LuaEnvironment &env, Application *, Allocator &) {
    register_functions(env, "Viewport", viewport_module::viewport_functions);
}

} // namespace tarrowen
