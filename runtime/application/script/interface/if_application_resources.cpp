/*
 * Links script handles and names to the resource system, the application's script data and the
 * running Flow callback. A package made by a script is known in two places, the application's
 * `script_packages` list and the slot inside its Lua userdata, and making or releasing one has to
 * keep both in step. Names are hashed to ids before they reach the resource manager. Data calls
 * pass the Lua stack on to `script_data`, and the Flow queries give no result when the context
 * lacks what they ask for.
 */
#include "application/application/application.h"
#include "application/application/application_options.h"
#include "application/application/resource_system.h"
#include "application/flow/flow_lua.h"
#include "application/plugin/plugin_api.h"
#include "application/plugin/plugin_manager.h"
#include "application/script/if_resource_package.h"
#include "application/script/interface/if_application_groups.h"
#include "application/script/interface/level_handle.h"
#include "application/script/interface/script_binding.h"
#include "application/script/interface/world_handle.h"
#include "application/script/script_data.h"
#include "application/unit/unit.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/resource/resource_package.h"

#include <lua.hpp>

// Packages made by scripts, resource queries, the plug-in list, application script data and the
// Flow context a script node runs in.
namespace tarrowen::script_interface_application::resources {

namespace {

int bundled(lua_State *L) {
    lua_pushboolean(L, application()->options->bundle_mode());
    return 1;
}

int resource_package(lua_State *L) {
    const char *name = luaL_checkstring(L, 1);
    // The userdata first: once the package is made nothing may raise before it is listed.
    ResourcePackage **slot = script_interface_resource_package::push_package(L, nullptr);
    Application &a = *application();
    // Creation takes the name in two hashes, one of 64 and one of 32 bits.
    ResourcePackage *package =
        resource_system::create_package(a.allocator, *a.resource_manager, a.bundle_database,
                                        a.bundle_file_client, IdString64(name), IdString32(name).id());
    // On failure the userdata pushed above still holds null, so a handle never points at a package
    // that was not made.
    if (!package) return luaL_error(L, "Package not loaded: %s", name);
    // `release_resource_package` searches this list, so a package left out of it could not be
    // released by a script.
    a.script_packages.push_back(package);
    *slot = package;
    return 1;
}

// The handle forgets its package, so a second release does nothing and other uses raise instead
// of touching freed memory. Only packages this module made are destroyed here.
int release_resource_package(lua_State *L) {
    ResourcePackage **slot = script_interface_resource_package::check_package_slot(L, 1);
    if (!*slot) return 0;
    Application &a = *application();
    Array<ResourcePackage *> &packages = a.script_packages;
    // The list decides whether the package may be destroyed here: a handle whose package is not
    // found in it raises below and keeps its pointer.
    for (u32 i = 0; i < packages.size(); ++i) {
        if (packages[i] != *slot) continue;
        // Erasing inside the loop does no harm because the function returns before the index is
        // used again. The entry goes first, so the list does not hold a pointer to a destroyed
        // package.
        packages.erase(&packages[i]);
        resource_system::destroy_package(a.allocator, *slot);
        *slot = nullptr;
        return 0;
    }
    return luaL_error(L, "Resource package was not made by Application.resource_package");
}

int set_resource_property_preference_order(lua_State *L) {
    const int n = lua_gettop(L);
    // Keeps the loops below within the fixed array of ids.
    if (n > int(Application::MAX_PROPERTY_PREFERENCES))
        return luaL_error(L, "More than 10 properties specified");
    // The names are gathered locally first because `luaL_checkstring` raises on a bad one; the
    // application's order then changes as a whole or not at all. A call without arguments sets the
    // count to 0, which is an empty order.
    IdString64 ids[Application::MAX_PROPERTY_PREFERENCES];
    for (int i = 0; i < n; ++i)
        ids[i] = IdString64(luaL_checkstring(L, i + 1));
    Application &a = *application();
    a.property_preference_count = u32(n);
    for (int i = 0; i < n; ++i)
        a.property_preferences[i] = ids[i];
    // Without a bundle database the order also goes to the loose database at once; with one it is
    // only stored in the application.
    if (!a.bundle_database) resource_system::set_property_preference_order(a.loose_database, ids, u32(n));
    return 0;
}

int can_get(lua_State *L) {
    const char *type = luaL_checkstring(L, 1);
    const char *name = luaL_checkstring(L, 2);
    lua_pushboolean(L, application()->resource_manager->can_get(IdString64(type), IdString64(name)));
    return 1;
}

// Hands out a bare pointer as light userdata. Lua does not own or collect it, so holding it does
// not keep the animation loaded, and a script must not use it after the animation is unloaded. The
// `can_get` check comes first so that a missing name raises a readable error.
int get_animation(lua_State *L) {
    const char *name = luaL_checkstring(L, 1);
    ResourceManager &manager = *application()->resource_manager;
    const IdString64 type("animation"), id(name);
    if (!manager.can_get(type, id)) return luaL_error(L, "Animation not loaded: %s", name);
    lua_pushlightuserdata(L, manager.get_void_ptr(type, id));
    return 1;
}

int all_plugin_names(lua_State *L) {
    lua_newtable(L);
    // A counter of its own keeps the table free of holes when plug-ins are skipped: of three
    // plug-ins whose second has no `get_name`, the names land at 1 and 2.
    int index = 0;
    for (u32 i = 0; i < PluginManager::active_count(); ++i) {
        const PluginApi *api = PluginManager::active(i).api;
        if (!api || !api->get_name) continue;
        lua_pushstring(L, api->get_name());
        lua_rawseti(L, -2, ++index);
    }
    return 1;
}

// `script_data` reads its arguments from the stack and pushes its own results; the count it
// returns goes to Lua unchanged. The two functions below work the same way.
int set_data(lua_State *L) {
    LuaStack s = stack_of(L);
    return script_data::set_data(application()->script_data, s);
}

int get_data(lua_State *L) {
    LuaStack s = stack_of(L);
    return script_data::get_data(application()->script_data, s);
}

int has_data(lua_State *L) {
    LuaStack s = stack_of(L);
    return script_data::has_data(application()->script_data, s);
}

// Each pointer on the way to the world is tested, so a call without a context, or from one without
// a world, reads as nil in the script instead of raising.
int flow_callback_context_world(lua_State *L) {
    const flow::FlowContext *context = flow::callback_context();
    if (!context || !context->environment || !context->environment->world) return 0;
    push_world(L, context->environment->world);
    return 1;
}

int flow_callback_context_level(lua_State *L) {
    const flow::FlowContext *context = flow::callback_context();
    if (!context || !context->environment || !context->environment->level) return 0;
    push_level(L, context->environment->level);
    return 1;
}

// The unit's own handle, so that every `Unit` function takes it.
int flow_callback_context_unit(lua_State *L) {
    const flow::FlowContext *context = flow::callback_context();
    if (!context || !context->unit) return 0;
    push_unit(L, context->unit->reference);
    return 1;
}

const ScriptFunction resources_and_plugins[] = {
    {"bundled", bundled},
    {"resource_package", resource_package},
    {"release_resource_package", release_resource_package},
    {"set_resource_property_preference_order", set_resource_property_preference_order},
    {"all_plugin_names", all_plugin_names},
};

// `can_get` asks the resource manager, not the script data, but is registered together with the
// data calls.
const ScriptFunction data[] = {
    {"can_get", can_get},
    {"set_data", set_data},
    {"get_data", get_data},
    {"has_data", has_data},
};

const ScriptFunction flow_context[] = {
    {"flow_callback_context_world", flow_callback_context_world},
    {"flow_callback_context_level", flow_callback_context_level},
    {"flow_callback_context_unit", flow_callback_context_unit},
};

} // namespace

void register_resources_and_plugins(LuaEnvironment &env) {
    register_functions(env, "Application", resources_and_plugins);
}

void register_data(LuaEnvironment &env) {
    register_functions(env, "Application", data);
}

void register_flow_context(LuaEnvironment &env) {
    register_functions(env, "Application", flow_context);
}

void register_animation(LuaEnvironment &env) {
    register_functions(env, "Application", {{"get_animation", get_animation}});
}

} // namespace tarrowen::script_interface_application::resources
