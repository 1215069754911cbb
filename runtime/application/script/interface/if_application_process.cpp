/*
 * Answers script calls by reading or changing the one object that `application()` returns, with
 * arguments and results passed on the Lua stack. User settings form a tree: reads and writes share
 * one walk from its root, a write swaps a converted value into place, and saving and applying are
 * separate calls that a script makes afterwards. A setting or machine id that cannot be had comes
 * back as no result, while an unusable argument raises a Lua error. The register functions at the
 * end hand the bindings to a Lua environment.
 */
#include "application/application/application.h"
#include "application/application/application_options.h"
#include "application/application/build_identity.h"
#include "application/application/engine_main.h"
#include "application/application/exit_code.h"
#include "application/application/system_report.h"
#include "application/script/interface/if_application_groups.h"
#include "application/script/interface/script_binding.h"
#include "application/script/script_config_value.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/os/process_information.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/log.h"
#include "foundation/utility/process_information.h"

#include <cstdlib>
#include <cstring>
#include <lua.hpp>

// What the script learns of the process and the build, the script section of settings.ini, the
// user settings, and the exit code the process leaves with.
namespace tarrowen::script_interface_application::process {

namespace {

const char *const CHANNEL = "Application";
// The longest array a script's user settings path may make.
const i32 MAX_USER_SETTINGS_ELEMENTS = 65536;

int platform(lua_State *L) {
    lua_pushstring(L, "win32");
    return 1;
}

// An empty platform name in the options reads as "win32", the same answer that `platform` gives.
int source_platform(lua_State *L) {
    const DynamicString &name = application()->options->platform_name;
    lua_pushstring(L, name.empty() ? "win32" : name.c_str());
    return 1;
}

int build(lua_State *L) {
    lua_pushstring(L, "release");
    return 1;
}

int build_identifier(lua_State *L) {
    lua_pushstring(L, BUILD_IDENTIFIER);
    return 1;
}

// The root's "script_data"; a platform "script_data" replaces it, or, when both are tables, its
// keys replace theirs one by one.
int settings(lua_State *L) {
    Application &a = *application();
    const ConstConfigItem root = a.settings_root();
    const ConstConfigItem common = root["script_data"];
    if (common.type == ConstConfigItem::NIL)
        lua_pushnil(L);
    else
        script_interface::push_const_config_item(common, L);
    // One value is on the stack by now, nil or the common data, so returning 1 hands it over when
    // there is no platform data.
    const ConstConfigItem platform_data = root["win32"]["script_data"];
    if (platform_data.type == ConstConfigItem::NIL) return 1;
    script_interface::push_const_config_item(platform_data, L);
    // Unless both values are tables, the platform value on top is the single result: common 5 with
    // platform {a = 1} gives {a = 1}.
    if (!lua_istable(L, -2) || !lua_istable(L, -1)) return 1;
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        // `lua_next` leaves the key at -2 and the value at -1, and needs the key again for its
        // next step. So the key is copied and slid under the value, which makes the stack common,
        // platform, key, key, value. The common table is then at -5, and `lua_rawset` pops the
        // upper key with the value. Common {a = 1, b = 2} with platform {b = 3} gives {a = 1, b =
        // 3}; a nested table is replaced whole, not merged.
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, -5);
    }
    // Drops the platform table, so that the merged common table is on top as the result.
    lua_pop(L, 1);
    return 1;
}

int sysinfo(lua_State *L) {
    const char *text = system_report_text();
    lua_pushstring(L, text ? text : "");
    return 1;
}

int is_dedicated_server(lua_State *L) {
    lua_pushboolean(L, application()->options->dedicated_server);
    return 1;
}

// Without a machine id there is no result, which a script reads as nil.
int machine_id(lua_State *L) {
    TempAllocator256 temp;
    DynamicString id(temp);
    if (!machine_guid(id)) return 0;
    lua_pushstring(L, id.c_str());
    return 1;
}

