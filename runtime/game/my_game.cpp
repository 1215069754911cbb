#include "game/my_game.h"

#include "application/application/mod_sandbox.h"
#include "application/script/interface/if_application.h"
#include "application/script/interface/physics_world_script.h"

#include "application/application/application.h"
#include "application/application/application_layers.h"
#include "application/plugin/plugin_manager.h"
#include "application/script/if_url_loader.h"
#include "application/script/load_core_api.h"
#include "application/script/load_lua_api.h"
#include "application/services/curl_system.h"
#include "application/services/if_curl.h"
#include "application/services/if_flock_visualizer.h"
#include "application/services/if_irc.h"
#include "application/services/if_light_fx.h"
#include "application/services/irc_client.h"
#include "application/services/light_fx_service.h"
#include "foundation/config/config_value.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/crash_report.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <lua.hpp>
#include <new>

namespace tarrowen {

namespace {

// The user setting wins over the settings file; either counts only as a boolean.
// Stands in for a script callback that the boot script did not define, so that the failure takes
// the usual script-error path and names the callback. Upvalue: the name.
int undefined_global_function(lua_State *L) {
    return luaL_error(L, "attempt to call a nil value: global function `%s` is not defined",
                      lua_tostring(L, lua_upvalueindex(1)));
}

// Stands in for `require` when the settings name no boot script.
int missing_boot_script(lua_State *L) {
    lua_pushstring(L, "Missing boot_script in settings.ini");
    return lua_error(L);
}

bool read_lightfx_enabled(Application &application) {
    const ConfigValue &user = application.user_settings["lightfx"]["enabled"];
    if (user.type() == ConfigValue::BOOL) return user.to_bool();
    const ConstConfigItem setting = application.settings_root()["lightfx"]["enabled"];
    if (setting.type == ConstConfigItem::BOOL) return setting.to_bool();
    return true;
}

} // namespace

Game *MyGame::make_game(Allocator &allocator, Application &application) {
    void *memory = allocator.allocate(sizeof(MyGame), alignof(MyGame)).pointer;
    return memory ? new (memory) MyGame(application) : nullptr;
}

MyGame::MyGame(Application &application_)
    : allocator("mygame", memory_globals::default_allocator()),
      script_allocator("script", memory_globals::default_allocator()), application(&application_),
      lua_environment(application_.resource_manager), closing(0), lightfx_enabled(0) {
    lightfx_enabled = read_lightfx_enabled(application_);

    // The ceiling of the script's memory in MiB; a script that passes it gets "not enough memory".
    const ConstConfigItem memory_limit = application_.settings_root()["lua_memory_limit_mb"];
    if (memory_limit.type == ConstConfigItem::INTEGER && memory_limit.to_integer() > 0)
        lua_environment.memory_limit = u64(memory_limit.to_integer()) << 20;

    // Only the boolean true: a script that runs past the deadlock time-out is then stopped inside Lua.
    const ConfigValue &stall_crash = application_.user_settings.get("lua_stall_crash");
    if (stall_crash.type() == ConfigValue::BOOL && stall_crash.to_bool())
        lua_sethook(lua_environment.L, LuaEnvironment::lua_stall_crash_hook, LUA_MASKCALL | LUA_MASKRET,
                    1000);

    // Lua from mods' packages runs without io, os and ffi while the sandbox holds.
    mod_sandbox::install(lua_environment, application_);
    crash_report::add_crash_report_provider(report_script_error, this);
}

MyGame::~MyGame() {
    lua_State *L = lua_environment.L;
    lua_environment.clear_temp_variables();
    call_function("shutdown", nullptr, 0);
    // The worlds the script left (its shutdown forgot them, or never ran after os.exit) go here,
    // while the state their script data refers to still exists, and before the packages their units
    // lock.
    const u32 left = application->worlds.size();
    if (left && !application->script_exit)
        logging::log(LOG_WARNING, "Application",
                     temp_printf("The game left %u world%s alive at shutdown: released here (release "
                                 "each with Application.release_world in shutdown)",
                                 left, left == 1 ? "" : "s"));
    while (!application->worlds.empty())
        application->release_world(application->worlds.back());
    lua_gc(L, LUA_GCCOLLECT, 0);
    // Also forgets the Lua environment, the options and the application handed to the plug-ins.
    PluginManager::shutdown_game();

    make_delete(allocator, light_fx);
    light_fx = nullptr;
    if (irc) {
        script_interface_irc::unload(); // waits for connect jobs, so before the job system goes
        make_delete(allocator, irc);
        irc = nullptr;
    }
    if (curl) {
        script_interface_curl::unload();
        make_delete(allocator, curl);
        curl = nullptr;
    }

    // Loaders the script never destroyed: stop their threads before the state goes.
    script_interface_url_loader::unload();

    script_interface_application::clear();
    crash_report::remove_crash_report_provider(report_script_error);
    application_layers::shutdown_game();

    lua_close(L);
    lua_environment.L = nullptr;
    physics_world_script::shutdown(); // its pooled tables went with the state
    // After the close: collected script objects may still reach the application.
    unload_core_api();
}

void MyGame::init(const ConfigValue &settings) {
    lua_State *L = lua_environment.L;
    lua_environment.set_error_callback(on_script_error, this);
    lua_settop(L, 0);

    script_application_pointers[0] = script_application_pointers[1] = application;
    load_lua_api(lua_environment, application, script_allocator);
    application_layers::load_script_modules(lua_environment, *application, allocator);
    script_interface_flock_visualizer::load(lua_environment);
    if (application->thread_manager) {
        if (lightfx_enabled) {
            light_fx = make_new<LightFxService>(allocator, *application->thread_manager);
            script_interface_light_fx::load(lua_environment);
        }
        curl = make_new<CurlSystem>(allocator, *application->thread_manager);
        script_interface_curl::load(lua_environment, *curl);
    }
    if (application->job_manager) {
        irc = make_new<IrcClient>(allocator);
        script_interface_irc::load(lua_environment, *application->job_manager, *irc);
    }

    PluginManager::setup_game(&lua_environment, application, application->options);
    set_flag_globals(settings);

    // `require` reports a boot script that cannot be loaded; a missing name is reported as such.
    const ConstConfigItem boot_script = application->settings_root()["boot_script"];
    if (boot_script.type == ConstConfigItem::STRING) {
        lua_getglobal(L, "require");
        lua_pushstring(L, boot_script.c_str());
    } else {
        lua_pushcfunction(L, missing_boot_script);
        lua_pushnil(L);
    }
    lua_environment.call(L, LuaEnvironment::REPORT_ERROR, 1, 0);
    lua_settop(L, 0);
    lua_environment.clear_temp_variables();

    call_function("init", nullptr, 0);
    lua_settop(L, 0);
}

void MyGame::set_flag_globals(const ConfigValue &settings) {
    if (settings.type() != ConfigValue::OBJECT) return;
    lua_State *L = lua_environment.L;
    for (ConfigValue::Iterator it = settings.begin(); it != settings.end(); ++it) {
        const ConfigValue &value = it.value();
        if (value.type() == ConfigValue::BOOL)
            lua_pushboolean(L, value.to_bool());
        else if (value.type() == ConfigValue::FLOAT)
            lua_pushnumber(L, value.to_float());
        else
            TW_ERROR("Unsupported flag type");
        lua_setglobal(L, it.key().c_str());
    }
}

void MyGame::update(float dt) {
    if (curl) curl->update();
    if (irc && irc->is_connected()) {
        irc->poll_receive();
        irc->poll_send();
    }
    application_layers::update(dt);

    lua_settop(lua_environment.L, 0);
    lua_environment.step_garbage_collector();
    lua_environment.clear_temp_variables();
    call_function("update", &dt, 0);
    PluginManager::update_game(dt);
}

void MyGame::render() {
    lua_environment.clear_temp_variables();
    call_function("render", nullptr, 0);
}

void MyGame::call_global(const char *name, float number) {
    call_function(name, &number, 0);
}

void MyGame::request_close() {
    closing = 1;
}

bool MyGame::may_close() {
    if (closing || application->script_exit) return true;
    lua_State *L = lua_environment.L;
    lua_getglobal(L, "on_close");
    const bool defined = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!defined) return true;

    lua_environment.clear_temp_variables();
    const LuaStack result = call_function("on_close", nullptr, 1);
    const int answer = int(result.base) + 1;
    if (lua_type(L, answer) != LUA_TBOOLEAN) {
        // Raised outside any protected call: the environment's panic function ends the process.
        lua_pushstring(L, "Return value from on_close must be a boolean");
        lua_CFunction panic = lua_atpanic(L, nullptr);
        lua_atpanic(L, panic);
        panic(L);
    }
    const bool may = lua_toboolean(L, answer) != 0;
    lua_settop(L, int(result.base));
    return may;
}

LuaStack MyGame::call_function(const char *name, const float *number, int results) {
    lua_State *L = lua_environment.L;
    // After os.exit the script is done, its shutdown too.
    if (application->script_exit) return {L, u32(lua_gettop(L)), 0};
    lua_getglobal(L, name);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_pushstring(L, name);
        lua_pushcclosure(L, undefined_global_function, 1);
    }
    if (number) lua_pushnumber(L, *number);
    return lua_environment.call(L, LuaEnvironment::REPORT_ERROR, number ? 1 : 0, results);
}

} // namespace tarrowen
