/*
 * Passes names from scripts to `application()->render_interface` and turns what it finds there
 * into Lua values. Settings go out as text and come back typed, through one converter that picks
 * the Lua type from the value's kind. Reading an unknown name raises a Lua error, which sets it
 * apart from a known variable that has no value. Display modes need no name: they are gathered
 * from the interface's list of adapters.
 */
#include "application/application/application.h"
#include "application/rendering/render_commands.h"
#include "application/rendering/render_interface.h"
#include "application/script/interface/if_application_groups.h"
#include "application/script/interface/script_binding.h"
#include "engine/renderer/settings.h"
#include "foundation/utility/log.h"

#include <cstring>
#include <lua.hpp>

// Render settings and caps by name, and the display modes of the adapters. Every read waits for
// the render thread, so it sees the changes sent before it.
namespace tarrowen::script_interface_application::render_settings_functions {

namespace {

// `luaL_checkstring` takes strings and numbers, so 0.5 works as well as "0.5", but a boolean
// raises and has to be given as text.
int set_render_setting(lua_State *L) {
    const char *name = luaL_checkstring(L, 1);
    const char *value = luaL_checkstring(L, 2);
    application()->render_interface->set_config_variable(name, value);
    return 0;
}

// A float array reads as a table from 1, a variable without value as nil.
void push_value(lua_State *L, const render_settings::Value &value) {
    switch (value.kind) {
    case render_settings::FLOAT:
        lua_pushnumber(L, value.f);
        break;
    case render_settings::BOOL:
        lua_pushboolean(L, value.b);
        break;
    case render_settings::STRING:
        lua_pushstring(L, value.string->c_str());
        break;
    case render_settings::FLOAT_ARRAY:
        // The table is made with room for all elements. `lua_rawseti` pops the number and stores
        // it in the table below, one place up from the C++ index: floats 0.5 and 2 read as t[1] =
        // 0.5 and t[2] = 2.
        lua_createtable(L, int(value.floats->size()), 0);
        for (u32 i = 0; i < value.floats->size(); ++i) {
            lua_pushnumber(L, (*value.floats)[i]);
            lua_rawseti(L, -2, int(i + 1));
        }
        break;
    default:
        lua_pushnil(L);
        break;
    }
}

int render_config(lua_State *L) {
    const char *kind = luaL_checkstring(L, 1);
    const char *name = luaL_checkstring(L, 2);
    const bool settings = strcmp(kind, "settings") == 0;
    // Once this check has passed, `settings` being false can only mean render caps.
    if (!settings && strcmp(kind, "render_caps") != 0)
        return luaL_error(L, "Wrong type, use \"settings\" or \"render_caps\"");
    const render_settings::Value *value = application()->render_interface->get_config_variable(
        settings ? SetConfigVariablePayload::SETTINGS : SetConfigVariablePayload::CAPS, name);
    if (!value)
        return luaL_error(L, "Failed looking up %s variable: %s",
                          settings ? "render settings" : "render caps", name);
    push_value(L, *value);
    return 1;
}

int render_caps(lua_State *L) {
    // The count is taken before the loop, since each push raises the top. The names stay below the
    // results, so returning n hands over just the booleans, in the order of the names.
    const int n = lua_gettop(L);
    for (int i = 1; i <= n; ++i) {
        const char *name = luaL_checkstring(L, i);
        const render_settings::Value *value =
            application()->render_interface->get_config_variable(SetConfigVariablePayload::CAPS, name);
        if (!value) return luaL_error(L, "The render-cap '%s', does not exist!", name);
        // A cap of another kind than bool reads as false here; `render_config` with "render_caps"
        // gives its actual value.
        lua_pushboolean(L, value->kind == render_settings::BOOL && value->b);
    }
    return n;
}

// Width, height and the output's number within its adapter, for every mode of every output.
int enum_display_modes(lua_State *L) {
    logging::log(LOG_WARNING, "Lua",
                 "Application.enum_display_modes() is deprecated - use DisplayAdapter interface instead.");
    LuaStack s = stack_of(L);
    lua_newtable(L);
    // One index runs across all adapters, while the output number starts again at 0 for each, so
    // equal numbers can belong to different adapters. A 1920 x 1080 mode on an adapter's second
    // output is stored as (1920, 1080, 1).
    int index = 0;
    for (const DisplayAdapterInfo *adapter : application()->render_interface->adapters)
        for (u32 output = 0; output < adapter->outputs.size(); ++output)
            for (const DisplayMode &mode : adapter->outputs[output]->modes) {
                s.push_vector3({float(mode.width), float(mode.height), float(output)});
                lua_rawseti(L, -2, ++index);
            }
    return 1;
}

} // namespace

void register_display_modes(LuaEnvironment &env) {
    register_functions(env, "Application", {{"enum_display_modes", enum_display_modes}});
}

void register_render_settings(LuaEnvironment &env) {
    register_functions(env, "Application",
                       {{"set_render_setting", set_render_setting}, {"render_config", render_config}});
}

void register_render_caps(LuaEnvironment &env) {
    register_functions(env, "Application", {{"render_caps", render_caps}});
}

} // namespace tarrowen::script_interface_application::render_settings_functions