// The arguments come back as separate results, not as a table; a script collects them with
// `{Application.argv()}`.
int argv(lua_State *L) {
    TempAllocator8192 temp;
    Array<DynamicString> arguments(temp);
    command_line_arguments(arguments);
    // Lua promises a C function only LUA_MINSTACK free slots and each argument takes one, so the
    // room is claimed before the first push.
    luaL_checkstack(L, int(arguments.size()), "too many command-line arguments");
    for (const DynamicString &argument : arguments)
        lua_pushstring(L, argument.c_str());
    return int(arguments.size());
}

int process_id(lua_State *L) {
    lua_pushinteger(L, lua_Integer(os::current_process_id()));
    return 1;
}

// The name must match one of the four exactly before it is passed on; a misspelt one raises and
// leaves the priority as it was.
int set_process_priority(lua_State *L) {
    const char *name = luaL_checkstring(L, 1);
    static const char *const names[] = {"below_normal", "normal", "above_normal", "high"};
    for (const char *known : names)
        if (strcmp(name, known) == 0) {
            application()->set_process_priority(name);
            return 0;
        }
    return luaL_error(L, "Priority name must be 'below_normal', 'normal', 'above_normal' or 'high'");
}

// The session's number: the first part of the session id the log and the crash reports carry.
int session_id(lua_State *L) {
    // `strtoul` stops at the first character that is not a hex digit, so an id beginning with
    // "0000002a-" gives 42.
    lua_pushinteger(L, lua_Integer(u32(strtoul(tarrowen::session_id(), nullptr, 16))));
    return 1;
}

// Walks the key arguments first .. last from the root of the user settings. Missing members and
// elements are made; with `write` a node of another kind on the way is replaced, without it the
// walk stops there and returns null.
ConfigValue *walk_user_settings(lua_State *L, int first, int last, bool write) {
    ConfigValue *node = &application()->user_settings;
    for (int i = first; i <= last; ++i) {
        const int type = lua_type(L, i);
        if (type == LUA_TSTRING) {
            if (node->type() != ConfigValue::OBJECT) {
                // A nil node counts as missing, so a read turns it into an object just as a write
                // does. A read that meets a number or an array here gives up and leaves that node
                // alone.
                if (!write && !node->is_nil()) return nullptr;
                node->make_object();
            }
            node = &(*node)[lua_tostring(L, i)];
        } else if (type == LUA_TNUMBER) {
            // The walk makes the array as long as the index, reading too: bounded.
            const i32 k = checked_index(L, i, 1, MAX_USER_SETTINGS_ELEMENTS);
            if (node->type() != ConfigValue::ARRAY) {
                if (!write && !node->is_nil()) return nullptr;
                node->make_array();
            }
            // Script indices start at 1, so index 3 is element 2 here.
            node = &node->at(u32(k - 1));
        }
    }
    return node;
}

// With no arguments the walk stays at the root and the whole tree is pushed. Asking for a path
// that was never set adds its nodes to the settings, because the walk makes them.
int user_setting(lua_State *L) {
    const ConfigValue *node = walk_user_settings(L, 1, lua_gettop(L), false);
    if (!node) return 0;
    script_interface::push_config_value(L, *node);
    return 1;
}

int set_user_setting(lua_State *L) {
    // The last argument is the value and those before it are the path: ("video", "width", 800)
    // stores 800 under "width" in "video". A single argument leaves the path empty, so the value
    // replaces the whole tree.
    const int n = lua_gettop(L);
    if (n < 1) return luaL_error(L, "Application.set_user_setting needs a value");
    ConfigValue value(memory_globals::default_allocator());
    LuaStack s = stack_of(L);
    script_interface::lua_to_config_value(s, n, value);
    // With `write` set the walk has no way to return null, so the node is used unchecked. The
    // value was converted first, so the tree is not touched until there is something to store.
    ConfigValue *node = walk_user_settings(L, 1, n - 1, true);
    node->swap(value);
    return 0;
}

// Failures are told by code and log line, never raised: a game saves from menus and goes on.
int save_user_settings(lua_State *L) {
    TempAllocator2048 temp;
    DynamicString failed_path(temp);
    const u32 result = application()->save_user_settings(failed_path);
    // Success returns nothing, which a script reads as nil, so any number means failure. Code 3
    // alone has a second result, the path that could not be written.
    switch (result) {
    case 0:
        return 0;
    case 1:
        logging::log(LOG_ERROR, CHANNEL,
                     "Cannot save_user_settings() because no user_settings file has been specified for "
                     "the platform in settings.ini");
        break;
    case 2:
        logging::log(LOG_ERROR, CHANNEL,
                     "Cannot save_user_settings() because the %APPDATA% directory was not found.");
        break;
    case 3:
        logging::log(LOG_ERROR, CHANNEL, temp_printf("Cannot save_user_settings(): %s", failed_path.c_str()));
        lua_pushinteger(L, 3);
        lua_pushstring(L, failed_path.c_str());
        return 2;
    default:
        break;
    }
    lua_pushinteger(L, lua_Integer(result));
    return 1;
}

int apply_user_settings(lua_State *) {
    logging::log(LOG_INFO, CHANNEL, "apply_user_settings");
    application()->apply_user_settings();
    return 0;
}

int user_settings_load_error(lua_State *L) {
    lua_pushboolean(L, application()->user_settings_load_error);
    return 1;
}

// This sets the error handler's own policy, apart from the one `set_exit_code` packs into the exit
// code. No function bound here turns it off again.
int force_silent_exit_policy(lua_State *) {
    error_handler::set_silent_exit_policy(true);
    return 0;
}

int set_exit_code(lua_State *L) {
    const lua_Integer code = luaL_checkinteger(L, 1);
    // The range is checked on the signed value, because after the conversion to u32 a -1 would
    // look like 4294967295.
    if (code < 0 || code > lua_Integer(EXIT_CODE_MAX_SCRIPT_CODE))
        return luaL_error(L, "Exit code %#08x is larger than %#04x, which is the maximum", unsigned(code),
                          unsigned(EXIT_CODE_MAX_SCRIPT_CODE));
    u32 policy = EXIT_POLICY_SHOW;
    if (!lua_isnoneornil(L, 2)) {
        if (lua_type(L, 2) != LUA_TSTRING) return luaL_error(L, "Argument must be nil or string.");
        const char *name = lua_tostring(L, 2);
        if (strcmp(name, "show") == 0)
            policy = EXIT_POLICY_SHOW;
        else if (strcmp(name, "silent") == 0)
            policy = EXIT_POLICY_SILENT;
        else if (strcmp(name, "silent_limited") == 0)
            policy = EXIT_POLICY_SILENT_LIMITED;
        else
            return luaL_error(L, "Unknown upload policy %s", name);
    }
    // Reached only with a valid code and a known policy, so a call that raises leaves the earlier
    // exit code in force.
    application()->exit_code = make_exit_code(u32(code), policy);
    return 0;
}

const ScriptFunction process_and_build[] = {
    {"platform", platform},
    {"source_platform", source_platform},
    {"build", build},
    {"build_identifier", build_identifier},
    {"settings", settings},
    {"sysinfo", sysinfo},
    {"is_dedicated_server", is_dedicated_server},
    {"machine_id", machine_id},
};

// The script names carry the platform and the C++ names leave it out: a script calls
// `win32_user_setting` to reach `user_setting`.
const ScriptFunction user_settings_and_exit[] = {
    {"set_win32_user_setting", set_user_setting},
    {"win32_user_setting", user_setting},
    {"save_win32_user_settings", save_user_settings},
    {"apply_win32_user_settings", apply_user_settings},
    {"user_settings_load_error", user_settings_load_error},
    {"process_id", process_id},
    {"set_process_priority", set_process_priority},
    {"force_silent_exit_policy", force_silent_exit_policy},
    {"set_exit_code", set_exit_code},
};

} // namespace

void register_process_and_build(LuaEnvironment &env) {
    register_functions(env, "Application", process_and_build);
}

void register_argv(LuaEnvironment &env) {
    register_functions(env, "Application", {{"argv", argv}});
}

void register_user_settings_and_exit(LuaEnvironment &env) {
    register_functions(env, "Application", user_settings_and_exit);
}

void register_session_id(LuaEnvironment &env) {
    register_functions(env, "Application", {{"session_id", session_id}});
}

} // namespace tarrowen::script_interface_application::process
